// spq-dump: shows what one queue file holds — its name, its header and every message.
//
// The run is one pass, front to back: options, path, name, header, the position file, the
// listing and the total. It only ever reads.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/os_file.h"
#include "platform/base/output.h"
#include "platform/base/path.h"
#include "platform/base/str_cat.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-dump/listing.h"
#include "spq/cmd/spq-dump/options.h"
#include "spq/cmd/spq-dump/position_step.h"
#include "spq/fqueue.h"
#include "spq/header.h"

namespace {

using platform::kStderr;
using platform::kStdout;
using platform::StrCat;

int Fatal(std::string_view prefix, const platform::Error& err) {
  platform::WriteAll(kStderr, StrCat(prefix, err.Message(), "\n"));
  return spq_dump::kStatusFatal;
}

void WriteTimeLine(std::string_view label, int64_t t, const platform::Zone& zone) {
  platform::WriteAll(kStdout, StrCat(label, platform::FormatRfc3339(t, zone), " (", t, ")\n"));
}

void WriteHeaderBlock(const spq::FQueue& queue, const spq::FQueueHeader& header,
                      platform::FileSystem& fs) {
  // The zone is settled once, before the first time stamp.
  platform::Zone zone = platform::LoadLocalZone(std::getenv("TZ"), fs);
  platform::WriteAll(kStdout,
                     StrCat("File: ", platform::path::Join(queue.Basedir(), queue.Name()), "\n"));
  platform::WriteAll(kStdout, StrCat("Dest: ", queue.Dest(), "\n"));
  platform::WriteAll(kStdout, StrCat("Method: ", queue.Method(), "\n"));
  platform::WriteAll(kStdout, StrCat("Header.MaxCount: ", header.GetMaxCount(), "\n"));
  WriteTimeLine("Header.CreatedTime: ", header.GetCreatedTime(), zone);
  WriteTimeLine("Header.OutdateTime: ", header.GetOutdateTime(), zone);
}

int Run(int argc, char** argv) {
  spq_dump::CommandLine command_line =
      spq_dump::ParseCommandLine(std::span<char* const>(argv, static_cast<size_t>(argc)));
  if (command_line.exit_status) return *command_line.exit_status;
  const spq_dump::Options& options = command_line.options;

  platform::Result<std::string> path =
      platform::path::MakeAbsolute(options.file, std::getenv("PWD"));
  if (path.err()) return Fatal("failed to resolve path: ", path.err());

  platform::Result<spq::FQueue> queue = spq::OpenFQueue(path.value());
  if (queue.err()) return Fatal("invalid spq file: ", queue.err());

  platform::OsFileSystem fs;
  spq::OpenReadResult opened = queue.value().OpenRead(fs);
  if (opened.err) return Fatal("failed to open file: ", opened.err);
  platform::File& file = *opened.file;

  if (options.header) WriteHeaderBlock(queue.value(), opened.header, fs);
  if (!options.pos.empty() && !spq_dump::ApplyPosFile(fs, options.pos, file)) {
    return spq_dump::kStatusFatal;
  }

  int64_t listed = spq_dump::ListMessages(file, options, {kStdout, kStderr});
  platform::WriteAll(kStdout, StrCat("Total messages: ", listed, "\n"));
  (void)file.Close();
  return spq_dump::kStatusOk;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }

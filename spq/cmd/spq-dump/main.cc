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
#include "platform/base/std_streams.h"
#include "platform/base/str_cat.h"
#include "platform/text/quote.h"
#include "platform/text/terminal_safe.h"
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

// The error's text can hold a path from outside: a control byte in it makes it quoted, so that it
// cannot end the line.
int Fatal(std::string_view prefix, const platform::Error& err) {
  platform::WriteAll(kStderr, StrCat(prefix, platform::OutsideValue(err.Message()), "\n"));
  return spq_dump::kStatusFatal;
}

void WriteTimeLine(std::string_view label, int64_t t, const platform::Zone& zone) {
  platform::WriteAll(kStdout, StrCat(label, platform::FormatRfc3339(t, zone), " (", t, ")\n"));
}

// A line showing part of the file's name, which may hold any byte but "/" and NUL.
void WriteNameLine(std::string_view label, std::string_view name, bool to_terminal) {
  std::string line(label);
  platform::AppendShown(name, to_terminal, line);
  line += '\n';
  platform::WriteAll(kStdout, line);
}

void WriteHeaderBlock(const spq::FQueue& queue, const spq::FQueueHeader& header,
                      platform::FileSystem& fs, bool to_terminal) {
  // The zone is settled once, before the first time stamp.
  platform::Zone zone = platform::LoadLocalZone(std::getenv("TZ"), fs);
  WriteNameLine("File: ", platform::path::Join(queue.Basedir(), queue.Name()), to_terminal);
  WriteNameLine("Dest: ", queue.Dest(), to_terminal);
  WriteNameLine("Method: ", queue.Method(), to_terminal);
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

  // Decided once for the whole report: names and payloads are shown with their controls made
  // visible only when they would otherwise reach a terminal; a file or pipe gets every byte.
  const bool to_terminal = platform::IsTerminal(kStdout);
  if (options.header) WriteHeaderBlock(queue.value(), opened.header, fs, to_terminal);
  if (!options.pos.empty() && !spq_dump::ApplyPosFile(fs, options.pos, file, to_terminal)) {
    return spq_dump::kStatusFatal;
  }

  int64_t listed = spq_dump::ListMessages(file, options, {kStdout, kStderr, to_terminal});
  platform::WriteAll(kStdout, StrCat("Total messages: ", listed, "\n"));
  (void)file.Close();
  return spq_dump::kStatusOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard stream would hand its number to the next file.
  if (platform::Error err = platform::OpenClosedStandardStreams(platform::ClosedStdout::kDiscards);
      err) {
    platform::WriteAll(platform::kStderr, platform::StrCat(err.Message(), "\n"));
    return spq_dump::kStatusFatal;
  }
  return Run(argc, argv);
}

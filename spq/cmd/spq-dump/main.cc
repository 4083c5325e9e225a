// spq-dump: shows what one queue file holds — its name, its header and every message.
//
// The run is one pass, front to back: options, path, name, header, the position file, the
// listing and the total. It only ever reads.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/output.h"
#include "platform/base/path.h"
#include "platform/flags/flags.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-dump/pos_file.h"
#include "spq/cmd/spq-dump/pretty.h"
#include "spq/fqueue.h"
#include "spq/header.h"
#include "spq/io.h"

namespace {

constexpr int kStdout = 1;
constexpr int kStderr = 2;

constexpr int kStatusOk = 0;
constexpr int kStatusFatal = 1;
constexpr int kStatusUsage = 2;

struct Options {
  std::string file;
  std::string pos;
  int64_t limit = 0;
  bool header = true;
  bool pretty = true;
};

// Parses the command line into `options`; returns the exit status when the run ends here.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  platform::FlagSet flags(argc > 0 ? argv[0] : "");
  flags.String("file", &options.file, "", "Absolute path to .log file (required)");
  flags.String("pos", &options.pos, "", "Optional path to .pos file for offset");
  flags.Int64("limit", &options.limit, 0, "Max number of messages to print (0=all)");
  flags.Bool("header", &options.header, true, "Print header and file metadata");
  flags.Bool("pretty", &options.pretty, true, "Pretty-print JSON payloads when possible");

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::FlagSet::ParseResult parsed = flags.Parse(args);
  switch (parsed.outcome) {
    case platform::FlagSet::Outcome::kOk:
      break;
    case platform::FlagSet::Outcome::kHelp:
      platform::WriteLines(kStderr, flags.Usage());
      return kStatusOk;
    case platform::FlagSet::Outcome::kError:
      platform::WriteAll(kStderr, parsed.error + "\n");
      platform::WriteLines(kStderr, flags.Usage());
      return kStatusUsage;
  }
  if (options.file.empty()) {
    platform::WriteAll(kStderr, "-file is required\n");
    return kStatusUsage;
  }
  return std::nullopt;
}

int Fatal(std::string_view prefix, const platform::Error& err) {
  std::string line(prefix);
  line += err.Message();
  line += '\n';
  platform::WriteAll(kStderr, line);
  return kStatusFatal;
}

void AppendInt(std::string& s, int64_t v) {
  std::array<char, 24> buf;
  auto end = std::to_chars(buf.data(), buf.data() + buf.size(), v).ptr;
  s.append(buf.data(), end);
}

void WriteTimeLine(std::string_view label, int64_t t, const platform::Zone& zone) {
  std::string line(label);
  line += platform::FormatRfc3339(t, zone);
  line += " (";
  AppendInt(line, t);
  line += ")\n";
  platform::WriteAll(kStdout, line);
}

void WriteHeaderBlock(const spq::FQueue& queue, const spq::FQueueHeader& header,
                      platform::FileSystem& fs) {
  // The zone is settled once, before the first time stamp.
  platform::Zone zone = platform::LoadLocalZone(std::getenv("TZ"), fs);
  platform::WriteAll(kStdout,
                     "File: " + platform::path::Join(queue.Basedir(), queue.Name()) + "\n");
  platform::WriteAll(kStdout, "Dest: " + queue.Dest() + "\n");
  platform::WriteAll(kStdout, "Method: " + queue.Method() + "\n");
  std::string max_count = "Header.MaxCount: ";
  AppendInt(max_count, header.GetMaxCount());
  max_count += '\n';
  platform::WriteAll(kStdout, max_count);
  WriteTimeLine("Header.CreatedTime: ", header.GetCreatedTime(), zone);
  WriteTimeLine("Header.OutdateTime: ", header.GetOutdateTime(), zone);
}

// Lists frames from the handle's position; returns how many were listed. The lines are built in
// buffers that live for the whole listing, so a message costs its payload and two writes.
int64_t ListMessages(platform::File& file, const Options& options) {
  std::array<char, spq::FqueuePrefixSize> prefix;
  std::string line;
  spq_dump::PrettyPrinter printer;
  int64_t listed = 0;
  while (options.limit <= 0 || listed < options.limit) {
    int64_t offset = file.Seek(0, platform::Whence::kCurrent).value;
    spq::ReadFqueueDataResult frame = spq::ReadFqueueData(file, prefix, std::string());
    if (frame.err) {
      // The end of the data, a cut-short frame and a damaged marker all end the listing quietly.
      if (frame.err.Is(platform::errEOF) || frame.err.Is(platform::errUnexpectedEOF)) break;
      line = "read error at offset ";
      AppendInt(line, offset);
      line += ": ";
      line += frame.err.Message();
      line += '\n';
      platform::WriteAll(kStderr, line);
      break;
    }
    ++listed;
    line = "#";
    AppendInt(line, listed);
    line += " offset=";
    AppendInt(line, offset);
    line += " length=";
    AppendInt(line, frame.n);
    line += '\n';
    platform::WriteAll(kStdout, line);

    std::optional<std::string_view> payload_line;
    if (options.pretty) payload_line = printer.Render(frame.data, "\n");
    if (!payload_line) {
      line.assign(frame.data);
      line += '\n';
      payload_line = line;
    }
    platform::WriteAll(kStdout, *payload_line);
  }
  return listed;
}

int Run(int argc, char** argv) {
  Options options;
  if (std::optional<int> status = ParseOptions(argc, argv, options)) return *status;

  platform::Result<std::string> path =
      platform::path::MakeAbsolute(options.file, std::getenv("PWD"));
  if (path.err) return Fatal("failed to resolve path: ", path.err);

  platform::Result<spq::FQueue> queue = spq::OpenFQueue(path.value);
  if (queue.err) return Fatal("invalid spq file: ", queue.err);

  platform::OsFileSystem fs;
  spq::OpenReadResult opened = queue.value.OpenRead(fs);
  if (opened.err) return Fatal("failed to open file: ", opened.err);
  platform::File& file = *opened.file;

  if (options.header) WriteHeaderBlock(queue.value, opened.header, fs);
  if (!options.pos.empty() && !spq_dump::ApplyPosFile(fs, options.pos, file)) return kStatusFatal;

  int64_t listed = ListMessages(file, options);
  std::string total = "Total messages: ";
  AppendInt(total, listed);
  total += '\n';
  platform::WriteAll(kStdout, total);
  (void)file.Close();
  return kStatusOk;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }

#include "spq/cmd/spq-dump/options.h"

#include <utility>
#include <vector>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"

namespace spq_dump {

void RegisterOptions(platform::FlagSet& flags, Options& options) {
  flags.String("file", &options.file, "", "Absolute path to .log file (required)");
  flags.String("pos", &options.pos, "", "Optional path to .pos file for offset");
  flags.Int64("limit", &options.limit, 0, "Max number of messages to print (0=all)");
  flags.Bool("header", &options.header, true, "Print header and file metadata");
  flags.Bool("pretty", &options.pretty, true, "Pretty-print JSON payloads when possible");
}

std::string Usage(std::string program) {
  Options unused;
  platform::FlagSet flags(std::move(program));
  RegisterOptions(flags, unused);
  return flags.Usage();
}

CommandLine ParseCommandLine(std::span<char* const> argv) {
  CommandLine line;
  platform::FlagSet flags(argv.empty() ? "" : argv[0]);
  RegisterOptions(flags, line.options);

  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  platform::FlagSet::ParseResult parsed = flags.Parse(args);
  switch (parsed.outcome) {
    case platform::FlagSet::Outcome::kOk:
      break;
    case platform::FlagSet::Outcome::kHelp:
      platform::WriteLines(platform::kStderr, flags.Usage());
      line.exit_status = kStatusOk;
      return line;
    case platform::FlagSet::Outcome::kError:
      platform::WriteAll(platform::kStderr, platform::StrCat(parsed.error, "\n"));
      platform::WriteLines(platform::kStderr, flags.Usage());
      line.exit_status = kStatusUsage;
      return line;
  }
  if (line.options.file.empty()) {
    platform::WriteAll(platform::kStderr, "-file is required\n");
    line.exit_status = kStatusUsage;
  }
  return line;
}

}  // namespace spq_dump

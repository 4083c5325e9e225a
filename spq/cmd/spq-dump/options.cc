/*
 * Ties the flags to the fields of an Options value through one registration, which serves both the
 * parsing of a command line and the usage text. Parsing stores values straight into those fields,
 * and the required -file is checked only afterwards.
 */
#include "spq/cmd/spq-dump/options.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/flags/command_line.h"

namespace spq_dump {

// ParseCommandLine passes on the status from ParseArgv unchanged, so the two sets of numbers must
// agree.
static_assert(kStatusOk == platform::kStatusHelp && kStatusUsage == platform::kStatusUsageError,
              "the command-line step ends with the command's own statuses");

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
  platform::FlagSet flags(platform::ProgramName(argv));
  RegisterOptions(flags, line.options);
  line.exit_status = platform::ParseArgv(flags, argv, platform::kStderr);
  // A help request sets status 0, which still counts as present here, so -h without -file does not
  // become a usage error.
  if (!line.exit_status && line.options.file.empty()) {
    platform::WriteAll(platform::kStderr, "-file is required\n");
    line.exit_status = kStatusUsage;
  }
  return line;
}

}  // namespace spq_dump

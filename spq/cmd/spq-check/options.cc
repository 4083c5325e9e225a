#include "spq/cmd/spq-check/options.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/flags/command_line.h"

namespace spq_check {

static_assert(kStatusSound == platform::kStatusHelp && kStatusUsage == platform::kStatusUsageError,
              "the command-line step ends with the command's own statuses");
namespace {

// The positional arguments, in the layout of the option entries above them.
constexpr std::string_view kFilesEntry =
    "  FILE...\n"
    "    \tQueue files to check, one or more, after the options\n";

std::string FullUsage(const platform::FlagSet& flags) {
  return platform::StrCat(flags.Usage(), kFilesEntry);
}

// Ends the parse with a usage error: its message, then the usage text.
void UsageError(CommandLine& line, std::string_view message, const platform::FlagSet& flags) {
  line.exit_status = platform::ReportUsageError(platform::kStderr, message, FullUsage(flags));
}

}  // namespace

void RegisterOptions(platform::FlagSet& flags, Options& options) {
  flags.Bool("json", &options.json, false, "Write one JSON object per file, one per line");
  flags.String("pos", &options.pos, "",
               "Optional path to a .pos file to compare with the frames (one FILE only)");
}

std::string Usage(std::string program) {
  Options unused;
  platform::FlagSet flags(std::move(program));
  RegisterOptions(flags, unused);
  return FullUsage(flags);
}

CommandLine ParseCommandLine(std::span<char* const> argv) {
  CommandLine line;
  platform::FlagSet flags(platform::ProgramName(argv));
  RegisterOptions(flags, line.options);
  line.exit_status = platform::ParseArgv(flags, argv, platform::kStderr, kFilesEntry);
  if (line.exit_status) return line;
  line.files.assign(flags.Positional().begin(), flags.Positional().end());
  if (line.files.empty()) {
    UsageError(line, "at least one FILE is required", flags);
  } else if (!line.options.pos.empty() && line.files.size() > 1) {
    UsageError(line,
               platform::StrCat("-pos belongs to one queue file, but ", line.files.size(),
                                " files were given"),
               flags);
  }
  return line;
}

}  // namespace spq_check

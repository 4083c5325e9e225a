#include "spq/cmd/spq-check/options.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"

namespace spq_check {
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
  platform::WriteAll(platform::kStderr, platform::StrCat(message, "\n"));
  platform::WriteLines(platform::kStderr, FullUsage(flags));
  line.exit_status = kStatusUsage;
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
  platform::FlagSet flags(argv.empty() ? "" : argv[0]);
  RegisterOptions(flags, line.options);

  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  platform::FlagSet::ParseResult parsed = flags.Parse(args);
  switch (parsed.outcome) {
    case platform::FlagSet::Outcome::kOk:
      break;
    case platform::FlagSet::Outcome::kHelp:
      platform::WriteLines(platform::kStderr, FullUsage(flags));
      line.exit_status = kStatusSound;
      return line;
    case platform::FlagSet::Outcome::kError:
      UsageError(line, parsed.error, flags);
      return line;
  }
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

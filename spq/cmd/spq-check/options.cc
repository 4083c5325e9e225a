#include "spq/cmd/spq-check/options.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/flags/command_line.h"

#ifndef SPQ_VERSION
#error "SPQ_VERSION is the project's version, set by the build"
#endif

namespace spq_check {

static_assert(kStatusSound == platform::kStatusHelp && kStatusUsage == platform::kStatusUsageError,
              "the command-line step ends with the command's own statuses");
namespace {

// The positional arguments, in the layout of the option entries above them.
constexpr std::string_view kFilesEntry =
    "  FILE...\n"
    "    \tQueue files or folders of them to check, one or more, after the options\n";

std::string FullUsage(const platform::FlagSet& flags) {
  return platform::StrCat(flags.Usage(), kFilesEntry);
}

// Ends the parse with a usage error: its message, then the usage text.
void UsageError(CommandLine& line, std::string_view message, const platform::FlagSet& flags) {
  line.exit_status = platform::ReportUsageError(platform::kStderr, message, FullUsage(flags));
}

bool LooksLikeOption(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-'; }

// Whether "--" ended the options just before the files: then a file may start with "-".
bool DashesEndedTheOptions(std::span<char* const> argv, size_t files) {
  const size_t first_file = argv.size() - files;
  return first_file >= 2 && std::string_view(argv[first_file - 1]) == "--";
}

// The checks of the files that the FlagSet cannot make; the message of the first that fails.
std::optional<std::string> RefusedFiles(std::span<const std::string> files, bool dashes) {
  if (files.empty()) return "at least one FILE is required";
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].empty()) return platform::StrCat("FILE ", i + 1, " is empty");
    // The usual slip: an option typed after the files, which would be taken for a file name.
    if (i > 0 && !dashes && LooksLikeOption(files[i])) {
      return platform::StrCat("option ", files[i],
                              " after the first FILE: options go before the files (or \"--\" "
                              "before files whose names start with \"-\")");
    }
  }
  return std::nullopt;
}

}  // namespace

void RegisterOptions(platform::FlagSet& flags, Options& options) {
  flags.Bool("json", &options.json, false,
             "Write one JSON object per file and per group, one per line");
  flags.String("pos", &options.pos, "",
               "Optional path to a .pos file: a position in the first segment of the one queue "
               "checked, and the backlog after it");
  flags.Bool("r", &options.recursive, false, "Check the queue files of sub-folders too");
  flags.Int64("j", &options.jobs, 0,
              platform::StrCat("Check files on this many threads (0: the usable cores; at most ",
                               kMaxJobs, ")"));
  flags.Bool("live", &options.live, false,
             "A frame cut short at the very end of each queue's newest segment is a write in "
             "progress, not a finding");
  flags.Bool("version", &options.version, false, "Print the version and exit");
}

std::string Usage(std::string program) {
  Options unused;
  platform::FlagSet flags(std::move(program));
  RegisterOptions(flags, unused);
  return FullUsage(flags);
}

std::string VersionLine() { return platform::StrCat("spq-check ", SPQ_VERSION, "\n"); }

CommandLine ParseCommandLine(std::span<char* const> argv) {
  CommandLine line;
  platform::FlagSet flags(platform::ProgramName(argv));
  RegisterOptions(flags, line.options);
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  platform::FlagSet::ParseResult parsed = flags.Parse(args);
  switch (parsed.outcome) {
    case platform::FlagSet::Outcome::kOk:
      break;
    case platform::FlagSet::Outcome::kHelp:
      // Asked for, so it is the output, and it can be paged.
      platform::WriteLines(platform::kStdout, FullUsage(flags));
      line.exit_status = kStatusSound;
      return line;
    case platform::FlagSet::Outcome::kError:
      UsageError(line, parsed.error, flags);
      return line;
  }
  if (line.options.version) {
    platform::WriteAll(platform::kStdout, VersionLine());
    line.exit_status = kStatusSound;
    return line;
  }
  line.files.assign(flags.Positional().begin(), flags.Positional().end());
  if (std::optional<std::string> refused =
          RefusedFiles(line.files, DashesEndedTheOptions(argv, line.files.size()))) {
    UsageError(line, *refused, flags);
  } else if (line.options.jobs < 0) {
    UsageError(line, platform::StrCat("-j ", line.options.jobs, " is below 0"), flags);
  }
  return line;
}

}  // namespace spq_check

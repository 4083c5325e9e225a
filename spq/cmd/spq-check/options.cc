/*
 * Turns the command line into options and files, or into an exit status when the run ends there.
 * RegisterOptions is the one list of options, used by Usage for the text and by ParseArgs for the
 * values, so the two cannot drift apart. ParseArgs only decides and writes nothing;
 * ParseCommandLine acts on its outcome and does the writing.
 */
#include "spq/cmd/spq-check/options.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/flags/command_line.h"

#ifndef SPQ_VERSION
#error "SPQ_VERSION is the project's version, set by the build"
#endif

namespace spq_check {

// The statuses the platform's helpers return are passed on unchanged as this command's own, so a
// change on either side has to stop the build.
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

// The files' refusals, in this command's words.
constexpr platform::PositionalWords kFileWords = {
    .missing = "at least one FILE is required",
    .empty = [](size_t number) { return platform::StrCat("FILE ", number, " is empty"); },
    .option_after =
        [](std::string_view arg, std::string_view) {
          // For example, "a.log -json" is refused with "option -json after the first FILE: ...",
          // rather than taking -json as a second file.
          return platform::StrCat("option ", arg,
                                  " after the first FILE: options go before the files (or \"--\" "
                                  "before files whose names start with \"-\")");
        },
};

}  // namespace

void RegisterOptions(platform::FlagSet& flags, Options& options) {
  flags.Bool("json", &options.json, false,
             "Write one JSON object per file and per group, one per line");
  flags.Bool("summary", &options.summary, false,
             "Write one line per queue and one per file with findings (its first), nothing for "
             "sound files; with -json, the group objects and those of files with findings");
  flags.String("pos", &options.pos, "",
               "Optional path to a .pos file: a position in the first segment of the one queue "
               "checked, and the backlog after it");
  flags.Bool("r", &options.recursive, false, "Check the queue files of sub-folders too");
  // The limit is only named in the text here: -j 100 parses and stays 100 in the options, and
  // ParseArgs refuses only values below 0.
  flags.Int64("j", &options.jobs, 0,
              platform::StrCat("Check files on this many threads (0: the usable cores; at most ",
                               kMaxJobs, ")"));
  flags.Bool("live", &options.live, false,
             "Each queue's newest segment may be being written: a frame cut short at its very "
             "end, or a header not yet all there, is a write in progress, not a finding");
  flags.Bool("version", &options.version, false, "Print the version and exit");
}

std::string Usage(std::string program) {
  // Registration needs somewhere to put the values. Declared before `flags`, so it is destroyed
  // after it.
  Options unused;
  platform::FlagSet flags(std::move(program));
  RegisterOptions(flags, unused);
  return FullUsage(flags);
}

std::string VersionLine() { return platform::StrCat("spq-check ", SPQ_VERSION, "\n"); }

// The order of the checks matters: help and option errors come first, then -version, and only then
// the files. So -version needs no FILE, but a bad option beside it is still an error.
ParsedArgs ParseArgs(std::span<const std::string> args) {
  ParsedArgs parsed;
  platform::FlagSet flags("");
  RegisterOptions(flags, parsed.options);
  platform::FlagSet::ParseResult result = flags.Parse(args);
  if (result.outcome == platform::FlagSet::Outcome::kHelp) {
    parsed.outcome = ParsedArgs::Outcome::kHelp;
    return parsed;
  }
  if (result.outcome == platform::FlagSet::Outcome::kError) {
    parsed.outcome = ParsedArgs::Outcome::kUsageError;
    parsed.error = std::move(result.error);
    return parsed;
  }
  if (parsed.options.version) {
    parsed.outcome = ParsedArgs::Outcome::kVersion;
    return parsed;
  }
  parsed.files.assign(flags.Positional().begin(), flags.Positional().end());
  std::optional<std::string> refused = platform::RefusePositionals(args, parsed.files, kFileWords);
  // Only the first refusal is reported: "-j -1" without a file complains about the missing FILE,
  // not about -j.
  if (!refused && parsed.options.jobs < 0) {
    refused = platform::StrCat("-j ", parsed.options.jobs, " is below 0");
  }
  if (refused) {
    // The options and files stay filled in after a refusal, so a caller must look at the outcome
    // before using them.
    parsed.outcome = ParsedArgs::Outcome::kUsageError;
    parsed.error = std::move(*refused);
  }
  return parsed;
}

CommandLine ParseCommandLine(std::span<char* const> argv) {
  // Argument zero is skipped only if there is one; stepping past the start of an empty span would
  // be undefined.
  const std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  ParsedArgs parsed = ParseArgs(args);
  CommandLine line;
  switch (parsed.outcome) {
    // The one case that leaves exit_status unset, which is what tells the caller to go on.
    case ParsedArgs::Outcome::kRun:
      line.options = std::move(parsed.options);
      line.files = std::move(parsed.files);
      break;
    case ParsedArgs::Outcome::kHelp:
      // Asked for, so it is the output, and it can be paged.
      line.exit_status = platform::WriteAskedFor(
          platform::kStdout, Usage(platform::ProgramName(argv)), platform::kStderr,
          "failed to write the usage text: ", kStatusOutputFailed);
      break;
    case ParsedArgs::Outcome::kVersion:
      line.exit_status =
          platform::WriteAskedFor(platform::kStdout, VersionLine(), platform::kStderr,
                                  "failed to write the version: ", kStatusOutputFailed);
      break;
    case ParsedArgs::Outcome::kUsageError:
      line.exit_status = platform::ReportUsageError(platform::kStderr, parsed.error,
                                                    Usage(platform::ProgramName(argv)));
      break;
  }
  return line;
}

}  // namespace spq_check

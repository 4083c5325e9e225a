/*
 * Turns argv into parsed options or an exit status. ParseArgv copies the arguments and hands them
 * to the FlagSet; no value returned means that the command goes on, a status that the run should
 * end. RefusePositionals is a separate check for after a successful parse: it only words the
 * refusal, which the caller has to report.
 */
#include "platform/flags/command_line.h"

#include <vector>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"

namespace platform {

std::string ProgramName(std::span<char* const> argv) { return argv.empty() ? "" : argv[0]; }

int ReportUsageError(int fd, std::string_view message, std::string_view usage) {
  WriteAll(fd, StrCat(message, "\n"));
  WriteLines(fd, usage);
  return kStatusUsageError;
}

int WriteAskedFor(int out_fd, std::string_view text, int err_fd, std::string_view failure,
                  int failed_status) {
  if (Error err = WriteLinesOut(out_fd, text); err) {
    WriteAll(err_fd, StrCat(failure, err.Message(), "\n"));
    return failed_status;
  }
  return kStatusHelp;
}

std::optional<int> ParseArgv(FlagSet& flags, std::span<char* const> argv, int fd,
                             std::string_view usage_trailer) {
  // An empty argv has no argument zero to skip, and stepping past its end would be undefined.
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  FlagSet::ParseResult parsed = flags.Parse(args);
  switch (parsed.outcome) {
    case FlagSet::Outcome::kOk:
      return std::nullopt;
    case FlagSet::Outcome::kHelp:
      WriteLines(fd, StrCat(flags.Usage(), usage_trailer));
      return kStatusHelp;
    case FlagSet::Outcome::kError:
      return ReportUsageError(fd, parsed.error, StrCat(flags.Usage(), usage_trailer));
  }
  return std::nullopt;
}

std::optional<std::string> RefusePositionals(std::span<const std::string> args,
                                             std::span<const std::string> positional,
                                             const PositionalWords& words) {
  if (positional.empty()) return std::string(words.missing);
  // The parse leaves the positional arguments at the end of `args`.
  const size_t first = args.size() - positional.size();
  // For args {"--", "-f", "-x"} two positionals are left, so first is 1 and args[0] is the "--".
  const bool after_dashes = first > 0 && args[first - 1] == "--";
  for (size_t i = 0; i < positional.size(); ++i) {
    const std::string& arg = positional[i];
    if (arg.empty()) return words.empty(i + 1);
    // The first positional is exempt: the parse stopped there, so it starts with "-" only as a
    // lone "-" or after "--".
    if (i > 0 && !after_dashes && arg.size() >= 2 && arg[0] == '-') {
      return words.option_after(arg, positional[0]);
    }
  }
  return std::nullopt;
}

}  // namespace platform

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

std::optional<int> ParseArgv(FlagSet& flags, std::span<char* const> argv, int fd,
                             std::string_view usage_trailer) {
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

}  // namespace platform

// The command-line step every command shares: argv to arguments, a help request or an option
// error reported with the usage text, and the exit status that ends the run there.
#ifndef PLATFORM_FLAGS_COMMAND_LINE_H_
#define PLATFORM_FLAGS_COMMAND_LINE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/flags/flags.h"

namespace platform {

// The exit statuses of the step: help was asked for, the command line is unusable.
inline constexpr int kStatusHelp = 0;
inline constexpr int kStatusUsageError = 2;

// The program name of `argv` (argument zero first; it may be empty): argument zero, or "".
std::string ProgramName(std::span<char* const> argv);

// Writes `message` as one line, then `usage`, to `fd`, and returns kStatusUsageError. For the
// checks a command makes of its own after a successful parse.
int ReportUsageError(int fd, std::string_view message, std::string_view usage);

// Parses the arguments after argument zero of `argv` on `flags`. The usage text is flags.Usage()
// followed by `usage_trailer` (entries the FlagSet does not know of, such as positional ones). A
// help request writes the usage text to `fd` and returns kStatusHelp; an option error writes its
// message line and the usage text and returns kStatusUsageError; a successful parse writes nothing
// and returns nothing, the positional arguments left in flags.Positional().
std::optional<int> ParseArgv(FlagSet& flags, std::span<char* const> argv, int fd,
                             std::string_view usage_trailer = {});

}  // namespace platform

#endif  // PLATFORM_FLAGS_COMMAND_LINE_H_

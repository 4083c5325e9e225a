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

// Writes a text asked for on the command line (the usage text of a help request, a version line)
// to `out_fd` and returns kStatusHelp; when it cannot be written, one line of `failure` and the
// write's error goes to `err_fd` and the command's own `failed_status` is returned, since a help
// or version text that never arrived is no success.
int WriteAskedFor(int out_fd, std::string_view text, int err_fd, std::string_view failure,
                  int failed_status);

// Parses the arguments after argument zero of `argv` on `flags`. The usage text is flags.Usage()
// followed by `usage_trailer` (entries the FlagSet does not know of, such as positional ones). A
// help request writes the usage text to `fd` and returns kStatusHelp; an option error writes its
// message line and the usage text and returns kStatusUsageError; a successful parse writes nothing
// and returns nothing, the positional arguments left in flags.Positional().
std::optional<int> ParseArgv(FlagSet& flags, std::span<char* const> argv, int fd,
                             std::string_view usage_trailer = {});

// What a command calls its positional arguments in its refusals, in its own words.
struct PositionalWords {
  // There is none at all.
  std::string_view missing;
  // The one numbered `number` (from 1) is the empty string.
  std::string (*empty)(size_t number);
  // `arg`, after the first positional argument `first`, looks like an option: the usual slip of
  // an option typed after the files, which the FlagSet would take for a file name.
  std::string (*option_after)(std::string_view arg, std::string_view first);
};

// The rule every command applies to the positional arguments a parse of `args` left (options
// first; the first argument that is not an option, and everything after it, are the positional
// ones): at least one; none empty; none after the first that looks like an option ("-" and one
// more byte), unless "--" came just before the first. The refusal of the first that breaks it,
// worded by `words`, or nothing.
std::optional<std::string> RefusePositionals(std::span<const std::string> args,
                                             std::span<const std::string> positional,
                                             const PositionalWords& words);

}  // namespace platform

#endif  // PLATFORM_FLAGS_COMMAND_LINE_H_

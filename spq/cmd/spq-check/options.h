// The command's options: their values, their one registration on a FlagSet, the usage text and
// the parse step that turns the command line into options and files, or an exit status.
#ifndef SPQ_CMD_SPQ_CHECK_OPTIONS_H_
#define SPQ_CMD_SPQ_CHECK_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/flags/flags.h"

namespace spq_check {

// The command's exit statuses: every file is sound (or help was asked for), some file has a
// finding, the command line is unusable.
inline constexpr int kStatusSound = 0;
inline constexpr int kStatusFindings = 1;
inline constexpr int kStatusUsage = 2;

// The option values, held for the whole run.
struct Options {
  bool json = false;  // -json: one JSON object per file, one per line
  std::string pos;    // -pos: a position file to compare with the single FILE; empty for none
};

// Registers -json and -pos on `flags`, with their defaults (set in `options` at once) and usage
// texts. `options` must outlive `flags`.
void RegisterOptions(platform::FlagSet& flags, Options& options);

// The usage text with `program` in its heading: the option entries, then the FILE... entry.
std::string Usage(std::string program);

// What the command line decided: the run goes on with `options` over `files`, or, when
// `exit_status` is set, it ends there with that status, its messages written to standard error.
struct CommandLine {
  Options options;
  std::vector<std::string> files;
  std::optional<int> exit_status;
};

// Parses `argv` (argument zero first; it may be empty). Options come first; the first argument
// that is not an option, and everything after it, are the files. A help request writes the usage
// text and ends with status 0. An option error, no file at all, or -pos with more than one file
// writes one message line and the usage text and ends with status 2.
CommandLine ParseCommandLine(std::span<char* const> argv);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_OPTIONS_H_

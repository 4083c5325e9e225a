// The command's options: their values, their one registration on a FlagSet, the usage text and
// the parse step that turns the command line into options and files, or an exit status.
#ifndef SPQ_CMD_SPQ_CHECK_OPTIONS_H_
#define SPQ_CMD_SPQ_CHECK_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flags/flags.h"

namespace spq_check {

// The command's exit statuses: every file and group is sound (or help or the version was asked
// for), something has a finding, the command line is unusable, the report could not be written
// whole (so nothing can be concluded from it).
inline constexpr int kStatusSound = 0;
inline constexpr int kStatusFindings = 1;
inline constexpr int kStatusUsage = 2;
inline constexpr int kStatusOutputFailed = 3;

// The most threads the files are checked on, whatever -j asks: each holds a read buffer of about
// a mebibyte, and the run stays well under 64 MiB.
inline constexpr int64_t kMaxJobs = 32;

// The option values, held for the whole run.
struct Options {
  bool json = false;       // -json: one JSON object per file and group, one per line
  bool summary = false;    // -summary: the groups, and only the files with findings
  std::string pos;         // -pos: a position file for the first segment; empty for none
  bool recursive = false;  // -r: folders stand for the queue files of their sub-folders too
  int64_t jobs = 0;        // -j: threads to check on; 0 for the number of usable cores
  bool live = false;       // -live: the newest segment of each group may be being written
  bool version = false;    // -version: print the version and end
};

// Registers the options on `flags`, with their defaults (set in `options` at once) and usage
// texts. `options` must outlive `flags`.
void RegisterOptions(platform::FlagSet& flags, Options& options);

// The usage text with `program` in its heading: the option entries, then the FILE... entry.
std::string Usage(std::string program);

// "spq-check VERSION", the project's version, with a line feed.
std::string VersionLine();

// What the arguments after argument zero say, before anything is written.
struct ParsedArgs {
  enum class Outcome { kRun, kHelp, kVersion, kUsageError };
  Outcome outcome = Outcome::kRun;
  std::string error;  // for kUsageError: the one message line, without a line feed
  Options options;
  std::vector<std::string> files;  // for kRun: one or more, none empty
};

// Parses `args` (the arguments after argument zero). Options come first; the first argument that
// is not an option, and everything after it, are the files. An option error, no file at all, an
// empty FILE, a -j below 0, or an argument after the first file that looks like an option
// (unless "--" ended the options) is a usage error. Touches nothing outside.
ParsedArgs ParseArgs(std::span<const std::string> args);

// What the command line decided: the run goes on with `options` over `files`, or, when
// `exit_status` is set, it ends there with that status.
struct CommandLine {
  Options options;
  std::vector<std::string> files;
  std::optional<int> exit_status;
};

// ParseArgs over `argv` (argument zero first; it may be empty), with its outcome written: a
// help request writes the usage text to standard output and ends with status 0, as -version does
// with VersionLine(); a usage error writes its message line and the usage text to standard error
// and ends with status 2.
CommandLine ParseCommandLine(std::span<char* const> argv);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_OPTIONS_H_

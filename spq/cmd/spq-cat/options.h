// The command's options: their values, their one registration on a FlagSet, the usage text and
// the parse step that turns the command line into options and PATHs, or an exit status.
#ifndef SPQ_CMD_SPQ_CAT_OPTIONS_H_
#define SPQ_CMD_SPQ_CAT_OPTIONS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flags/flags.h"
#include "platform/time/time_bound.h"
#include "spq/cmd/spq-cat/message_filter.h"

namespace spq_cat {

// The command's exit statuses: everything was read (or help or the version was asked for); some
// file was damaged, unreadable or refused, or a start was not on a frame boundary; the command
// line is unusable; the output could not be written.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusProblems = 1;
inline constexpr int kStatusUsage = 2;
inline constexpr int kStatusWriteFailed = 3;

enum class Format {
  kJson,
  kRaw,
  kQueue,  // a queue file: the first segment's header block, then the frames as they stand
};

// The option values, held for the whole run. The numbers are "none" when negative.
struct Options {
  std::string format;  // -format: json, raw or queue
  Format form = Format::kJson;
  bool nul = false;       // -0: raw payloads end with a NUL instead of a line feed
  int64_t offset = -1;    // -offset: start at the frame at this byte of the first file
  std::string from_pos;   // -from-pos: start where this position file says, in the first file
  int64_t n = -1;         // -n: the most messages to write
  int64_t tail = -1;      // -tail: only the last this many messages
  bool follow = false;    // -follow: wait for more at the end
  bool resync = false;    // -resync: go on where intact frames resume after damage
  bool version = false;   // -version
  FilterOptions filters;  // -where, -grep, -since, -until, -time-field, -time-unit
  // The filter they make, built by ParseCommandLine; null when none was asked for.
  std::shared_ptr<MessageFilter> filter;
};

// The version line, "spq-cat VERSION" with the project's version, without a line feed.
std::string VersionLine();

// Registers the options on `flags` with their defaults (set in `options` at once) and usage
// texts. `options` must outlive `flags`.
void RegisterOptions(platform::FlagSet& flags, Options& options);

// The usage text with `program` in its heading: the option entries, then the PATH... entry.
std::string Usage(std::string program);

// What the command line decided: the run goes on with `options` over `paths`, or, when
// `exit_status` is set, it ends there with that status, its text written already.
struct CommandLine {
  Options options;
  std::vector<std::string> paths;
  std::optional<int> exit_status;
};

// Parses `argv` (argument zero first; it may be empty). Options come first; the first argument
// that is not an option, and everything after it, are the PATHs. A help request writes the usage
// text to standard output and ends with status 0, as -version does with the version line. An
// option error, a -format other than json, raw or queue, -0 without -format=raw, -offset together
// with -from-pos, an -offset, -n or -tail below -1, no PATH, an empty PATH, or an argument that
// looks like an option after the first PATH (unless "--" came before the PATHs), and a filter
// option that cannot be used (MessageFilter::Build) writes one message line and the usage text to
// standard error and ends with status 2. Relative times are read against the system's clock.
CommandLine ParseCommandLine(std::span<char* const> argv);

// The same with the usage text, the version line and the messages written to `out_fd` and
// `err_fd` in place of standard output and standard error.
CommandLine ParseCommandLine(std::span<char* const> argv, int out_fd, int err_fd);

// The same with relative times read against `now`.
CommandLine ParseCommandLine(std::span<char* const> argv, int out_fd, int err_fd,
                             platform::WallTime now);

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_OPTIONS_H_

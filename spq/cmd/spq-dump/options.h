// The command's options: their values, their one registration on a FlagSet (which also makes the
// usage text) and the parse step that turns the command line into options or an exit status.
#ifndef SPQ_CMD_SPQ_DUMP_OPTIONS_H_
#define SPQ_CMD_SPQ_DUMP_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/flags/flags.h"

namespace spq_dump {

// The command's exit statuses: a completed run (or a help request), a fatal error, a usage error.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFatal = 1;
inline constexpr int kStatusUsage = 2;

// The option values, held for the whole run.
struct Options {
  std::string file;    // -file: the queue file; required
  std::string pos;     // -pos: a position file to start from; empty for none
  int64_t limit = 0;   // -limit: the most messages to list; below 1 lists all
  bool header = true;  // -header: write the header block
  bool pretty = true;  // -pretty: re-indent payloads that are JSON
};

// Registers -file, -pos, -limit, -header and -pretty on `flags`, in that order, with their
// defaults (set in `options` at once) and usage texts. `options` must outlive `flags`.
void RegisterOptions(platform::FlagSet& flags, Options& options);

// The usage text of the command with `program` in its heading.
std::string Usage(std::string program);

// What the command line decided: the run goes on with `options`, or, when `exit_status` is set, it
// ends there with that status, its messages written to standard error already.
struct CommandLine {
  Options options;
  std::optional<int> exit_status;
};

// Parses `argv` (argument zero first; it may be empty). A help request writes the usage text and
// ends with status 0; an option error writes its message and the usage text and ends with 2; a
// missing or empty -file writes "-file is required" and ends with 2.
CommandLine ParseCommandLine(std::span<char* const> argv);

}  // namespace spq_dump

#endif  // SPQ_CMD_SPQ_DUMP_OPTIONS_H_

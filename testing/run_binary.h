// Runs a program as a child process and captures what it writes, for end-to-end tests.
#ifndef TESTING_RUN_BINARY_H_
#define TESTING_RUN_BINARY_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace spq_testing {

struct RunOptions {
  // argv, argument zero included; an empty vector starts the program with no arguments at all.
  std::vector<std::string> argv;
  // The whole environment of the child; variables absent here are unset.
  std::map<std::string, std::string> env;
  // Working directory of the child; empty keeps the current one.
  std::string cwd;
  // Send stdout and stderr to the same pipe (out), to check how the lines interleave.
  bool merge_stderr = false;
  // Close the read end of stdout after this many bytes have arrived (a reader such as head).
  std::optional<size_t> close_stdout_after;
  // Instead of the stdout pipe: the file at this path opened for writing (such as /dev/full), or,
  // with close_stdout, no stdout at all. Either way `out` stays empty.
  std::string stdout_path;
  bool close_stdout = false;
  // Start the child with standard input, or standard error, closed (a shell's <&- and 2>&-); with
  // close_stderr `err` stays empty.
  bool close_stdin = false;
  bool close_stderr = false;
  // Keep only the last this many bytes of stdout in `out`, for output too large to hold; all of
  // it is still counted in RunResult::out_size.
  std::optional<size_t> keep_out_tail;
  // Called in the parent with the child's id once it has started, before its output is read:
  // to look at the running child. It must not wait for the child to write.
  std::function<void(pid_t)> on_start;
  // Give the child a stderr pipe whose read end is closed before it starts, so that every write to
  // stderr fails with EPIPE. `err` stays empty.
  bool broken_stderr = false;
  // Give the child a pseudo-terminal (in raw mode) as its stdout, or as its stderr, so that it
  // sees a terminal there; what it writes arrives unchanged in `out`, or in `err`.
  bool stdout_terminal = false;
  bool stderr_terminal = false;
  // Standard input: a pipe holding these bytes (at most 1 MiB), closed after them; without it,
  // /dev/null.
  std::optional<std::string> stdin_data;
  // SIGPIPE disposition handed to the child.
  bool ignore_sigpipe = false;
  bool block_sigpipe = false;
  // The most address space (RLIMIT_AS) the child may map, in bytes; none when empty. Programs
  // built with AddressSanitizer cannot run under such a limit.
  std::optional<size_t> address_space_limit;
  // A child still running after this long is killed (SIGKILL), so that a run that hangs fails
  // its test instead of stopping the suite.
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

struct RunResult {
  std::string out;
  std::string err;
  size_t out_size = 0;     // bytes the child wrote to stdout, kept in `out` or not
  long peak_rss_kib = 0;   // the child's largest resident set, in KiB
  int exit_code = -1;      // when the child exited
  int term_signal = 0;     // when a signal ended it
  bool timed_out = false;  // killed for running past RunOptions::timeout
};

// Whether this machine can give a child a pseudo-terminal (a container or chroot may have no
// /dev/pts); tests that need one skip without it.
bool TerminalsAvailable();

// Starts `path` with `options`, waits for it to end and returns what it wrote. Aborts the test
// process on a failure to start.
RunResult RunBinary(const std::string& path, const RunOptions& options);

// The paths of the built spq-dump, spq-check and spq-cat binaries (from the environment the test
// runner sets; spq-cat, unless SPQ_CAT names it, beside spq-dump).
std::string DumpBinary();
std::string CheckBinary();
std::string CatBinary();

}  // namespace spq_testing

#endif  // TESTING_RUN_BINARY_H_

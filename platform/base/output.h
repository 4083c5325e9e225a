// Line output to standard output and standard error.
//
// Nothing is buffered in the process: each call hands its bytes to the system in one write(2),
// continued after a partial write until every byte is out, so lines reach their stream whole and
// keep their order when both streams lead to the same file. The write goes through a table that a
// test can replace to inject partial writes, EINTR and EPIPE.
#ifndef PLATFORM_BASE_OUTPUT_H_
#define PLATFORM_BASE_OUTPUT_H_

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace platform {

// The process's standard output and standard error.
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// The system call the output makes, so that tests can inject faults.
struct OutputSyscalls {
  ssize_t (*write)(int fd, const void* buf, size_t count);
};

// The real system call.
const OutputSyscalls& RealOutputSyscalls();

// Writes `bytes` to `fd` in full: a partial write is continued and an interrupted one (EINTR)
// retried. A write which fails because the reading end of a pipe is closed (EPIPE) ends the
// process by SIGPIPE with its default action, even when the signal was ignored or blocked by the
// parent. Other failures, and a write that makes no progress, give up on these bytes and are
// returned: "write standard output: no space left on device", "write standard output: no bytes
// written".
Error WriteOut(int fd, std::string_view bytes, const OutputSyscalls& sys = RealOutputSyscalls());

// WriteOut for a report whose lines are written as they come and whose outcome is not examined
// (the listing's rule): failures other than EPIPE are ignored.
void WriteAll(int fd, std::string_view bytes, const OutputSyscalls& sys = RealOutputSyscalls());

// "standard output", "standard error", or "descriptor N": the name a write error gives `fd`.
std::string StreamName(int fd);

// Writes `text` one line at a time (each up to and including its line feed) with WriteAll.
void WriteLines(int fd, std::string_view text, const OutputSyscalls& sys = RealOutputSyscalls());

// WriteLines for a text whose writing decides the exit status (a help or version text asked for):
// stops at the first failure other than EPIPE, and returns it.
Error WriteLinesOut(int fd, std::string_view text,
                    const OutputSyscalls& sys = RealOutputSyscalls());

// True when `fd` is a terminal.
bool IsTerminal(int fd);

}  // namespace platform

#endif  // PLATFORM_BASE_OUTPUT_H_

// Line output to standard output and standard error.
//
// Nothing is buffered in the process: each call hands its bytes to the system in one write(2),
// continued after a partial write until every byte is out, so lines reach their stream whole and
// keep their order when both streams lead to the same file.
#ifndef PLATFORM_BASE_OUTPUT_H_
#define PLATFORM_BASE_OUTPUT_H_

#include <string_view>

namespace platform {

// The process's standard output and standard error.
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// Writes `bytes` to `fd` in full. The outcome is not examined, except that a write which fails
// because the reading end of a pipe is closed ends the process by SIGPIPE with its default action,
// even when the signal was ignored or blocked by the parent. Other failures are ignored.
void WriteAll(int fd, std::string_view bytes);

// Writes `text` one line at a time (each up to and including its line feed) with WriteAll.
void WriteLines(int fd, std::string_view text);

}  // namespace platform

#endif  // PLATFORM_BASE_OUTPUT_H_

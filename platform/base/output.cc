#include "platform/base/output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/base/os_file.h"
#include "platform/base/str_cat.h"

namespace platform {
namespace {

// The reader went away: end the way a default SIGPIPE would, whatever disposition we inherited.
[[noreturn]] void DieOfBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // A blocked SIGPIPE raised by the failed write is pending now; unblocking delivers it.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // not reached
}

}  // namespace

std::string StreamName(int fd) {
  if (fd == kStdout) return "standard output";
  if (fd == kStderr) return "standard error";
  return StrCat("descriptor ", fd);
}

const OutputSyscalls& RealOutputSyscalls() {
  static const OutputSyscalls kReal{::write};
  return kReal;
}

Error WriteOut(int fd, std::string_view bytes, const OutputSyscalls& sys) {
  while (!bytes.empty()) {
    ssize_t n = sys.write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) DieOfBrokenPipe();
      return FileError("write", StreamName(fd), errno);
    }
    // No progress is possible; give up on these bytes.
    if (n == 0) return Error::New(StrCat("write ", StreamName(fd), ": no bytes written"));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

void WriteAll(int fd, std::string_view bytes, const OutputSyscalls& sys) {
  (void)WriteOut(fd, bytes, sys);
}

void WriteLines(int fd, std::string_view text, const OutputSyscalls& sys) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    WriteAll(fd, text.substr(0, end), sys);
    text.remove_prefix(end);
  }
}

Error WriteLinesOut(int fd, std::string_view text, const OutputSyscalls& sys) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (Error err = WriteOut(fd, text.substr(0, end), sys); err) return err;
    text.remove_prefix(end);
  }
  return Error();
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace platform

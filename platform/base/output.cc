#include "platform/base/output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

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

const OutputSyscalls& RealOutputSyscalls() {
  static const OutputSyscalls kReal{::write};
  return kReal;
}

void WriteAll(int fd, std::string_view bytes, const OutputSyscalls& sys) {
  while (!bytes.empty()) {
    ssize_t n = sys.write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) DieOfBrokenPipe();
      return;
    }
    if (n == 0) return;  // no progress is possible; give up on this line
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void WriteLines(int fd, std::string_view text, const OutputSyscalls& sys) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    WriteAll(fd, text.substr(0, end), sys);
    text.remove_prefix(end);
  }
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace platform

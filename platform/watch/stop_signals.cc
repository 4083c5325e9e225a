#include "platform/watch/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/base/os_file.h"

namespace platform {
namespace {

volatile sig_atomic_t stop_requested = 0;
int pipe_fds[2] = {-1, -1};

// Only what is safe in a signal handler: a store and a write(2), errno kept as it was.
void OnStopSignal(int) {
  const int saved = errno;
  stop_requested = 1;
  const char byte = 1;
  (void)!::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

}  // namespace

Error InstallStopSignals() {
  if (pipe_fds[0] >= 0) return Error();
  // Non-blocking, so that the handler can never stall on a full pipe.
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return FileError("pipe", "for the stop signals", errno);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress returns, and the caller looks at StopRequested.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return Error();
}

bool StopRequested() { return stop_requested != 0; }

int StopSignalFd() { return pipe_fds[0]; }

}  // namespace platform

/*
 * Polls up to two descriptors and turns what is ready into a Wake, draining inotify completely
 * before it returns. The stop descriptor is only looked at, never read, so it stays readable for
 * later waits.
 */
#include "platform/watch/inotify_wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {
namespace {

void Drain(int inotify_fd,
           const std::function<void(const inotify_event&, Watcher::Wake&)>& classify,
           Watcher::Wake& wake) {
  // The kernel writes event structures into this buffer, so it must be aligned as they are.
  alignas(struct inotify_event) char events[16 * 1024];
  for (;;) {
    // The loop ends on EAGAIN, so the descriptor must be non-blocking; otherwise the last read
    // would hang.
    const ssize_t n = ::read(inotify_fd, events, sizeof events);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more pending
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      if (event->mask & IN_Q_OVERFLOW) wake.file = wake.folder = true;
      classify(*event, wake);
      // Events vary in size: `len` counts the name bytes that follow the fixed part.
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

}  // namespace

Watcher::Wake WaitForChanges(
    int stop_fd, int inotify_fd, std::chrono::milliseconds poll_interval,
    const std::function<void(const inotify_event&, Watcher::Wake&)>& classify) {
  Watcher::Wake wake;
  struct pollfd fds[2];
  nfds_t count = 0;
  if (stop_fd >= 0) fds[count++] = {stop_fd, POLLIN, 0};
  const bool watching = inotify_fd >= 0;
  if (watching) fds[count++] = {inotify_fd, POLLIN, 0};
  const int timeout = watching ? -1 : static_cast<int>(poll_interval.count());
  if (::poll(fds, count, timeout) < 0) {
    wake.file = wake.folder = true;
    return wake;
  }
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == stop_fd) wake.stop = true;
    if (fds[i].fd == inotify_fd) Drain(inotify_fd, classify, wake);
  }
  // Reached when the interval ran out; a stop is reported alone.
  if (!watching && !wake.stop) wake.file = wake.folder = true;
  return wake;
}

}  // namespace platform

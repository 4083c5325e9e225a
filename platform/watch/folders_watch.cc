#include "platform/watch/folders_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/watch/change_watch.h"
#include "platform/watch/network_file_system.h"

namespace platform {
namespace {

constexpr uint32_t kWritten = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t kAppeared = IN_CREATE | IN_MOVED_TO;

}  // namespace

FoldersWatch::FoldersWatch(const std::vector<std::string>& folders, int stop_fd, bool force_polling)
    : stop_fd_(stop_fd) {
  if (force_polling) return;
  for (const std::string& folder : folders) {
    if (IsNetworkFileSystem(folder)) return;
  }
  inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) return;
  for (const std::string& folder : folders) {
    // A folder unheard would leave its queues waiting for ever: all are polled instead.
    if (::inotify_add_watch(inotify_fd_, folder.c_str(), kWritten | kAppeared) < 0) {
      ::close(inotify_fd_);
      inotify_fd_ = -1;
      return;
    }
  }
}

FoldersWatch::~FoldersWatch() {
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

void FoldersWatch::WatchFile(const std::string&) {}

void FoldersWatch::Drain(Wake& wake) {
  alignas(struct inotify_event) char events[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_fd_, events, sizeof events);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more pending
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      // Dropped events may have been any: both are looked at again.
      if (event->mask & IN_Q_OVERFLOW) wake.file = wake.folder = true;
      if (event->mask & kWritten) wake.file = true;
      if (event->mask & kAppeared) wake.folder = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

Watcher::Wake FoldersWatch::Wait() {
  Wake wake;
  struct pollfd fds[2];
  nfds_t count = 0;
  if (stop_fd_ >= 0) fds[count++] = {stop_fd_, POLLIN, 0};
  const bool watching = !polling();
  if (watching) fds[count++] = {inotify_fd_, POLLIN, 0};
  const int timeout = watching ? -1 : static_cast<int>(ChangeWatch::kPollInterval.count());
  if (::poll(fds, count, timeout) < 0) {
    wake.file = wake.folder = true;  // a signal: the caller looks at what it means
    return wake;
  }
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == stop_fd_) wake.stop = true;
    if (fds[i].fd == inotify_fd_) Drain(wake);
  }
  if (!watching && !wake.stop) wake.file = wake.folder = true;
  return wake;
}

}  // namespace platform

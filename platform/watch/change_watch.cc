#include "platform/watch/change_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

// File systems whose changes can come from other machines, which inotify does not hear of:
// NFS, SMB and CIFS (both magic numbers), and FUSE, behind which anything may stand.
bool IsNetworkFileSystem(const std::string& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  const auto type = static_cast<uint32_t>(fs.f_type);
  return type == 0x6969 || type == 0x517B || type == 0xFF534D42u || type == 0xFE534D42u ||
         type == 0x65735546;
}

}  // namespace

ChangeWatch::ChangeWatch(const std::string& folder, int stop_fd, bool force_polling)
    : stop_fd_(stop_fd) {
  if (force_polling || IsNetworkFileSystem(folder)) return;
  inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) return;
  folder_watch_ = ::inotify_add_watch(inotify_fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  if (folder_watch_ < 0) FallBackToPolling();
}

ChangeWatch::~ChangeWatch() {
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

void ChangeWatch::FallBackToPolling() {
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  inotify_fd_ = -1;
}

void ChangeWatch::WatchFile(const std::string& file) {
  if (polling()) return;
  if (file_watch_ >= 0) ::inotify_rm_watch(inotify_fd_, file_watch_);
  // IN_ATTRIB and IN_MOVE_SELF too: the file's name removed (its link count changes) or moved
  // away, after which the reader looks at what its path names now.
  file_watch_ = ::inotify_add_watch(inotify_fd_, file.c_str(),
                                    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF);
  // A watch that cannot be had (the limit of watches reached) would leave writes unheard.
  if (file_watch_ < 0) FallBackToPolling();
}

void ChangeWatch::Drain(Wake& wake) {
  alignas(struct inotify_event) char events[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_fd_, events, sizeof events);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more pending
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      // The kernel's queue overflowed and dropped events, which may have been any: the caller
      // looks at both again rather than wait for a change it has already missed.
      if (event->mask & IN_Q_OVERFLOW) wake.file = wake.folder = true;
      if (event->wd == file_watch_) wake.file = true;
      if (event->wd == folder_watch_) wake.folder = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

ChangeWatch::Wake ChangeWatch::Wait() {
  Wake wake;
  struct pollfd fds[2];
  nfds_t count = 0;
  if (stop_fd_ >= 0) fds[count++] = {stop_fd_, POLLIN, 0};
  const bool watching = !polling();
  if (watching) fds[count++] = {inotify_fd_, POLLIN, 0};
  const int timeout = watching ? -1 : static_cast<int>(kPollInterval.count());
  const int ready = ::poll(fds, count, timeout);
  if (ready < 0) {
    // A signal: the caller looks at what it means; everything may have changed.
    wake.file = wake.folder = true;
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

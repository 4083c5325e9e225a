#include "platform/watch/change_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/watch/inotify_wait.h"
#include "platform/watch/network_file_system.h"

namespace platform {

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

ChangeWatch::Wake ChangeWatch::Wait() {
  return WaitForChanges(stop_fd_, inotify_fd_, kPollInterval,
                        [this](const inotify_event& event, Wake& wake) {
                          if (event.wd == file_watch_) wake.file = true;
                          if (event.wd == folder_watch_) wake.folder = true;
                        });
}

}  // namespace platform

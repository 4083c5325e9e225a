/*
 * Puts one inotify watch on each folder and turns the events into a Wake by their mask alone, not
 * by which folder they came from. The constructor settles the mode for the object's life: one
 * folder that cannot be heard makes the whole object poll. Wait hands the descriptor, or -1 when
 * polling, to WaitForChanges.
 */
#include "platform/watch/folders_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/watch/change_watch.h"
#include "platform/watch/inotify_wait.h"
#include "platform/watch/network_file_system.h"

namespace platform {
namespace {

// A rename inside a folder gives IN_MOVED_FROM and IN_MOVED_TO, so it marks both file and folder.
constexpr uint32_t kWritten = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t kAppeared = IN_CREATE | IN_MOVED_TO;

}  // namespace

FoldersWatch::FoldersWatch(const std::vector<std::string>& folders, int stop_fd, bool force_polling)
    : stop_fd_(stop_fd) {
  if (force_polling) return;
  for (const std::string& folder : folders) {
    // Checked before the descriptor is made, so returning here leaves nothing to close.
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

Watcher::Wake FoldersWatch::Wait() {
  return WaitForChanges(stop_fd_, inotify_fd_, ChangeWatch::kPollInterval,
                        [](const inotify_event& event, Wake& wake) {
                          if (event.mask & kWritten) wake.file = true;
                          if (event.mask & kAppeared) wake.folder = true;
                        });
}

}  // namespace platform

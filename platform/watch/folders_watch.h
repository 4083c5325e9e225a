// Waiting for any file in some folders to be written, and for entries to appear in them: what a
// follow of several queues at once waits on, whose files are many and change as segments come.
//
// Through one inotify descriptor with a watch per folder: IN_MODIFY, IN_CLOSE_WRITE, IN_ATTRIB,
// IN_DELETE and IN_MOVED_FROM of an entry say a file may have changed; IN_CREATE and IN_MOVED_TO
// that entries may have appeared. Where inotify is not to be had for every folder (or one lies on
// a network file system), every wait is a poll of ChangeWatch::kPollInterval.
#ifndef PLATFORM_WATCH_FOLDERS_WATCH_H_
#define PLATFORM_WATCH_FOLDERS_WATCH_H_

#include <string>
#include <vector>

#include "platform/watch/watcher.h"

namespace platform {

class FoldersWatch final : public Watcher {
 public:
  // `stop_fd`, when not -1, ends a wait as soon as it is readable. `force_polling` is for tests.
  FoldersWatch(const std::vector<std::string>& folders, int stop_fd = -1,
               bool force_polling = false);
  ~FoldersWatch() override;
  FoldersWatch(const FoldersWatch&) = delete;
  FoldersWatch& operator=(const FoldersWatch&) = delete;

  // Nothing to do: every file in the folders is heard already.
  void WatchFile(const std::string& file) override;
  // Blocks until a file in a folder is written, an entry appears or the stop descriptor is
  // readable (when polling: until the interval is over, with `file` and `folder` both set).
  Wake Wait() override;

  bool polling() const { return inotify_fd_ < 0; }

 private:
  int stop_fd_;
  int inotify_fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_WATCH_FOLDERS_WATCH_H_

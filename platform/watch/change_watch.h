// Waiting for a file to grow and for new files to appear in a folder, without using the processor
// while nothing happens.
//
// Through inotify where the kernel offers it for the folder: IN_MODIFY, IN_CLOSE_WRITE, IN_ATTRIB
// and IN_MOVE_SELF on the file, IN_CREATE and IN_MOVED_TO on the folder. Where it does not
// (inotify_init or adding a watch fails, or the folder lies on a network file system, whose remote
// writers inotify never hears of), every wait is a poll of kPollInterval after which the caller
// looks again.
#ifndef PLATFORM_WATCH_CHANGE_WATCH_H_
#define PLATFORM_WATCH_CHANGE_WATCH_H_

#include <chrono>
#include <memory>
#include <string>

#include "platform/watch/watcher.h"

namespace platform {

class ChangeWatch final : public Watcher {
 public:
  // How long a wait lasts when polling.
  static constexpr std::chrono::milliseconds kPollInterval{50};

  // Watches `folder` for entries created or moved into it. `stop_fd`, when not -1, ends a wait
  // as soon as it is readable (platform/watch/stop_signals.h). `force_polling` is for tests.
  explicit ChangeWatch(const std::string& folder, int stop_fd = -1, bool force_polling = false);
  ~ChangeWatch() override;
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Watches `file` for writes from now on, in place of the file watched before. Changes made
  // after this call are not missed, so a caller watches first and then reads.
  void WatchFile(const std::string& file) override;

  // Blocks until the file is written, entries appear in the folder or the stop descriptor is
  // readable (when polling: until the interval is over, with `file` and `folder` both set; so
  // too when inotify's queue overflowed, or a signal ended the wait).
  Wake Wait() override;

  bool polling() const { return inotify_fd_ < 0; }

 private:
  void FallBackToPolling();

  int stop_fd_;
  int inotify_fd_ = -1;
  int folder_watch_ = -1;
  int file_watch_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_WATCH_CHANGE_WATCH_H_

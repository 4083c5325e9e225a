// What a reader that follows files waits on: writes to the file it reads, entries appearing in
// its folder, a request to stop. ChangeWatch (change_watch.h) is the system's; a test passes one
// of its own, which decides what happens between the waits, so that no test waits on time.
#ifndef PLATFORM_WATCH_WATCHER_H_
#define PLATFORM_WATCH_WATCHER_H_

#include <string>

namespace platform {

class Watcher {
 public:
  struct Wake {
    bool file = false;    // the file may have grown
    bool folder = false;  // entries may have appeared in the folder
    bool stop = false;    // a stop was requested
  };

  virtual ~Watcher() = default;
  // Watches `file` for writes from now on, in place of the file watched before. Changes made
  // after this call are not missed, so a caller watches first and then reads. A file put in the
  // place of the one watched is watched only once this is called again.
  virtual void WatchFile(const std::string& file) = 0;
  // Blocks until one of the things in Wake happens, and says which may have.
  virtual Wake Wait() = 0;
};

}  // namespace platform

#endif  // PLATFORM_WATCH_WATCHER_H_

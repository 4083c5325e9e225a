// The wait that the watchers share: for a stop request and for inotify's events, or, when there
// is no inotify descriptor, for the poll interval.
#ifndef PLATFORM_WATCH_INOTIFY_WAIT_H_
#define PLATFORM_WATCH_INOTIFY_WAIT_H_

#include <sys/inotify.h>

#include <chrono>
#include <functional>

#include "platform/watch/watcher.h"

namespace platform {

// Waits until `stop_fd` (when not -1) or `inotify_fd` (when not -1) is readable, then reads every
// pending event and lets `classify` mark the wake for each. Without an inotify descriptor the
// wait lasts `poll_interval` and wakes for both the file and the folder; a wait ended by a signal
// wakes for both too, and the caller looks at what it means. An overflowed event queue dropped
// events that may have been any: it wakes for both as well.
Watcher::Wake WaitForChanges(
    int stop_fd, int inotify_fd, std::chrono::milliseconds poll_interval,
    const std::function<void(const inotify_event&, Watcher::Wake&)>& classify);

}  // namespace platform

#endif  // PLATFORM_WATCH_INOTIFY_WAIT_H_

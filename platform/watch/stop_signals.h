// SIGINT and SIGTERM as a request to stop, for a run that waits for input and should end at a
// point of its own choosing (after the line in progress) rather than wherever the signal lands.
#ifndef PLATFORM_WATCH_STOP_SIGNALS_H_
#define PLATFORM_WATCH_STOP_SIGNALS_H_

#include "platform/base/error.h"

namespace platform {

// Replaces the actions of SIGINT and SIGTERM with one that records the request and makes
// StopSignalFd() readable, so that a wait on it ends too. Fails only when the pipe for that
// cannot be made ("pipe for the stop signals: text"). Call once, before waiting.
Error InstallStopSignals();

// Whether SIGINT or SIGTERM has arrived since InstallStopSignals. A plain load: cheap enough to
// ask after every line.
bool StopRequested();

// A descriptor that becomes readable (and stays so) when a stop is requested; -1 before
// InstallStopSignals.
int StopSignalFd();

}  // namespace platform

#endif  // PLATFORM_WATCH_STOP_SIGNALS_H_

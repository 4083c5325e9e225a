// The three standard descriptors, made safe to rely on before anything else is opened.
#ifndef PLATFORM_BASE_STD_STREAMS_H_
#define PLATFORM_BASE_STD_STREAMS_H_

#include "platform/base/error.h"

namespace platform {

// What writes to a standard output that was closed at start do: vanish, or fail (with EBADF, as
// a write to a closed descriptor would), so that a command that counts a failed write as lost
// output says so, as it does for a full disk.
enum class ClosedStdout { kDiscards, kFailsWrites };

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// process opens later can become its standard input, output or error: a queue file opened as
// descriptor 1 would otherwise receive the report. A closed descriptor 1 gets /dev/null for
// writing or, as `closed_stdout` asks, for reading only. Call it first in main. Fails only when
// /dev/null cannot be opened ("open /dev/null: text"); the caller should then end the run.
Error OpenClosedStandardStreams(ClosedStdout closed_stdout);

}  // namespace platform

#endif  // PLATFORM_BASE_STD_STREAMS_H_

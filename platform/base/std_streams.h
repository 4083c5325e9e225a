// The three standard descriptors, made safe to rely on before anything else is opened.
#ifndef PLATFORM_BASE_STD_STREAMS_H_
#define PLATFORM_BASE_STD_STREAMS_H_

#include "platform/base/error.h"

namespace platform {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// process opens later can become its standard input, output or error: a queue file opened as
// descriptor 1 would otherwise receive the report. Call it first in main. Fails only when
// /dev/null cannot be opened ("open /dev/null: text"); the caller should then end the run.
Error OpenClosedStandardStreams();

}  // namespace platform

#endif  // PLATFORM_BASE_STD_STREAMS_H_

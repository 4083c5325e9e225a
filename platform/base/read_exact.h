// Reading exactly N bytes from a Reader.
#ifndef PLATFORM_BASE_READ_EXACT_H_
#define PLATFORM_BASE_READ_EXACT_H_

#include <span>

#include "platform/base/file.h"

namespace platform {

// Reads until buf is full. If the source ends first the error is errEOF when no byte arrived and
// errUnexpectedEOF when some did; a read error ends it with that error. n is the number of bytes
// that did arrive, in every case.
ReadResult ReadExact(Reader& reader, std::span<char> buf);

}  // namespace platform

#endif  // PLATFORM_BASE_READ_EXACT_H_

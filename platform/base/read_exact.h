// Reading exactly N bytes from a Reader.
#ifndef PLATFORM_BASE_READ_EXACT_H_
#define PLATFORM_BASE_READ_EXACT_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/file.h"

namespace platform {

// Reads until buf is full. If the source ends first the error is errEOF when no byte arrived and
// errUnexpectedEOF when some did; a read error ends it with that error. n is the number of bytes
// that did arrive, in every case.
ReadResult ReadExact(Reader& reader, std::span<char> buf);

// Whether `file` holds `bytes` (at most 64 of them) at offset `at`, which tells a file written
// anew from the one read. The file is put back at `position` afterwards; one that cannot be put
// back reads on from wherever it is.
bool HoldsBytesAt(File& file, int64_t at, std::string_view bytes, int64_t position);

}  // namespace platform

#endif  // PLATFORM_BASE_READ_EXACT_H_

// Where a routine that lays out written text puts it: a counter of its bytes or a cursor that
// stores them. One routine templated on the sink both measures a piece of text and writes it, so
// the size counted and the bytes written cannot part.
#ifndef PLATFORM_JSON_SINKS_H_
#define PLATFORM_JSON_SINKS_H_

#include <cstddef>
#include <cstring>

namespace platform::json {

struct CountingSink {
  size_t size = 0;
  void Append(const char*, size_t n) { size += n; }
  void Append(char) { ++size; }
};

struct WritingSink {
  char* o;
  void Append(const char* bytes, size_t n) {
    std::memcpy(o, bytes, n);
    o += n;
  }
  void Append(char c) { *o++ = c; }
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_SINKS_H_

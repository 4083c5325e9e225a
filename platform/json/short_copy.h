// Copies of a few bytes without a call to memcpy: the pieces of written text (values, keys, runs
// of a rewritten string) are mostly short, and the call and its dispatch on the size cost more
// than the bytes.
#ifndef PLATFORM_JSON_SHORT_COPY_H_
#define PLATFORM_JSON_SHORT_COPY_H_

#include <cstddef>
#include <cstring>

namespace platform::json {

// Copies the n bytes at src to o, reading and storing none outside either piece. Up to 64 bytes
// take two fixed-size copies of the largest power of two up to n, the second ending where the
// piece ends (they overlap when n is not that power twice); longer pieces go to memcpy.
[[gnu::always_inline]] inline void CopyBytes(char* o, const char* src, size_t n) {
  if (n > 64) {
    std::memcpy(o, src, n);
  } else if (n >= 16) {
    if (n >= 32) {
      std::memcpy(o, src, 32);
      std::memcpy(o + n - 32, src + n - 32, 32);
    } else {
      std::memcpy(o, src, 16);
      std::memcpy(o + n - 16, src + n - 16, 16);
    }
  } else if (n >= 8) {
    std::memcpy(o, src, 8);
    std::memcpy(o + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(o, src, 4);
    std::memcpy(o + n - 4, src + n - 4, 4);
  } else if (n != 0) {
    o[0] = src[0];
    o[n / 2] = src[n / 2];
    o[n - 1] = src[n - 1];
  }
}

}  // namespace platform::json

#endif  // PLATFORM_JSON_SHORT_COPY_H_

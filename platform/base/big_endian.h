// Big-endian integers in byte strings, decoded and encoded byte by byte with shifts, never by
// casting pointers, so alignment and the host's byte order do not matter.
#ifndef PLATFORM_BASE_BIG_ENDIAN_H_
#define PLATFORM_BASE_BIG_ENDIAN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The unsigned value of `bytes` (at most 8 of them), most significant byte first.
inline uint64_t DecodeBigEndian(std::string_view bytes) {
  uint64_t v = 0;
  for (char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

// Appends the low `bytes` bytes of `value` (at most 8), most significant byte first.
inline void AppendBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace platform

#endif  // PLATFORM_BASE_BIG_ENDIAN_H_

#include "spq/cmd/spq-dump/frame_line.h"

#include <bit>
#include <cstring>

namespace spq_dump {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kEightDigits = 100'000'000;

// The 8 decimal digits of v < 10^8 (leading zeros included) as one word whose lowest byte is the
// first digit: halves of 4 digits in 32-bit lanes, split into 2 digits in 16-bit lanes, then into
// bytes, each split a multiply and shift that divides every lane at once (exact for the lanes'
// ranges: v / 100 as v * 10486 >> 20 below 10^4, v / 10 as v * 103 >> 10 below 100).
uint64_t EightDigits(uint32_t v) {
  const uint64_t fours = v / 10000 | uint64_t{v % 10000} << 32;
  const uint64_t hundreds = (fours * 10486 >> 20) & 0x0000007F0000007Full;
  const uint64_t twos = hundreds | (fours - hundreds * 100) << 16;
  const uint64_t tens = (twos * 103 >> 10) & 0x000F000F000F000Full;
  return tens | (twos - tens * 10) << 8;
}

char* StoreWord(char* o, uint64_t digits, size_t count) {
  uint64_t text = digits + kOnes * '0';
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
  std::memcpy(o, &text, sizeof text);
  return o + count;
}

// v < 10^8 without leading zeros: the word's low bytes that are 0 are shifted out (all but the
// last when v is 0).
char* WriteUpToEight(char* o, uint32_t v) {
  const uint64_t digits = EightDigits(v);
  const auto zeros = static_cast<size_t>(std::countr_zero(digits | uint64_t{1} << 56)) / 8;
  return StoreWord(o, digits >> 8 * zeros, 8 - zeros);
}

// v < 10^4 without leading zeros, as WriteUpToEight does it with a 4-byte word: lengths mostly.
char* WriteUpToFour(char* o, uint32_t v) {
  const uint32_t hundreds = v * 10486 >> 20;
  const uint32_t twos = hundreds | (v - hundreds * 100) << 16;
  const uint32_t tens = (twos * 103 >> 10) & 0x000F000Fu;
  const uint32_t digits = tens | (twos - tens * 10) << 8;
  const auto zeros = static_cast<size_t>(std::countr_zero(digits | uint32_t{1} << 24)) / 8;
  uint32_t text = (digits >> 8 * zeros) + 0x30303030u;
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap32(text);
  std::memcpy(o, &text, sizeof text);
  return o + 4 - zeros;
}

// Offsets past 10^8 are rare enough to take the divisions by 10^8 out of line.
[[gnu::noinline]] char* WriteLong(char* o, uint64_t v) {
  const auto low = static_cast<uint32_t>(v % kEightDigits);
  v /= kEightDigits;
  if (v < kEightDigits) {
    o = WriteUpToEight(o, static_cast<uint32_t>(v));
  } else {
    o = WriteUpToEight(o, static_cast<uint32_t>(v / kEightDigits));
    o = StoreWord(o, EightDigits(static_cast<uint32_t>(v % kEightDigits)), 8);
  }
  return StoreWord(o, EightDigits(low), 8);
}

// Inlined in the frame line, whose two numbers it writes.
[[gnu::always_inline]] inline char* WriteSigned(char* o, int64_t value) {
  if (value >= 0 && value < static_cast<int64_t>(kEightDigits)) {
    if (value < 10000) return WriteUpToFour(o, static_cast<uint32_t>(value));
    return WriteUpToEight(o, static_cast<uint32_t>(value));
  }
  if (value >= 0) return WriteLong(o, static_cast<uint64_t>(value));
  *o++ = '-';
  const uint64_t magnitude = 0 - static_cast<uint64_t>(value);
  if (magnitude < kEightDigits) return WriteUpToEight(o, static_cast<uint32_t>(magnitude));
  return WriteLong(o, magnitude);
}

}  // namespace

char* WriteDecimal(char* o, int64_t value) { return WriteSigned(o, value); }

FrameLine::FrameLine() {
  constexpr std::string_view kStart = "#0 offset=";
  std::memcpy(text_.data(), kStart.data(), kStart.size());
  number_end_ = 2;
}

void FrameLine::CountUp() {
  char* const first = text_.data() + 1;
  char* d = text_.data() + number_end_ - 1;
  while (*d == '9') {
    *d = '0';
    if (d == first) {
      // All 9s: one more digit, a 1 before the zeros, and " offset=" moves along.
      std::memmove(first + 1, first, number_end_ + 8 - 1);
      *first = '1';
      ++number_end_;
      return;
    }
    --d;
  }
  ++*d;
}

std::string_view FrameLine::Next(int64_t offset, int64_t length) {
  CountUp();
  constexpr std::string_view kLength = " length=";
  char* o = WriteSigned(text_.data() + number_end_ + 8, offset);
  std::memcpy(o, kLength.data(), kLength.size());
  o = WriteSigned(o + kLength.size(), length);
  *o++ = '\n';
  return std::string_view(text_.data(), static_cast<size_t>(o - text_.data()));
}

}  // namespace spq_dump

// The scanners of the reader's and writer's inner loops: runs of digits, of string bytes that
// stand for themselves, of those that are also written as they stand, and of decoded string bytes
// that are written as they are. Each judges 8 bytes at a time in a 64-bit word (and the reader's
// string scanners 16 at a time with SSE2 where the machine has it),
// which spares a branch per byte whose outcome the data makes hard to foresee; the last bytes
// before `end` are judged one by one. None reads at or past `end`.
//
// They are defined here, inline, because they run for every string and number: called, they
// would cost a good share of the time.
#ifndef PLATFORM_JSON_SCAN_H_
#define PLATFORM_JSON_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/json/escapes.h"

namespace platform::json {

// Loads 8 bytes with the byte at p as the least significant, whatever the machine's byte order, so
// that carries and borrows run in text order.
inline uint64_t Load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;

// These flag the high bit of each byte of x that is zero, equal to b, or below n (n <= 128). A
// borrow only starts at a byte that truly matches, so a flag may be false only above a true one:
// the lowest flag is always exact.
constexpr uint64_t HasZero(uint64_t x) { return (x - kOnes) & ~x & kHighs; }
constexpr uint64_t HasByte(uint64_t x, unsigned char b) { return HasZero(x ^ (kOnes * b)); }
constexpr uint64_t HasLess(uint64_t x, unsigned char n) { return (x - kOnes * n) & ~x & kHighs; }

// The position of the lowest flagged byte of a nonzero mask.
constexpr size_t FirstFlagged(uint64_t mask) {
  return static_cast<size_t>(std::countr_zero(mask)) / 8;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A string byte that stands for itself and is ASCII: the grammar lets it stand unescaped.
constexpr bool IsPlain(unsigned char b) { return b < 0x80 && !IsGrammarEscaped(b); }
constexpr bool IsPlain(char c) { return IsPlain(static_cast<unsigned char>(c)); }
// A string byte that is also written as it stands (see escapes.h).
constexpr bool IsWritten(unsigned char b) { return b < 0x80 && !IsEscapedAscii(b); }

// Flags the bytes that end a run of string bytes standing for themselves (those not IsPlain):
// controls, '"', '\\' and everything from 0x80.
constexpr uint64_t StringStops(uint64_t x) {
  return (x & kHighs) | HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\');
}
// Flags the markup bytes (IsMarkup): read as themselves, written escaped.
constexpr uint64_t Markup(uint64_t x) {
  return HasByte(x, '<') | HasByte(x, '>') | HasByte(x, '&');
}
// Flags the bytes of decoded text at which an escape may start (kEscapeStarts).
constexpr uint64_t EscapeStarts(uint64_t x) {
  return HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\') | Markup(x) |
         HasByte(x, kSeparatorLead);
}

// Whether a word scanner flags exactly the bytes `stops` names: each byte in each of the 8 places
// among bytes that it does not flag. (Beside a flagged byte a borrow may flag the bytes above it
// too, which the scanners allow for by taking only the lowest flag.)
template <typename Scanner, typename Rule>
constexpr bool WordScannerFollows(Scanner scanner, Rule stops) {
  for (int b = 0; b < 256; ++b) {
    for (int lane = 0; lane < 8; ++lane) {
      const uint64_t x = (kOnes * 'a' & ~(uint64_t{0xFF} << 8 * lane)) |
                         uint64_t{static_cast<unsigned char>(b)} << 8 * lane;
      const uint64_t flags = scanner(x);
      const bool want = stops(static_cast<unsigned char>(b));
      if (want ? flags == 0 || FirstFlagged(flags) != static_cast<size_t>(lane) : flags != 0) {
        return false;
      }
    }
  }
  return true;
}
static_assert(WordScannerFollows(StringStops, [](unsigned char b) { return !IsPlain(b); }));
static_assert(WordScannerFollows([](uint64_t x) { return StringStops(x) | Markup(x); },
                                 [](unsigned char b) { return !IsWritten(b); }));
static_assert(WordScannerFollows(EscapeStarts, [](unsigned char b) { return kEscapeStarts[b]; }));

// The number of decimal digits from p on, at most end - p.
inline size_t DigitRun(const char* p, const char* end) {
  const char* q = p;
  while (end - q >= 8) {
    const uint64_t x = Load8(q);
    // A digit has 3 in its high nibble and at most 9 in its low one, which adding 6 then leaves
    // within the low nibble; neither test carries into the next byte.
    const uint64_t odd = ((x & ~(kOnes * 0x0F)) ^ (kOnes * 0x30)) |
                         (((x & (kOnes * 0x0F)) + kOnes * 0x06) & (kOnes * 0xF0));
    // Flags the bytes of `odd` that are nonzero, exactly, for adding 0x7F to a byte's low seven
    // bits never carries out of it.
    const uint64_t stops = (((odd & ~kHighs) + ~kHighs) | odd) & kHighs;
    if (stops != 0) return static_cast<size_t>(q - p) + FirstFlagged(stops);
    q += 8;
  }
  while (q != end && IsDigit(*q)) ++q;
  return static_cast<size_t>(q - p);
}

// The 16-byte scanners' tricks, byte by byte: what each lane of the SSE2 code computes, so that
// it can be checked against the rule at compile time. Compared as signed, the bytes from 0x80 fall
// below 0x20 along with the controls. Setting bit 1 maps '<' (3C) and '>' (3E) to 3E and no other
// byte there, and setting bit 2 maps '"' (22) and '&' (26) to 26, so two comparisons take four
// bytes.
inline constexpr signed char kLowestPlain = 0x20;
inline constexpr char kAngleBit = 2;
inline constexpr char kAngles = 0x3E;
inline constexpr char kQuoteBit = 4;
inline constexpr char kQuotes = 0x26;
constexpr bool PlainStopsLane(unsigned char b) {
  return static_cast<signed char>(b) < kLowestPlain || b == '"' || b == '\\';
}
constexpr bool WrittenStopsLane(unsigned char b) {
  return static_cast<signed char>(b) < kLowestPlain || b == '\\' || (b | kAngleBit) == kAngles ||
         (b | kQuoteBit) == kQuotes;
}
template <typename Lane, typename Rule>
constexpr bool LaneFollows(Lane lane, Rule stops) {
  for (int b = 0; b < 256; ++b) {
    if (lane(static_cast<unsigned char>(b)) != stops(static_cast<unsigned char>(b))) return false;
  }
  return true;
}
static_assert(LaneFollows(PlainStopsLane, [](unsigned char b) { return !IsPlain(b); }));
static_assert(LaneFollows(WrittenStopsLane, [](unsigned char b) { return !IsWritten(b); }));

#if defined(__SSE2__)
// PlainStopsLane for a 16-byte block, as a bit mask.
[[gnu::always_inline]] inline uint32_t PlainStops(__m128i x) {
  const __m128i stop = _mm_or_si128(
      _mm_cmplt_epi8(x, _mm_set1_epi8(kLowestPlain)),
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
  return static_cast<uint32_t>(_mm_movemask_epi8(stop));
}
// WrittenStopsLane for a 16-byte block, as a bit mask.
[[gnu::always_inline]] inline uint32_t WrittenStops(__m128i x) {
  const __m128i angles =
      _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(kAngleBit)), _mm_set1_epi8(kAngles));
  const __m128i quotes =
      _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(kQuoteBit)), _mm_set1_epi8(kQuotes));
  const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(kLowestPlain)),
                                                 _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
                                    _mm_or_si128(angles, quotes));
  return static_cast<uint32_t>(_mm_movemask_epi8(stop));
}
#endif

// Skips the string bytes from p on that stand for themselves and are ASCII (IsPlain). Returns the
// first other byte, or end.
[[gnu::always_inline]] inline const char* SkipPlain(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const uint32_t stops = PlainStops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (stops != 0) return p + std::countr_zero(stops);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const uint64_t stops = StringStops(Load8(p));
    if (stops != 0) return p + FirstFlagged(stops);
    p += 8;
  }
  while (p != end && IsPlain(*p)) ++p;
  return p;
}

// Skips the string bytes from p on that are written as they are read and are ASCII (IsWritten).
// Returns the first other byte, or end.
[[gnu::always_inline]] inline const char* SkipWritten(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const uint32_t stops = WrittenStops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (stops != 0) return p + std::countr_zero(stops);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const uint64_t x = Load8(p);
    const uint64_t stops = StringStops(x) | Markup(x);
    if (stops != 0) return p + FirstFlagged(stops);
    p += 8;
  }
  while (p != end && IsWritten(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The first byte of decoded text from p at which an escape may start (kEscapeStarts), or end.
inline const char* SkipUnescaped(const char* p, const char* end) {
  while (end - p >= 8) {
    const uint64_t stops = EscapeStarts(Load8(p));
    if (stops != 0) return p + FirstFlagged(stops);
    p += 8;
  }
  while (p != end && !kEscapeStarts[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace platform::json

#endif  // PLATFORM_JSON_SCAN_H_

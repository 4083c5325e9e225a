// The scanners of the reader's and writer's inner loops: runs of digits, of string bytes that
// stand for themselves, and of string bytes that are written as they are. Each judges 8 bytes at a
// time in a 64-bit word (and the string scanner 16 at a time with SSE2 where the machine has it),
// which spares a branch per byte whose outcome the data makes hard to foresee; the last bytes
// before `end` are judged one by one. None reads at or past `end`.
//
// They are defined here, inline, because they run for every string and number: called, they
// would cost a good share of the time.
#ifndef PLATFORM_JSON_SCAN_H_
#define PLATFORM_JSON_SCAN_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
inline uint64_t HasZero(uint64_t x) { return (x - kOnes) & ~x & kHighs; }
inline uint64_t HasByte(uint64_t x, unsigned char b) { return HasZero(x ^ (kOnes * b)); }
inline uint64_t HasLess(uint64_t x, unsigned char n) { return (x - kOnes * n) & ~x & kHighs; }

// The position of the lowest flagged byte of a nonzero mask.
inline size_t FirstFlagged(uint64_t mask) {
  return static_cast<size_t>(std::countr_zero(mask)) / 8;
}

// Flags the bytes that end a run of string bytes standing for themselves: controls, '"', '\\' and
// everything from 0x80.
inline uint64_t StringStops(uint64_t x) {
  return (x & kHighs) | HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\');
}
// Flags the ASCII bytes that are written escaped although they are read as themselves.
inline uint64_t Markup(uint64_t x) { return HasByte(x, '<') | HasByte(x, '>') | HasByte(x, '&'); }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsPlain(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
}
inline bool IsMarkup(char c) { return c == '<' || c == '>' || c == '&'; }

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

// Skips the string bytes from p on that stand for themselves and are ASCII (IsPlain), and sets
// bits in `markup` when some of them are written escaped (IsMarkup). Returns the first other byte,
// or end.
[[gnu::always_inline]] inline const char* SkipPlain(const char* p, const char* end,
                                                    uint64_t& markup) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed, the bytes from 0x80 fall below 0x20 along with the controls.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    const __m128i mark = _mm_or_si128(
        _mm_cmpeq_epi8(x, _mm_set1_epi8('<')),
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('>')), _mm_cmpeq_epi8(x, _mm_set1_epi8('&'))));
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(stop));
    const uint32_t marks = static_cast<uint32_t>(_mm_movemask_epi8(mark));
    if (stops != 0) {
      // Only the bytes before the first stop belong to the run.
      markup |= marks & ((stops & (0 - stops)) - 1);
      return p + std::countr_zero(stops);
    }
    markup |= marks;
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const uint64_t x = Load8(p);
    const uint64_t stops = StringStops(x);
    if (stops != 0) {
      markup |= Markup(x) & ((stops & (0 - stops)) - 1);
      return p + FirstFlagged(stops);
    }
    markup |= Markup(x);
    p += 8;
  }
  for (; p != end && IsPlain(*p); ++p) markup |= IsMarkup(*p);
  return p;
}

// Which bytes a written string cannot carry as they are: 1 for those escaped outright, 2 for the
// lead byte of U+2028 and U+2029.
constexpr std::array<unsigned char, 256> MakeEscapeTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
  t[0xE2] = 2;
  return t;
}
inline constexpr std::array<unsigned char, 256> kEscape = MakeEscapeTable();

// The first byte from p that kEscape marks, or end.
inline const char* SkipUnescaped(const char* p, const char* end) {
  while (end - p >= 8) {
    const uint64_t x = Load8(p);
    const uint64_t stops =
        HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\') | Markup(x) | HasByte(x, 0xE2);
    if (stops != 0) return p + FirstFlagged(stops);
    p += 8;
  }
  while (p != end && !kEscape[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace platform::json

#endif  // PLATFORM_JSON_SCAN_H_

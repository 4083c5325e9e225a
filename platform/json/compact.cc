#include "platform/json/compact.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "platform/json/json.h"
#include "platform/json/layout.h"
#include "platform/json/number_format.h"
#include "platform/json/number_read.h"
#include "platform/json/payload_front.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {
namespace {

// JSON's whitespace: space, tab, line feed and carriage return, nothing else.
inline bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Moves p to the next token, past any whitespace. The caller has cut the text after its last
// closing bracket, which no step before it can pass, and which therefore stops the skip without
// a test for the end. Most texts have no whitespace between their tokens at all, so the common
// case is one comparison.
[[gnu::always_inline]] inline void ToToken(const char*& p) {
  if (static_cast<unsigned char>(*p) > ' ') return;
  while (IsJsonSpace(*p)) ++p;
}

// The index of the lowest set bit of a mask that has one. __builtin_ctz of zero is undefined
// (the instruction's result differs between processors), so every mask given here carries a
// stop bit by construction, and the checked builds make sure of it.
[[gnu::always_inline]] inline uint32_t LowestSetBit(uint32_t mask) {
  JSON_CHECK(mask != 0);
  return static_cast<uint32_t>(__builtin_ctz(mask));
}

// The length of the run of decimal digits at p, which ends before `end`.
[[gnu::always_inline]] inline size_t DigitsAt(const char* p, const char* end) {
  const char* q = p;
#if defined(__SSE2__)
  while (end - q >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // Shifted by 0x50, '0' to '9' become the ten lowest signed bytes, and nothing else does.
    const __m128i digit =
        _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x50)), _mm_set1_epi8(-128 + 10));
    const uint32_t others = ~static_cast<uint32_t>(_mm_movemask_epi8(digit)) & 0xFFFF;
    if (others != 0) return static_cast<size_t>(q - p) + LowestSetBit(others);
    q += 16;
  }
#endif
  while (q != end && *q >= '0' && *q <= '9') ++q;
  return static_cast<size_t>(q - p);
}

// The end of a number that has an exponent or a long integer part, by the writer's own rule; or
// nullptr when it breaks the grammar or its value is infinite.
[[gnu::noinline]] const char* RareNumberEnd(const char* p, const char* end) {
  const NumberParts n = ScanNumber(p, end);
  return n.end != nullptr && NumberIsFinite(p, n) ? n.end : nullptr;
}

// What a pass does with the tokens: copies them to another buffer, only checks them (`o` stays
// null), or moves them down over the whitespace in the text's own buffer, which is safe once the
// text is known to qualify (the copy never overtakes the reading).
enum class Mode { kCopy, kCheck, kInPlace };

#define SPQ_INLINE [[gnu::always_inline]] inline

// One pass over the text: the grammar checked, the tokens copied. The cursors are locals of Run
// that every step takes by reference and is forced inline into, so that they stay in registers:
// as members (or behind a pointer), every byte stored through the output cursor, which may alias
// anything, made the compiler load them again, and the pass ran at half the speed.
template <Mode kMode>
struct Compactor {
  static constexpr bool kWrite = kMode != Mode::kCheck;

  SPQ_INLINE static void Put(char*& o, char c) {
    if constexpr (kWrite) *o++ = c;
  }
  // Copies the n bytes at `from`, which lie before `end`. Tokens are short, and a call to memcpy
  // for each cost more than the rest of their handling: one of up to 16 or 32 bytes with as many
  // to read goes as one or two blocks (the output has the slack for it, since it never gets ahead
  // of the reading).
  SPQ_INLINE static void Copy(char*& o, const char* from, size_t n, const char* end) {
    if constexpr (kMode == Mode::kCopy) {
#if defined(__SSE2__)
      if (n <= 16 && end - from >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
      } else if (n <= 32 && end - from >= 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)));
      } else {
        std::memcpy(o, from, n);
      }
#else
      (void)end;
      std::memcpy(o, from, n);
#endif
    }
    if constexpr (kMode == Mode::kInPlace) std::memmove(o, from, n);
    if constexpr (kWrite) o += n;
  }

  // The code unit of the escape "\\uXXXX" at p, or -1 when there is none there.
  static int CodeUnitAt(const char* p, const char* end) {
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return -1;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
      const int digit = HexDigitValue(p[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }
  static bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit < 0xDC00; }
  static bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit < 0xE000; }

  SPQ_INLINE static bool Escape(const char*& p, const char* end, char*& o) {
    if (end - p < 2) return false;
    switch (p[1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        Copy(o, p, 2, end);
        p += 2;
        return true;
      case 'u': {
        // A surrogate escape stands for a character only as a high one followed by a low one;
        // alone, either is text that common consumers refuse.
        const int unit = CodeUnitAt(p, end);
        if (unit < 0 || IsLowSurrogate(unit)) return false;
        if (!IsHighSurrogate(unit)) {
          Copy(o, p, 6, end);
          p += 6;
          return true;
        }
        if (!IsLowSurrogate(CodeUnitAt(p + 6, end))) return false;
        Copy(o, p, 12, end);
        p += 12;
        return true;
      }
      default:
        return false;
    }
  }

  // A string, from its opening quote. Runs of plain ASCII go sixteen bytes at a time: they are
  // nearly all of a typical payload. In place, a block is stored only where it cannot land on
  // bytes after the one being read.
  SPQ_INLINE static bool String(const char*& p, const char* end, char*& o) {
    Put(o, '"');
    ++p;
    for (;;) {
#if defined(__SSE2__)
      while (end - p >= 16 && (kMode != Mode::kInPlace || o == p || p - o >= 16)) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (kWrite) _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
        // Compared as signed, the bytes from 0x80 fall below 0x20 along with the controls.
        const __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
        const __m128i stop =
            _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                         _mm_or_si128(quote, _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
        const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(stop));
        if (stops == 0) {
          p += 16;
          if constexpr (kWrite) o += 16;
          continue;
        }
        // Most strings simply end at the first stop, which the block has already stored.
        const size_t plain = LowestSetBit(stops);
        if ((static_cast<uint32_t>(_mm_movemask_epi8(quote)) >> plain) & 1) {
          p += plain + 1;
          if constexpr (kWrite) o += plain + 1;
          return true;
        }
        p += plain;
        if constexpr (kWrite) o += plain;
        break;
      }
#endif
      if (p == end) return false;
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        Put(o, '"');
        ++p;
        return true;
      }
      if (c == '\\') {
        if (!Escape(p, end, o)) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2 &&
                 (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
        // A two-byte character (Latin, Greek, Cyrillic...): well formed whenever its lead byte is
        // C2 to DF and a continuation byte follows, as Utf8SequenceLength rules.
        Copy(o, p, 2, end);
        p += 2;
      } else if (c >= 0x80) {
        const size_t n = Utf8SequenceLength(std::string_view(p, static_cast<size_t>(end - p)));
        if (n == 0) return false;
        Copy(o, p, n, end);
        p += n;
      } else {
        Put(o, static_cast<char>(c));
        ++p;
      }
    }
  }

  // A number. The common ones, integers and decimals without an exponent of at most 308 integer
  // digits, are finite whatever their digits, and are read here; only the rest go through the
  // writer's own rule.
  SPQ_INLINE static bool Number(const char*& p, const char* end, char*& o) {
#if defined(__SSE2__)
    if (end - p >= 32 && (kMode != Mode::kInPlace || o == p || p - o >= 32)) {
      if (const char* q = BlockNumberEnd(p, o)) {
        if constexpr (kWrite) o += q - p;
        p = q;
        return true;
      }
    }
#endif
    const char* q = p + (*p == '-');
    if (q == end) return false;
    size_t whole = 1;
    if (*q != '0') {
      whole = DigitsAt(q, end);
      if (whole == 0) return false;
    }
    q += whole;
    if (q != end && *q == '.') {
      ++q;
      const size_t fraction = DigitsAt(q, end);
      if (fraction == 0) return false;
      q += fraction;
    }
    if ((q != end && (*q | 0x20) == 'e') || whole > 308) {
      q = RareNumberEnd(p, end);
      if (q == nullptr) return false;
    }
    Copy(o, p, static_cast<size_t>(q - p), end);
    p = q;
    return true;
  }

#if defined(__SSE2__)
  // The end of the number at p, when it is a common one (no exponent, fewer than 30 digits and
  // point) that lies in the 32 bytes from p, which are stored at o; else nullptr, and the bytes
  // are left to the general path. Its form is read from masks of those bytes: whether it has a
  // sign, a leading zero, a point, were each a branch that the mix of integers and decimals in a
  // text made hard to foresee.
  SPQ_INLINE static const char* BlockNumberEnd(const char* p, char* o) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    if constexpr (kWrite) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), high);
    }
    const uint32_t digits = Mask32(DigitBytes(low), DigitBytes(high));
    const uint32_t points =
        Mask32(_mm_cmpeq_epi8(low, _mm_set1_epi8('.')), _mm_cmpeq_epi8(high, _mm_set1_epi8('.')));
    const auto heads =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_set1_epi8('-'))) |
                              (_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_set1_epi8('0'))) << 16));
    const uint32_t sign = heads & 1;
    // From the first digit on: the bytes that are not digits, a stop after a leading zero (the
    // integer part is that zero alone), and one at the end of the window. The point after the
    // integer part is no stop for the number's length; the window's end always is, even where
    // that point lies on it (29 digits, then a point), or a window of digits would leave no bit.
    const uint32_t zero = (heads >> (16 + sign)) & 1;
    const uint32_t window_end = uint32_t{1} << 29;
    uint32_t stops = (~digits >> sign) | (zero << 1);
    const uint32_t whole = LowestSetBit(stops | window_end);
    const uint32_t point = (points >> sign >> whole) & 1;
    stops &= ~(point << whole);
    const uint32_t length = LowestSetBit(stops | window_end);
    const char* const q = p + sign + length;
    // Left to the general path, which finds each fault: no digit, a point without digits after
    // it; and the rare forms, with an exponent or too long for the window.
    if (whole == 0 || length >= 29 || (point != 0 && length == whole + 1) || (*q | 0x20) == 'e') {
      return nullptr;
    }
    return q;
  }

  SPQ_INLINE static __m128i DigitBytes(__m128i x) {
    // Shifted by 0x50, '0' to '9' become the ten lowest signed bytes, and nothing else does.
    return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x50)), _mm_set1_epi8(-128 + 10));
  }
  SPQ_INLINE static uint32_t Mask32(__m128i low, __m128i high) {
    return static_cast<uint32_t>(_mm_movemask_epi8(low)) |
           (static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16);
  }
#endif

  SPQ_INLINE static bool Literal(const char*& p, const char* end, char*& o, std::string_view word) {
    if (static_cast<size_t>(end - p) < word.size() ||
        std::memcmp(p, word.data(), word.size()) != 0) {
      return false;
    }
    Copy(o, p, word.size(), end);
    p += word.size();
    return true;
  }

  // A value other than an array or object.
  SPQ_INLINE static bool Scalar(const char*& p, const char* end, char*& o) {
    switch (*p) {
      case '"':
        return String(p, end, o);
      case 't':
        return Literal(p, end, o, "true");
      case 'f':
        return Literal(p, end, o, "false");
      case 'n':
        return Literal(p, end, o, "null");
      default:
        return (*p == '-' || (*p >= '0' && *p <= '9')) && Number(p, end, o);
    }
  }

  // The grammar as a flow of labels rather than a loop over states: each kind of step has its own
  // branches then, which the processor predicts far better than one jump on the state.
  static char* Run(const char* p, const char* end, char* o) {
    p = SkipPayloadFront(p, end);
    if (p == end || (*p != '{' && *p != '[')) return nullptr;
    // A text that qualifies ends with its top-level closing bracket, and whitespace after it. With
    // that whitespace cut off, the bracket is the last byte: every step but the close of a
    // container stops before it, so only that step needs to test for the end.
    while (IsJsonSpace(end[-1])) --end;
    if (end[-1] != '}' && end[-1] != ']') return nullptr;
    // One bit per open container, set for an object. Each bit is written when its container
    // opens, before it is read, so the array is left uninitialised: clearing it cost more than a
    // small payload's whole pass.
    uint64_t open_objects[kCompactMaxDepth / 64 + 1];
    size_t depth = 0;
    // What closes the innermost open container, '}' or ']': kept at hand, it also says after a
    // comma whether a key or a value follows.
    char closer = 0;
  value:
    if (*p == '{' || *p == '[') {
      if (depth == kCompactMaxDepth) return nullptr;
      const uint64_t bit = uint64_t{1} << (depth % 64);
      // '}' and ']' each follow their opening bracket by two.
      closer = static_cast<char>(*p + 2);
      if (closer == '}') {
        open_objects[depth / 64] |= bit;
      } else {
        open_objects[depth / 64] &= ~bit;
      }
      ++depth;
      Put(o, *p++);
      ToToken(p);
      if (*p == closer) goto close;
      if (closer == '}') goto key;
      goto value;
    }
    if (!Scalar(p, end, o)) return nullptr;
  after_value:
    ToToken(p);
    if (*p == ',') {
      Put(o, ',');
      ++p;
      ToToken(p);
      if (closer == '}') goto key;
      goto value;
    }
    if (*p != closer) return nullptr;
  close:
    Put(o, *p++);
    if (--depth != 0) {
      if (p == end) return nullptr;
      closer = (open_objects[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1 ? '}' : ']';
      goto after_value;
    }
    // After the top-level value only whitespace may follow.
    if (p != end) return nullptr;
    if constexpr (kWrite) return o;
    return const_cast<char*>(end);
  key:
    if (*p != '"' || !String(p, end, o)) return nullptr;
    ToToken(p);
    if (*p != ':') return nullptr;
    Put(o, ':');
    ++p;
    ToToken(p);
    goto value;
  }
};

#undef SPQ_INLINE

}  // namespace

char* CompactJson(std::string_view payload, char* out) {
  return Compactor<Mode::kCopy>::Run(payload.data(), payload.data() + payload.size(), out);
}

bool QualifiesAsCompactJson(std::string_view payload) {
  return Compactor<Mode::kCheck>::Run(payload.data(), payload.data() + payload.size(), nullptr) !=
         nullptr;
}

std::optional<size_t> CompactJsonInPlace(std::span<char> payload) {
  if (!QualifiesAsCompactJson(std::string_view(payload.data(), payload.size()))) {
    return std::nullopt;
  }
  char* const end = Compactor<Mode::kInPlace>::Run(payload.data(), payload.data() + payload.size(),
                                                   payload.data());
  return static_cast<size_t>(end - payload.data());
}

}  // namespace platform::json

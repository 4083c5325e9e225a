#include "platform/json/compact.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "platform/json/json.h"
#include "platform/json/number_format.h"
#include "platform/json/number_read.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {
namespace {

// JSON's whitespace: space, tab, line feed and carriage return, nothing else.
inline bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline const char* SkipSpace(const char* p, const char* end) {
  while (p != end && IsJsonSpace(*p)) ++p;
  return p;
}

// The front that the indenting writer's caller drops: byte-order marks (whole, three bytes) and
// whitespace, in any order.
const char* SkipFront(const char* p, const char* end) {
  for (;;) {
    if (p != end && IsJsonSpace(*p)) {
      ++p;
    } else if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      p += 3;
    } else {
      return p;
    }
  }
}

// A number is sure to be finite when its integer part, with the exponent added, has at most 308
// digits (below 10^308, short of the largest double). Only the rest go to the writer's own rule,
// which is the one that decides.
bool NumberIsFinite(const char* start, const NumberParts& n) {
  if (static_cast<int64_t>(n.whole_digits) + n.exponent <= 308) return true;
  char written[kNumberRoom];
  const NumberForm form = FormatNumber(start, n, written);
  return form.end != nullptr || form.verbatim;
}

// What a pass does with the tokens: copies them to another buffer, only checks them (`o` stays
// null), or moves them down over the whitespace in the text's own buffer, which is safe once the
// text is known to qualify (the copy never overtakes the reading).
enum class Mode { kCopy, kCheck, kInPlace };

// One pass over the text: the grammar checked, the tokens copied.
template <Mode kMode>
class Compactor {
 public:
  Compactor(const char* p, const char* end, char* out) : p_(p), end_(end), o_(out) {}

  char* Run();

 private:
  enum class Next { kValue, kKey, kAfterValue };

  static constexpr bool kWrite = kMode != Mode::kCheck;

  void Put(char c) {
    if constexpr (kWrite) *o_++ = c;
  }
  void Copy(const char* from, size_t n) {
    if constexpr (kMode == Mode::kCopy) std::memcpy(o_, from, n);
    if constexpr (kMode == Mode::kInPlace) std::memmove(o_, from, n);
    if constexpr (kWrite) o_ += n;
  }
  // Whether a block of 16 bytes may be stored at o_ before the bytes at p_ are all read: in place,
  // only where it cannot land on bytes after the block being read.
  bool MayStoreBlock() const {
    if constexpr (kMode == Mode::kInPlace) return o_ == p_ || p_ - o_ >= 16;
    return kWrite;
  }

  bool Open(char bracket);
  // Writes the closing bracket at p_ and says whether it closed the top-level value.
  bool Close() {
    Put(*p_++);
    return --depth_ == 0;
  }
  // After the top-level value only whitespace may follow.
  char* Finish() {
    if (SkipSpace(p_, end_) != end_) return nullptr;
    if constexpr (kWrite) return o_;
    return const_cast<char*>(end_);
  }
  bool String();
  bool Escape();
  bool Number();
  bool Literal(std::string_view word);
  bool Value();
  bool IsObject() const { return (open_objects_[(depth_ - 1) / 64] >> ((depth_ - 1) % 64)) & 1; }

  const char* p_;
  const char* const end_;
  char* o_;
  size_t depth_ = 0;
  // One bit per open container, set for an object. Each bit is written when its container opens,
  // before it is read, so the array is left uninitialised: clearing it cost more than a small
  // payload's whole pass.
  uint64_t open_objects_[kMaxDepth / 64 + 1];
};

template <Mode kMode>
bool Compactor<kMode>::Open(char bracket) {
  if (depth_ == kMaxDepth) return false;
  const uint64_t bit = uint64_t{1} << (depth_ % 64);
  if (bracket == '{') {
    open_objects_[depth_ / 64] |= bit;
  } else {
    open_objects_[depth_ / 64] &= ~bit;
  }
  ++depth_;
  Put(bracket);
  ++p_;
  return true;
}

template <Mode kMode>
bool Compactor<kMode>::Escape() {
  if (end_ - p_ < 2) return false;
  switch (p_[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      Copy(p_, 2);
      p_ += 2;
      return true;
    case 'u':
      if (end_ - p_ < 6) return false;
      for (int i = 2; i < 6; ++i) {
        if (HexDigitValue(p_[i]) < 0) return false;
      }
      Copy(p_, 6);
      p_ += 6;
      return true;
    default:
      return false;
  }
}

// A string, from its opening quote. Runs of plain ASCII go sixteen bytes at a time: they are
// nearly all of a typical payload.
template <Mode kMode>
bool Compactor<kMode>::String() {
  Put('"');
  ++p_;
  for (;;) {
#if defined(__SSE2__)
    while (end_ - p_ >= 16 && (kMode != Mode::kInPlace || MayStoreBlock())) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      if constexpr (kWrite) _mm_storeu_si128(reinterpret_cast<__m128i*>(o_), x);
      // Compared as signed, the bytes from 0x80 fall below 0x20 along with the controls.
      const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                                        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                                     _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
      const auto stops = static_cast<uint32_t>(_mm_movemask_epi8(stop));
      const size_t plain = stops == 0 ? 16 : static_cast<size_t>(__builtin_ctz(stops));
      p_ += plain;
      if constexpr (kWrite) o_ += plain;
      if (stops != 0) break;
    }
#endif
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      Put('"');
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!Escape()) return false;
    } else if (c < 0x20) {
      return false;
    } else if (c >= 0x80) {
      const size_t n = Utf8SequenceLength(std::string_view(p_, static_cast<size_t>(end_ - p_)));
      if (n == 0) return false;
      Copy(p_, n);
      p_ += n;
    } else {
      Put(static_cast<char>(c));
      ++p_;
    }
  }
}

template <Mode kMode>
bool Compactor<kMode>::Number() {
  const NumberParts n = ScanNumber(p_, end_);
  if (n.end == nullptr || !NumberIsFinite(p_, n)) return false;
  Copy(p_, static_cast<size_t>(n.end - p_));
  p_ = n.end;
  return true;
}

template <Mode kMode>
bool Compactor<kMode>::Literal(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) < word.size() ||
      std::memcmp(p_, word.data(), word.size()) != 0) {
    return false;
  }
  Copy(p_, word.size());
  p_ += word.size();
  return true;
}

// A scalar value (strings, numbers, literals); containers are opened by Run.
template <Mode kMode>
bool Compactor<kMode>::Value() {
  switch (*p_) {
    case '"':
      return String();
    case 't':
      return Literal("true");
    case 'f':
      return Literal("false");
    case 'n':
      return Literal("null");
    default:
      return (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) && Number();
  }
}

template <Mode kMode>
char* Compactor<kMode>::Run() {
  p_ = SkipFront(p_, end_);
  if (p_ == end_ || (*p_ != '{' && *p_ != '[')) return nullptr;
  Next next = Next::kValue;
  for (;;) {
    p_ = SkipSpace(p_, end_);
    if (p_ == end_) return nullptr;
    switch (next) {
      case Next::kValue:
        if (*p_ == '{' || *p_ == '[') {
          const char bracket = *p_;
          if (!Open(bracket)) return nullptr;
          p_ = SkipSpace(p_, end_);
          if (p_ != end_ && *p_ == (bracket == '{' ? '}' : ']')) {
            if (Close()) return Finish();
            next = Next::kAfterValue;
          } else {
            next = bracket == '{' ? Next::kKey : Next::kValue;
          }
          continue;
        }
        if (!Value()) return nullptr;
        next = Next::kAfterValue;
        continue;
      case Next::kKey:
        if (*p_ != '"' || !String()) return nullptr;
        p_ = SkipSpace(p_, end_);
        if (p_ == end_ || *p_ != ':') return nullptr;
        Put(':');
        ++p_;
        next = Next::kValue;
        continue;
      case Next::kAfterValue:
        if (*p_ == ',') {
          Put(',');
          ++p_;
          next = IsObject() ? Next::kKey : Next::kValue;
          continue;
        }
        if (*p_ != (IsObject() ? '}' : ']')) return nullptr;
        if (Close()) return Finish();
        continue;
    }
  }
}

}  // namespace

char* CompactJson(std::string_view payload, char* out) {
  return Compactor<Mode::kCopy>(payload.data(), payload.data() + payload.size(), out).Run();
}

bool QualifiesAsCompactJson(std::string_view payload) {
  return Compactor<Mode::kCheck>(payload.data(), payload.data() + payload.size(), nullptr).Run() !=
         nullptr;
}

std::optional<size_t> CompactJsonInPlace(std::span<char> payload) {
  if (!QualifiesAsCompactJson(std::string_view(payload.data(), payload.size()))) {
    return std::nullopt;
  }
  char* const end =
      Compactor<Mode::kInPlace>(payload.data(), payload.data() + payload.size(), payload.data())
          .Run();
  return static_cast<size_t>(end - payload.data());
}

}  // namespace platform::json

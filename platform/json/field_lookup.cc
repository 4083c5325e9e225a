#include "platform/json/field_lookup.h"

#include <cstring>

#include "platform/json/compact.h"
#include "platform/json/number_read.h"
#include "platform/json/payload_front.h"
#include "platform/json/string_decode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {
namespace {

#define SPQ_INLINE [[gnu::always_inline]] inline

SPQ_INLINE bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

SPQ_INLINE const char* SkipSpace(const char* p, const char* end) {
  while (p != end && IsJsonSpace(*p)) ++p;
  return p;
}

// The closing quote of a string whose text starts at p, just after its opening quote, or end.
// Only quotes and backslashes stop it: what lies between is checked, if at all, by IsJsonPayload.
SPQ_INLINE const char* StringClose(const char* p, const char* end) {
  for (;;) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')))));
      if (stops != 0) {
        p += __builtin_ctz(stops);
        break;
      }
      p += 16;
    }
#endif
    while (p != end && *p != '"' && *p != '\\') ++p;
    if (p == end || *p == '"') return p;
    // An escape: its second byte may be a quote.
    p += end - p >= 2 ? 2 : 1;
  }
}

// The first quote or bracket from p on, or end.
SPQ_INLINE const char* NextStructural(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Setting bit 5 maps '[' to '{' and ']' to '}', and no other byte to either.
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                      _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                                   _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))));
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(stop));
    if (stops != 0) return p + __builtin_ctz(stops);
    p += 16;
  }
#endif
  while (p != end && *p != '"' && (*p | 0x20) != '{' && (*p | 0x20) != '}') ++p;
  return p;
}

// The end of the array or object that opens at p, counting brackets outside strings; nullptr
// when the text ends first.
const char* SkipContainer(const char* p, const char* end) {
  size_t depth = 0;
  for (;;) {
    p = NextStructural(p, end);
    if (p == end) return nullptr;
    if (*p == '"') {
      p = StringClose(p + 1, end);
      if (p == end) return nullptr;
      ++p;
      continue;
    }
    if ((*p | 0x20) == '{') {
      ++depth;
    } else if (--depth == 0) {
      return p + 1;
    }
    ++p;
  }
}

// The end of a number or literal: the next delimiter, which in JSON follows every one.
SPQ_INLINE const char* ScalarEnd(const char* p, const char* end) {
  while (p != end && *p != ',' && *p != '}' && *p != ']' && !IsJsonSpace(*p)) ++p;
  return p;
}

Kind KindAt(char c) {
  switch (c) {
    case '"':
      return Kind::kString;
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case 't':
      return Kind::kTrue;
    case 'f':
      return Kind::kFalse;
    case 'n':
      return Kind::kNull;
    default:
      return Kind::kNumber;
  }
}

// The end of the value at p (not at end), or nullptr.
const char* SkipValue(const char* p, const char* end) {
  if (*p == '"') {
    p = StringClose(p + 1, end);
    return p == end ? nullptr : p + 1;
  }
  if (*p == '{' || *p == '[') return SkipContainer(p, end);
  const char* q = ScalarEnd(p, end);
  return q == p ? nullptr : q;
}

// One walk of a text along a path. Each step is a nesting level of the walk; the values off the
// path are skipped. The walk follows every member whose key is the step's name, so that the
// last of them is the one whose finding stands.
class Walk {
 public:
  Walk(const char* end, const FieldPath& path, std::string& scratch)
      : end_(end), steps_(path.steps.data()), step_count_(path.steps.size()), scratch_(scratch) {}

  // Reads the value at p under steps [step, count): returns its end, or nullptr when the text
  // breaks off. Sets `found` when the steps run out here; a member that repeats a key resets it.
  const char* Value(const char* p, size_t step) {
    if (p == end_) return nullptr;
    if (step == step_count_) {
      const char* value_end = SkipValue(p, end_);
      if (value_end != nullptr)
        found = {true, KindAt(*p), std::string_view(p, static_cast<size_t>(value_end - p))};
      return value_end;
    }
    if (*p == '{') return Object(p, step);
    if (*p == '[' && steps_[step].index) return Array(p, step);
    return SkipValue(p, end_);
  }

  LocatedField found;

 private:
  const char* Object(const char* p, size_t step) {
    p = SkipSpace(p + 1, end_);
    if (p != end_ && *p == '}') return p + 1;
    for (;;) {
      if (p == end_ || *p != '"') return nullptr;
      const char* const key = p + 1;
      p = StringClose(key, end_);
      if (p == end_) return nullptr;
      const bool wanted = KeyIs(key, p, steps_[step].name);
      p = SkipSpace(p + 1, end_);
      if (p == end_ || *p != ':') return nullptr;
      p = SkipSpace(p + 1, end_);
      if (wanted) {
        found = {};
        p = Value(p, step + 1);
      } else {
        p = p == end_ ? nullptr : SkipValue(p, end_);
      }
      if (p == nullptr) return nullptr;
      p = SkipSpace(p, end_);
      if (p == end_) return nullptr;
      if (*p == '}') return p + 1;
      if (*p != ',') return nullptr;
      p = SkipSpace(p + 1, end_);
    }
  }

  const char* Array(const char* p, size_t step) {
    const uint64_t wanted = *steps_[step].index;
    p = SkipSpace(p + 1, end_);
    if (p != end_ && *p == ']') return p + 1;
    for (uint64_t i = 0;; ++i) {
      p = i == wanted ? Value(p, step + 1) : p == end_ ? nullptr : SkipValue(p, end_);
      if (p == nullptr) return nullptr;
      p = SkipSpace(p, end_);
      if (p == end_) return nullptr;
      if (*p == ']') return p + 1;
      if (*p != ',') return nullptr;
      p = SkipSpace(p + 1, end_);
    }
  }

  // Whether the key whose text lies in [key, close) decodes to `name`.
  bool KeyIs(const char* key, const char* close, const std::string& name) {
    const auto size = static_cast<size_t>(close - key);
    if (std::memchr(key, '\\', size) == nullptr) {
      return size == name.size() && std::memcmp(key, name.data(), size) == 0;
    }
    scratch_.clear();
    return DecodeString(key, key, close + 1, scratch_) == close + 1 && scratch_ == name;
  }

  const char* const end_;
  const PathStep* const steps_;
  const size_t step_count_;
  std::string& scratch_;
};

#undef SPQ_INLINE

}  // namespace

LocatedField LocateField(std::string_view payload, const FieldPath& path, std::string& scratch) {
  const char* const end = payload.data() + payload.size();
  Walk walk(end, path, scratch);
  const char* p = SkipPayloadFront(payload.data(), end);
  if (p == end || (*p != '{' && *p != '[')) return {};
  if (walk.Value(p, 0) == nullptr) return {};
  return walk.found;
}

bool IsJsonPayload(std::string_view payload) { return QualifiesAsCompactJson(payload); }

std::string_view DecodedString(const LocatedField& field, std::string& scratch) {
  const std::string_view inner = field.text.substr(1, field.text.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return inner;
  scratch.clear();
  const char* const start = field.text.data() + 1;
  DecodeString(start, start, field.text.data() + field.text.size(), scratch);
  return scratch;
}

bool FieldEquals(const LocatedField& field, const FieldValue& value, std::string& scratch) {
  if (!field.found || field.kind != value.kind) return false;
  switch (value.kind) {
    case Kind::kString:
      return field.text.size() >= 2 && DecodedString(field, scratch) == value.text;
    case Kind::kNumber: {
      // Most numbers that match are written the same way; the rest are compared by value.
      if (field.text == value.text) return true;
      const NumberParts n = ScanNumber(field.text.data(), field.text.data() + field.text.size());
      if (n.end != field.text.data() + field.text.size()) return false;
      return CompareDecimals(NumberDecimal(field.text), value.number()) == 0;
    }
    case Kind::kTrue:
      return field.text == "true";
    case Kind::kFalse:
      return field.text == "false";
    case Kind::kNull:
      return field.text == "null";
    default:
      return false;
  }
}

bool FieldMatcher::MatchesUnchecked(std::string_view payload) {
  return FieldEquals(LocateField(payload, path_, scratch_), value_, scratch_);
}

}  // namespace platform::json

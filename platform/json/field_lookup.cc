#include "platform/json/field_lookup.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/base/str_cat.h"
#include "platform/json/compact.h"
#include "platform/json/escapes.h"
#include "platform/json/number_read.h"
#include "platform/json/payload_front.h"
#include "platform/json/string_decode.h"
#include "platform/text/byte_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {
namespace {

using platform::ByteNeedle;

#define SPQ_INLINE [[gnu::always_inline]] inline

SPQ_INLINE bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

SPQ_INLINE const char* SkipSpace(const char* p, const char* end) {
  while (p != end && IsJsonSpace(*p)) ++p;
  return p;
}

// The closing quote of a string whose text starts at p, just after its opening quote, or end;
// `escaped` is set when it holds a backslash. Only quotes and backslashes stop it: what lies
// between is checked, if at all, by IsJsonPayload.
SPQ_INLINE const char* StringClose(const char* p, const char* end, bool& escaped) {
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
    escaped = true;
    p += end - p >= 2 ? 2 : 1;
  }
}

// The first quote or bracket from p on, or end.
SPQ_INLINE const char* StringClose(const char* p, const char* end) {
  bool escaped = false;
  return StringClose(p, end, escaped);
}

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

// One step of the walk over a container, from a byte outside strings to the next: past a whole
// string, or past a bracket, which changes the depth. Returns the end of the container when that
// bracket closes it, else nullptr with p moved on (to end when the text ends).
SPQ_INLINE const char* ContainerStep(const char*& p, const char* end, size_t& depth) {
  p = NextStructural(p, end);
  if (p == end) return nullptr;
  if (*p == '"') {
    p = StringClose(p + 1, end);
    if (p != end) ++p;
    return nullptr;
  }
  if ((*p | 0x20) == '{') {
    ++depth;
  } else if (--depth == 0) {
    return p + 1;
  }
  ++p;
  return nullptr;
}

// The end of the array or object that opens at p, counting brackets outside strings; nullptr
// when the text ends first. Blocks of 32 bytes without a backslash are judged from masks: the
// bytes within strings are those after an odd number of quotes (a prefix XOR of the quote bits),
// so only the brackets outside them are looked at one by one. Elsewhere the walk goes from quote
// or bracket to the next, and a string is passed over whole, since an escaped quote ends none.
[[gnu::noinline]] const char* SkipContainer(const char* p, const char* end) {
  size_t depth = 0;
#if defined(__SSE2__)
  // Whether the last block ended inside a string, which is then finished before the next block.
  bool in_string = false;
  while (end - p >= 32) {
    if (in_string) {
      p = StringClose(p, end);
      if (p == end) return nullptr;
      ++p;
      in_string = false;
      continue;
    }
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const auto mask = [&](auto test) {
      return static_cast<uint32_t>(_mm_movemask_epi8(test(lo))) |
             static_cast<uint32_t>(_mm_movemask_epi8(test(hi))) << 16;
    };
    const uint32_t quotes = mask([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('"')); });
    const uint32_t backslashes =
        mask([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')); });
    uint32_t strings = quotes;
    strings ^= strings << 1;
    strings ^= strings << 2;
    strings ^= strings << 4;
    strings ^= strings << 8;
    strings ^= strings << 16;
    if (backslashes != 0) {
      const char* const block_end = p + 32;
      while (p < block_end) {
        if (const char* closed = ContainerStep(p, end, depth)) return closed;
        if (p == end) return nullptr;
      }
      continue;
    }
    // Setting bit 5 maps '[' to '{' and ']' to '}', and no other byte to either.
    const uint32_t opens =
        mask([](__m128i x) {
          return _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('{'));
        }) &
        ~strings;
    const uint32_t closes =
        mask([](__m128i x) {
          return _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('}'));
        }) &
        ~strings;
    for (uint32_t brackets = opens | closes; brackets != 0; brackets &= brackets - 1) {
      const uint32_t bit = brackets & -brackets;
      if ((opens & bit) != 0) {
        ++depth;
      } else if (--depth == 0) {
        return p + std::countr_zero(bit) + 1;
      }
    }
    // The block's last quote opened a string that runs on past it (its quote bit is the
    // prefix XOR's top).
    in_string = (strings >> 31) != 0;
    p += 32;
  }
  if (in_string) {
    p = StringClose(p, end);
    if (p == end) return nullptr;
    ++p;
  }
#endif
  while (p != end) {
    if (const char* closed = ContainerStep(p, end, depth)) return closed;
  }
  return nullptr;
}

// The end of a number or literal: the next delimiter, which in JSON follows every one. Any other
// byte below '!' or from 0x80 stops it too, which only a text that is not JSON holds there.
SPQ_INLINE const char* ScalarEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed, the bytes from 0x80 fall below '!' along with space and the controls;
    // setting bit 5 maps ']' to '}' and no other byte to it.
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8('!')), _mm_cmpeq_epi8(x, _mm_set1_epi8(','))),
        _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('}')));
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(stop));
    if (stops != 0) return p + __builtin_ctz(stops);
    p += 16;
  }
#endif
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
SPQ_INLINE const char* SkipValue(const char* p, const char* end) {
  if (*p == '"') {
    p = StringClose(p + 1, end);
    return p == end ? nullptr : p + 1;
  }
  if (*p == '{' || *p == '[') return SkipContainer(p, end);
  const char* q = ScalarEnd(p, end);
  return q == p ? nullptr : q;
}

// Whether `text` holds an escape that could spell a byte of a name that needs none: \/ for a
// slash, or \u; for names of ASCII bytes only, \u00 and a digit up to 7, which are the only ones
// that stand for an ASCII byte (the other escapes stand for bytes that a raw name cannot hold).
// A text that ends within an escape may spell one.
bool MaySpellNames(std::string_view text, bool ascii_names) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)))) !=
         nullptr) {
    if (++p == end) return false;
    if (*p == '/') return true;
    if (*p == 'u') {
      if (!ascii_names || end - p < 4) return true;
      if (p[1] == '0' && p[2] == '0' && p[3] >= '0' && p[3] <= '7') return true;
    }
    // The escaped byte, which may be a backslash, is no escape's start.
    if (++p == end) return false;
  }
  return false;
}

// Whether `text` holds `needle` or an escape that could spell it (MaySpellNames), in one pass
// for the common text that holds no backslash.
bool MayHoldName(std::string_view text, const ByteNeedle& needle, bool ascii_names) {
  const size_t at = needle.FindInOrByte(text, '\\');
  if (at == std::string_view::npos) return false;
  if (text[at] != '\\') return true;
  text.remove_prefix(at);
  return needle.FindIn(text) != std::string_view::npos || MaySpellNames(text, ascii_names);
}

// One walk of a text along a path. Each step is a nesting level of the walk; the values off the
// path are skipped. The walk follows every member whose key is the step's name, so that the
// last of them is the one whose finding stands.
class Walk {
 public:
  // `stop_needles`, when given, are the path's names, each in quotes: a text in which none of them
  // stands after the field found, and no escape that could spell one, holds no later member that
  // could take the field's place, so the walk ends there.
  Walk(const char* end, const FieldPath& path, std::string& scratch,
       const std::vector<ByteNeedle>* stop_needles)
      : end_(end),
        steps_(path.steps.data()),
        step_count_(path.steps.size()),
        scratch_(scratch),
        stop_needles_(stop_needles) {}

  // Reads the value at p under steps [step, count): returns its end, or nullptr when the text
  // breaks off or the walk stopped early (`stopped`). Sets `found` when the steps run out here; a
  // member that repeats a key resets it.
  const char* Value(const char* p, size_t step) {
    if (p == end_) return nullptr;
    if (step == step_count_) {
      const char* value_end = SkipValue(p, end_);
      if (value_end == nullptr) return nullptr;
      found = {true, KindAt(*p), std::string_view(p, static_cast<size_t>(value_end - p))};
      if (stop_needles_ != nullptr && NothingCanFollow(value_end)) {
        stopped = true;
        return nullptr;
      }
      return value_end;
    }
    if (*p == '{') return Object(p, step);
    if (*p == '[' && steps_[step].index) return Array(p, step);
    return SkipValue(p, end_);
  }

  LocatedField found;
  bool stopped = false;

 private:
  bool NothingCanFollow(const char* from) const {
    const std::string_view rest(from, static_cast<size_t>(end_ - from));
    // Any \u, even one that spells no name byte, lets the walk go on: a rest that holds some
    // is walked in fewer instructions than it is searched for each name.
    if (MaySpellNames(rest, false)) return false;
    for (const ByteNeedle& needle : *stop_needles_) {
      if (needle.FindIn(rest) != std::string_view::npos) return false;
    }
    return true;
  }

  const char* Object(const char* p, size_t step) {
    p = SkipSpace(p + 1, end_);
    if (p != end_ && *p == '}') return p + 1;
    for (;;) {
      if (p == end_ || *p != '"') return nullptr;
      const char* const key = p + 1;
      bool escaped = false;
      p = StringClose(key, end_, escaped);
      if (p == end_) return nullptr;
      const bool wanted = KeyIs(key, p, escaped, steps_[step].name);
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
  SPQ_INLINE bool KeyIs(const char* key, const char* close, bool escaped, const std::string& name) {
    const auto size = static_cast<size_t>(close - key);
    if (!escaped) {
      // The first byte, compared here, turns away most keys of the same length without a call.
      return size == name.size() &&
             (size == 0 || (key[0] == name[0] && std::memcmp(key, name.data(), size) == 0));
    }
    return EscapedKeyIs(key, close, name);
  }

  bool EscapedKeyIs(const char* key, const char* close, const std::string& name) {
    scratch_.clear();
    return DecodeString(key, key, close + 1, scratch_) == close + 1 && scratch_ == name;
  }

  const char* const end_;
  const PathStep* const steps_;
  const size_t step_count_;
  std::string& scratch_;
  const std::vector<ByteNeedle>* const stop_needles_;
};

LocatedField Locate(std::string_view payload, const FieldPath& path, std::string& scratch,
                    const std::vector<ByteNeedle>* stop_needles) {
  const char* const end = payload.data() + payload.size();
  Walk walk(end, path, scratch, stop_needles);
  const char* p = SkipPayloadFront(payload.data(), end);
  if (p == end || (*p != '{' && *p != '[')) return {};
  if (walk.Value(p, 0) == nullptr && !walk.stopped) return {};
  return walk.found;
}

bool IsZero(std::string_view integer) { return integer == "0" || integer == "-0"; }

#undef SPQ_INLINE

}  // namespace

LocatedField LocateField(std::string_view payload, const FieldPath& path, std::string& scratch) {
  return Locate(payload, path, scratch, nullptr);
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
      // Most numbers that match are written the same way; the rest are compared by value. Two
      // integers (JSON writes them without leading zeros) written differently are equal only as
      // zeros of both signs, which spares the common case the decimal comparison.
      if (field.text == value.text) return true;
      if (value.integer && field.text.find_first_of(".eE") == std::string_view::npos) {
        return IsZero(field.text) && IsZero(value.text);
      }
      return IsWholeNumber(field.text) &&
             CompareDecimals(NumberDecimal(field.text), value.number()) == 0;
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

FieldFinder::FieldFinder(FieldPath path) : path_(std::move(path)) {
  bool all_raw = true;
  for (const PathStep& step : path_.steps) {
    // An index step may take an array's element, which has no name to look for.
    if (step.index) continue;
    // A name that holds a byte JSON escapes never stands raw.
    if (std::any_of(step.name.begin(), step.name.end(),
                    [](char c) { return IsGrammarEscaped(static_cast<unsigned char>(c)); })) {
      all_raw = false;
      continue;
    }
    names_.emplace_back(StrCat("\"", step.name, "\""));
    ascii_names_ = ascii_names_ && std::none_of(step.name.begin(), step.name.end(),
                                                [](char c) { return (c & 0x80) != 0; });
    if (!needle_ || names_.back().bytes().size() > needle_->bytes().size()) {
      needle_ = names_.back();
    }
  }
  if (!all_raw) {
    names_.clear();
    needle_.reset();
  }
}

LocatedField FieldFinder::Find(std::string_view payload) {
  if (needle_ && !MayHoldName(payload, *needle_, ascii_names_)) return {};
  return Locate(payload, path_, scratch_, names_.empty() ? nullptr : &names_);
}

bool FieldMatcher::MatchesUnchecked(std::string_view payload) {
  return FieldEquals(finder_.Find(payload), value_, finder_.scratch());
}

}  // namespace platform::json

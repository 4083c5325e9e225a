// Which characters the written form of a string escapes, and how: the one definition that the
// escape table, the writer's and reader's scanners and the line-separator test are all built from
// or checked against (scan.h checks its bit tricks against it at compile time).
//
// The grammar makes a string escape the controls, the quotation mark and the backslash. The
// written form also escapes <, > and & (so that it can stand inside HTML) and U+2028 and U+2029
// (which some script parsers take for line ends); every other character is written as itself.
#ifndef PLATFORM_JSON_ESCAPES_H_
#define PLATFORM_JSON_ESCAPES_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text/hex.h"

namespace platform::json {

// The ASCII characters that no JSON string may hold unescaped.
constexpr bool IsGrammarEscaped(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The ASCII characters a string holds as themselves that the written form escapes all the same.
constexpr bool IsMarkup(unsigned char c) { return c == '<' || c == '>' || c == '&'; }

// The ASCII characters the written form escapes.
constexpr bool IsEscapedAscii(unsigned char c) { return IsGrammarEscaped(c) || IsMarkup(c); }

inline constexpr char32_t kLineSeparator = 0x2028;
inline constexpr char32_t kParagraphSeparator = 0x2029;

// Every character the written form escapes, by its code.
constexpr bool IsEscapedCharacter(char32_t code) {
  if (code < 0x80) return IsEscapedAscii(static_cast<unsigned char>(code));
  return code == kLineSeparator || code == kParagraphSeparator;
}

// U+2028 and U+2029 in UTF-8: E2 80 A8 and E2 80 A9. The lead byte E2 is the only byte from 0x80
// at which an escape can start.
inline constexpr unsigned char kSeparatorLead = 0xE2;

// Whether the bytes from p, of which those before `end` may be read, begin U+2028 or U+2029.
inline bool IsLineSeparator(const char* p, const char* end) {
  return end - p >= 3 && static_cast<unsigned char>(p[0]) == kSeparatorLead && p[1] == '\x80' &&
         (p[2] == '\xA8' || p[2] == '\xA9');
}

// The code of the separator whose three bytes IsLineSeparator accepted at p.
inline char32_t LineSeparatorAt(const char* p) {
  return p[2] == '\xA8' ? kLineSeparator : kParagraphSeparator;
}

// The two-character escape of an ASCII character, or 0 when it has none and is written \u00XX.
constexpr char ShortEscape(unsigned char c) {
  switch (c) {
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

// How a character is written when it is not written as itself.
struct Escape {
  char text[7];
  unsigned char size;  // 0: written as itself
};

// The written form of an escaped character: its short escape, else \u and four lowercase hex
// digits.
constexpr Escape EscapeOf(char32_t code) {
  if (!IsEscapedCharacter(code)) return {};
  if (code < 0x80) {
    if (const char c = ShortEscape(static_cast<unsigned char>(code)); c != 0) {
      return {{'\\', c}, 2};
    }
  }
  return {{'\\', 'u', kHexDigits[code >> 12 & 0xF], kHexDigits[code >> 8 & 0xF],
           kHexDigits[code >> 4 & 0xF], kHexDigits[code & 0xF]},
          6};
}

constexpr std::array<Escape, 128> MakeAsciiEscapes() {
  std::array<Escape, 128> t{};
  for (char32_t c = 0; c < 128; ++c) t[c] = EscapeOf(c);
  return t;
}
// The written form of each ASCII character that is escaped.
inline constexpr std::array<Escape, 128> kAsciiEscapes = MakeAsciiEscapes();

inline constexpr Escape kSeparatorEscapes[2] = {EscapeOf(kLineSeparator),
                                                EscapeOf(kParagraphSeparator)};

// The written form of the separator at p (see IsLineSeparator).
inline const Escape& SeparatorEscapeAt(const char* p) {
  return kSeparatorEscapes[LineSeparatorAt(p) - kLineSeparator];
}

constexpr std::array<bool, 256> MakeEscapeStarts() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c < 0x80 ? IsEscapedAscii(static_cast<unsigned char>(c)) : c == kSeparatorLead;
  }
  return t;
}
// The bytes of decoded, well-formed UTF-8 at which the written form may depart from the bytes:
// the escaped ASCII characters, and the lead byte of the separators.
inline constexpr std::array<bool, 256> kEscapeStarts = MakeEscapeStarts();

static_assert(EscapeOf('<').size == 6 && EscapeOf('<').text[4] == '3' &&
              EscapeOf('<').text[5] == 'c');
static_assert(EscapeOf(0x2028).text[2] == '2' && EscapeOf(0x2029).text[5] == '9');
static_assert(EscapeOf('\n').size == 2 && EscapeOf('/').size == 0);

}  // namespace platform::json

#endif  // PLATFORM_JSON_ESCAPES_H_

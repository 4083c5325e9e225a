// The written form of a JSON string: the decoded text between quotation marks, with the quotation
// mark, the backslash, the control characters, <, >, &, U+2028 and U+2029 escaped and everything
// else as it is.
#ifndef PLATFORM_JSON_STRING_ESCAPE_H_
#define PLATFORM_JSON_STRING_ESCAPE_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/json/escapes.h"

namespace platform::json {

// The length of the written form of `decoded` (well-formed UTF-8), quotes included.
size_t WrittenStringSize(std::string_view decoded);

// Writes the written form of `decoded`, quotes included, at `o` (WrittenStringSize bytes) and
// returns its end.
char* WriteString(std::string_view decoded, char* o);

// The most bytes WriteCharacter writes.
inline constexpr size_t kMaxCharacterWritten = 6;

// Writes the written form of one character (a Unicode scalar value) at `o` and returns its end.
char* WriteCharacter(char32_t code, char* o);

constexpr std::array<bool, 256> MakeKeptShortEscapes() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x80; ++c) {
    if (IsEscapedCharacter(static_cast<char32_t>(c))) {
      if (const char e = ShortEscape(static_cast<unsigned char>(c)); e != 0) {
        t[static_cast<unsigned char>(e)] = true;
      }
    }
  }
  return t;
}
// The bytes after a backslash that make a two-character escape in its written form: \", \\, \b,
// \f, \n, \r and \t.
inline constexpr std::array<bool, 256> kKeptShortEscapes = MakeKeptShortEscapes();
static_assert(kKeptShortEscapes['n'] && kKeptShortEscapes['"'] && !kKeptShortEscapes['/']);

// WrittenEscapeSize for an escape that is not one of those two characters long.
size_t WrittenLongEscapeSize(const char* p, const char* end);

// The length of the escape whose backslash is at p, when it is exactly how the written form shows
// the character it stands for ("\n", "\u001b", "\u003c", "\u2028", ...); 0 for an escape that is
// written otherwise ("\/", "\u0041", "\u001B", a surrogate), for one the grammar refuses, and for
// one cut short by `end`. The two-character ones, most escapes, are told apart inline.
inline size_t WrittenEscapeSize(const char* p, const char* end) {
  if (end - p >= 2 && kKeptShortEscapes[static_cast<unsigned char>(p[1])]) return 2;
  return WrittenLongEscapeSize(p, end);
}

}  // namespace platform::json

#endif  // PLATFORM_JSON_STRING_ESCAPE_H_

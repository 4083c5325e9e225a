// UTF-8: which byte sequences are well formed, what they stand for, and how a character is encoded.
#ifndef PLATFORM_TEXT_UTF8_H_
#define PLATFORM_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// U+FFFD, which stands in for bytes that are not well-formed UTF-8.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The length (1 to 4) of the well-formed UTF-8 sequence at the start of `s`, or 0 when `s` is
// empty or its first byte begins none: overlong forms, encoded surrogates, values above U+10FFFF
// and sequences cut short (by a byte that does not continue them or by the end of `s`) all give 0.
//
// Inline, because scanners of text call it for every character from 0x80: called, it would cost
// them several times what it does.
inline size_t Utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto continues = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  // The second byte's range is what rules out overlong forms (E0, F0), surrogates (ED) and values
  // above U+10FFFF (F4); every later byte only has to be a continuation byte.
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return s.size() >= 2 && continues(p[1]) ? 2 : 0;
  if (b0 < 0xF0) {
    if (s.size() < 3) return 0;
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && continues(p[2]) ? 3 : 0;
  }
  if (b0 < 0xF5) {
    if (s.size() < 4) return 0;
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && continues(p[2]) && continues(p[3]) ? 4 : 0;
  }
  return 0;
}

// One character read from UTF-8.
struct Utf8Rune {
  char32_t code = 0;
  size_t size = 0;  // bytes taken; 0 when `s` does not start with a well-formed sequence
};

// The character at the start of `s`, by the rules of Utf8SequenceLength.
Utf8Rune DecodeUtf8(std::string_view s);

// True when all of `s` is well-formed UTF-8: a run of sequences by the rules of
// Utf8SequenceLength, with nothing left over.
bool IsWellFormedUtf8(std::string_view s);

// Appends `s` to `out` with each byte that begins no well-formed sequence replaced by U+FFFD: one
// replacement per such byte, the bytes after it read afresh, so that a sequence cut short costs
// one U+FFFD for its lead byte and one for each continuation byte that follows it.
void AppendRepairedUtf8(std::string_view s, std::string& out);

// Writes the UTF-8 form of `code`, a Unicode scalar value (at most U+10FFFF, not a surrogate), at
// `out` (up to 4 bytes) and returns its end.
char* EncodeUtf8(char32_t code, char* out);

// Appends the UTF-8 form of `code`, as EncodeUtf8 writes it.
void AppendUtf8(char32_t code, std::string& out);

}  // namespace platform

#endif  // PLATFORM_TEXT_UTF8_H_

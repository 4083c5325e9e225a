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
size_t Utf8SequenceLength(std::string_view s);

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

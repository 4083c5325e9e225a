/*
 * Reads, checks, repairs and writes UTF-8. Reading, checking and repair all go by
 * Utf8SequenceLength, so they agree on which bytes are well formed, while encoding goes by the
 * size of the value alone and does not look for surrogates.
 */
#include "platform/text/utf8.h"

namespace platform {

Utf8Rune DecodeUtf8(std::string_view s) {
  const size_t size = Utf8SequenceLength(s);
  // Size 0 marks the failure; code 0 alone would look like a real U+0000, which has size 1.
  if (size == 0) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  // The lead byte keeps 7, 5, 4 or 3 bits of the value, each continuation byte 6.
  char32_t code = size == 1 ? p[0] : p[0] & (0x7F >> size);
  // For E2 82 AC the lead byte leaves 2, the next step gives 0x82 and the last 0x20AC.
  for (size_t i = 1; i < size; ++i) code = code << 6 | (p[i] & 0x3F);
  return {code, size};
}

char* EncodeUtf8(char32_t code, char* b) {
  if (code < 0x80) {
    *b++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *b++ = static_cast<char>(0xC0 | code >> 6);
    *b++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *b++ = static_cast<char>(0xE0 | code >> 12);
    *b++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *b++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *b++ = static_cast<char>(0xF0 | code >> 18);
    *b++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *b++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *b++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return b;
}

bool IsWellFormedUtf8(std::string_view s) {
  while (!s.empty()) {
    const size_t n = Utf8SequenceLength(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

void AppendRepairedUtf8(std::string_view s, std::string& out) {
  // A lower bound only: each replaced byte grows to three.
  out.reserve(out.size() + s.size());
  while (!s.empty()) {
    const size_t n = Utf8SequenceLength(s);
    if (n == 0) {
      AppendUtf8(kReplacementCharacter, out);
      s.remove_prefix(1);
      continue;
    }
    out.append(s.substr(0, n));
    s.remove_prefix(n);
  }
}

void AppendUtf8(char32_t code, std::string& out) {
  char b[4];
  // EncodeUtf8 writes no terminator, so the length comes from the returned end.
  out.append(b, static_cast<size_t>(EncodeUtf8(code, b) - b));
}

}  // namespace platform

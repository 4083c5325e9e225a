#include "platform/json/string_escape.h"

#include <array>
#include <cstring>

#include "platform/json/scan.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

// How an ASCII character is written when it is not written as itself.
struct Escape {
  char text[7];
  unsigned char size;  // 0: written as itself
};

constexpr std::array<Escape, 128> MakeEscapes() {
  std::array<Escape, 128> t{};
  for (int c = 0; c < 0x20; ++c) {
    t[c] = {{'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]}, 6};
  }
  t['\b'] = {{'\\', 'b'}, 2};
  t['\t'] = {{'\\', 't'}, 2};
  t['\n'] = {{'\\', 'n'}, 2};
  t['\f'] = {{'\\', 'f'}, 2};
  t['\r'] = {{'\\', 'r'}, 2};
  t['"'] = {{'\\', '"'}, 2};
  t['\\'] = {{'\\', '\\'}, 2};
  t['<'] = {{'\\', 'u', '0', '0', '3', 'c'}, 6};
  t['>'] = {{'\\', 'u', '0', '0', '3', 'e'}, 6};
  t['&'] = {{'\\', 'u', '0', '0', '2', '6'}, 6};
  return t;
}
constexpr std::array<Escape, 128> kEscapes = MakeEscapes();

// U+2028 and U+2029 are E2 80 A8 and E2 80 A9; other sequences led by E2 are written as they are.
bool IsLineSeparator(const char* p, const char* end) {
  return end - p >= 3 && p[1] == '\x80' && (p[2] == '\xA8' || p[2] == '\xA9');
}

}  // namespace

size_t WrittenStringSize(std::string_view decoded) {
  const char* p = decoded.data();
  const char* const end = p + decoded.size();
  size_t size = decoded.size() + 2;
  for (;;) {
    p = SkipUnescaped(p, end);
    if (p == end) return size;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      size += kEscapes[c].size - 1;
    } else if (IsLineSeparator(p, end)) {
      size += 3;
    }
    ++p;
  }
}

char* WriteString(std::string_view decoded, char* o) {
  const char* p = decoded.data();
  const char* const end = p + decoded.size();
  *o++ = '"';
  for (;;) {
    const char* run = p;
    p = SkipUnescaped(p, end);
    std::memcpy(o, run, static_cast<size_t>(p - run));
    o += p - run;
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      std::memcpy(o, kEscapes[c].text, kEscapes[c].size);
      o += kEscapes[c].size;
      ++p;
    } else if (IsLineSeparator(p, end)) {
      std::memcpy(o, p[2] == '\xA8' ? "\\u2028" : "\\u2029", 6);
      o += 6;
      p += 3;
    } else {
      *o++ = *p++;
    }
  }
  *o++ = '"';
  return o;
}

char* WriteCharacter(char32_t code, char* o) {
  if (code < 0x80) {
    const Escape& e = kEscapes[code];
    if (e.size == 0) {
      *o++ = static_cast<char>(code);
      return o;
    }
    std::memcpy(o, e.text, e.size);
    return o + e.size;
  }
  if (code == 0x2028 || code == 0x2029) {
    std::memcpy(o, code == 0x2028 ? "\\u2028" : "\\u2029", 6);
    return o + 6;
  }
  return EncodeUtf8(code, o);
}

size_t WrittenEscapeSize(const char* p, const char* end) {
  if (end - p < 2) return 0;
  switch (p[1]) {
    case '"':
    case '\\':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return 2;
    case 'u':
      break;
    default:
      return 0;
  }
  if (end - p < 6) return 0;
  uint32_t code = 0;
  for (int i = 2; i < 6; ++i) {
    const int d = HexDigitValue(p[i]);
    if (d < 0) return 0;
    code = code << 4 | static_cast<uint32_t>(d);
  }
  if (code == 0x2028 || code == 0x2029) return 6;
  if (code >= 0x80) return 0;
  const Escape& e = kEscapes[code];
  return e.size == 6 && std::memcmp(e.text, p, 6) == 0 ? 6 : 0;
}

}  // namespace platform::json

/*
 * One escaping loop serves both sizing and writing: a counting sink gives the length and a writing
 * sink the bytes, so the two agree for the same text. The writing functions check no bounds, so
 * the caller must provide the room.
 */
#include "platform/json/string_escape.h"

#include <cstring>

#include "platform/json/escapes.h"
#include "platform/json/scan.h"
#include "platform/json/sinks.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"

namespace platform::json {

namespace {

// The written form of decoded text: runs that need no escape are taken whole.
template <typename Sink>
void EscapeString(std::string_view decoded, Sink& out) {
  const char* p = decoded.data();
  const char* const end = p + decoded.size();
  out.Append('"');
  for (;;) {
    const char* run = p;
    p = SkipUnescaped(p, end);
    out.Append(run, static_cast<size_t>(p - run));
    // Tested before p is read; empty input stops here and gives just the two quotes.
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      out.Append(kAsciiEscapes[c].text, kAsciiEscapes[c].size);
      ++p;
    } else if (IsLineSeparator(p, end)) {
      const Escape& e = SeparatorEscapeAt(p);
      out.Append(e.text, e.size);
      p += 3;
    } else {
      // A stop at any other non-ASCII byte needs no escape; passing that one byte on keeps the
      // loop advancing.
      out.Append(*p++);
    }
  }
  out.Append('"');
}

}  // namespace

size_t WrittenStringSize(std::string_view decoded) {
  CountingSink count;
  EscapeString(decoded, count);
  return count.size;
}

char* WriteString(std::string_view decoded, char* o) {
  WritingSink write{o};
  EscapeString(decoded, write);
  return write.o;
}

char* WriteCharacter(char32_t code, char* o) {
  if (!IsEscapedCharacter(code)) return EncodeUtf8(code, o);
  // Above ASCII only the two separators are escaped, so U+2029 takes index 1.
  const Escape& e = code < 0x80 ? kAsciiEscapes[code] : kSeparatorEscapes[code - kLineSeparator];
  std::memcpy(o, e.text, e.size);
  return o + e.size;
}

size_t WrittenLongEscapeSize(const char* p, const char* end) {
  if (end - p < 6 || p[1] != 'u') return 0;
  uint32_t code = 0;
  for (int i = 2; i < 6; ++i) {
    const int d = HexDigitValue(p[i]);
    if (d < 0) return 0;
    code = code << 4 | static_cast<uint32_t>(d);
  }
  // The escape is the written form exactly when it is the one EscapeOf makes of its code.
  const Escape e = EscapeOf(code);
  return e.size == 6 && std::memcmp(e.text, p, 6) == 0 ? 6 : 0;
}

}  // namespace platform::json

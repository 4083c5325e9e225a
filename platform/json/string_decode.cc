#include "platform/json/string_decode.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json/scan.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

// Reads four hexadecimal digits at p (the caller has checked that four bytes exist).
bool Hex4(const char* p, uint32_t& cp) {
  cp = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexDigitValue(p[i]);
    if (d < 0) return false;
    cp = cp << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

bool IsHighSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(uint32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// Decodes the escape whose backslash is at p into the arena; returns the position after it, or
// nullptr when it is none of the grammar's.
const char* DecodeEscape(const char* p, const char* end, std::string& arena) {
  ++p;
  if (p == end) return nullptr;
  const char c = *p++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      arena.push_back(c);
      return p;
    case 'b':
      arena.push_back('\b');
      return p;
    case 'f':
      arena.push_back('\f');
      return p;
    case 'n':
      arena.push_back('\n');
      return p;
    case 'r':
      arena.push_back('\r');
      return p;
    case 't':
      arena.push_back('\t');
      return p;
    case 'u':
      break;
    default:
      return nullptr;
  }
  uint32_t cp = 0;
  if (end - p < 4 || !Hex4(p, cp)) return nullptr;
  p += 4;
  if (IsHighSurrogate(cp)) {
    // Only a low-surrogate escape straight after completes the pair; anything else is left to be
    // read on its own.
    uint32_t low = 0;
    if (end - p >= 6 && p[0] == '\\' && p[1] == 'u' && Hex4(p + 2, low) && IsLowSurrogate(low)) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    } else {
      cp = kReplacementCharacter;
    }
  } else if (IsLowSurrogate(cp)) {
    cp = kReplacementCharacter;
  }
  AppendUtf8(cp, arena);
  return p;
}

}  // namespace

const char* DecodeString(const char* start, const char* p, const char* end, std::string& arena) {
  arena.append(start, static_cast<size_t>(p - start));
  for (;;) {
    const char* run = p;
    uint64_t markup = 0;
    p = SkipPlain(p, end, markup);
    arena.append(run, static_cast<size_t>(p - run));
    if (p == end) return nullptr;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return p + 1;
    if (c < 0x20) return nullptr;
    if (c == '\\') {
      p = DecodeEscape(p, end, arena);
      if (p == nullptr) return nullptr;
      continue;
    }
    const size_t n = Utf8SequenceLength(std::string_view(p, static_cast<size_t>(end - p)));
    if (n == 0) {
      // One replacement per byte that begins no well-formed sequence; the next byte is read anew.
      AppendUtf8(kReplacementCharacter, arena);
      ++p;
    } else {
      arena.append(p, n);
      p += n;
    }
  }
}

}  // namespace platform::json

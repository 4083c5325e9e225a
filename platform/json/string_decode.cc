#include "platform/json/string_decode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/json/escapes.h"
#include "platform/json/scan.h"
#include "platform/json/sinks.h"
#include "platform/json/string_escape.h"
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

// Reads the escape whose backslash is at p as the character it stands for; returns the position
// after it, or nullptr when it is none of the grammar's.
const char* ReadEscape(const char* p, const char* end, char32_t& code) {
  ++p;
  if (p == end) return nullptr;
  const char c = *p++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      code = static_cast<unsigned char>(c);
      return p;
    case 'b':
      code = '\b';
      return p;
    case 'f':
      code = '\f';
      return p;
    case 'n':
      code = '\n';
      return p;
    case 'r':
      code = '\r';
      return p;
    case 't':
      code = '\t';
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
  code = cp;
  return p;
}

template <typename Bytes>
void AppendCharacter(char32_t code, Bytes& out) {
  char encoded[4];
  out.append(encoded, static_cast<size_t>(EncodeUtf8(code, encoded) - encoded));
}

}  // namespace

template <typename Bytes>
const char* DecodeString(const char* start, const char* p, const char* end, Bytes& arena) {
  arena.append(start, static_cast<size_t>(p - start));
  for (;;) {
    const char* run = p;
    p = SkipPlain(p, end);
    arena.append(run, static_cast<size_t>(p - run));
    if (p == end) return nullptr;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return p + 1;
    if (c < 0x20) return nullptr;
    if (c == '\\') {
      char32_t code = 0;
      p = ReadEscape(p, end, code);
      if (p == nullptr) return nullptr;
      AppendCharacter(code, arena);
      continue;
    }
    const size_t n = Utf8SequenceLength(std::string_view(p, static_cast<size_t>(end - p)));
    if (n == 0) {
      // One replacement per byte that begins no well-formed sequence; the next byte is read anew.
      AppendCharacter(kReplacementCharacter, arena);
      ++p;
    } else {
      arena.append(p, n);
      p += n;
    }
  }
}

namespace {

// Runs that are their own written form are taken whole: bytes written as they stand, escapes
// already in written form ("\n", "\u001b") and well-formed sequences from 0x80 but U+2028 and
// U+2029 (text outside ASCII and escaped quotes come in short pieces between plain words, and
// taken into the run they cost no copy of their own). Everything else is decoded character by
// character and written again, so the string is read once.
template <typename Sink>
const char* Rewrite(const char* p, const char* end, Sink& out) {
  out.Append('"');
  char written[kMaxCharacterWritten];
  const char* run = p;
  for (;;) {
    p = SkipWritten(p, end);
    if (p == end) return nullptr;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      out.Append(run, static_cast<size_t>(p - run));
      out.Append('"');
      return p + 1;
    }
    if (c < 0x20) return nullptr;
    char32_t code = 0;
    if (c == '\\') {
      const char* const escape = p;
      p = ReadEscape(p, end, code);
      if (p == nullptr) return nullptr;
      const auto size = static_cast<size_t>(WriteCharacter(code, written) - written);
      if (size == static_cast<size_t>(p - escape) && std::memcmp(written, escape, size) == 0) {
        continue;
      }
      out.Append(run, static_cast<size_t>(escape - run));
      out.Append(written, size);
      run = p;
      continue;
    }
    if (c < 0x80) {
      out.Append(run, static_cast<size_t>(p - run));
      code = c;  // markup
      ++p;
    } else {
      // A well-formed sequence is taken as it stands, but for U+2028 and U+2029; each byte that
      // begins none is replaced, and the next byte is read anew.
      const size_t n = Utf8SequenceLength(std::string_view(p, static_cast<size_t>(end - p)));
      if (n != 0 && !(n == 3 && IsLineSeparator(p, end))) {
        p += n;
        continue;
      }
      out.Append(run, static_cast<size_t>(p - run));
      if (n == 0) {
        code = kReplacementCharacter;
        ++p;
      } else {
        code = LineSeparatorAt(p);
        p += 3;
      }
    }
    out.Append(written, static_cast<size_t>(WriteCharacter(code, written) - written));
    run = p;
  }
}

}  // namespace

template const char* DecodeString(const char*, const char*, const char*, std::string&);
template const char* DecodeString(const char*, const char*, const char*, ByteBuffer&);

const char* AppendWrittenString(const char* p, const char* end, ByteBuffer& out) {
  AppendingSink sink{out};
  return Rewrite(p, end, sink);
}

}  // namespace platform::json

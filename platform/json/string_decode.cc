#include "platform/json/string_decode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/json/escapes.h"
#include "platform/json/scan.h"
#include "platform/json/string_escape.h"
#include "platform/json/tree.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

constexpr std::array<int8_t, 256> MakeHexValues() {
  std::array<int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<int8_t>(HexDigitValue(static_cast<char>(c)));
  return t;
}
// HexDigitValue of each byte.
constexpr std::array<int8_t, 256> kHexValues = MakeHexValues();

// The value of the four hexadecimal digits at p (the caller has checked that four bytes exist), or
// -1 when one of them is none.
[[gnu::always_inline]] inline int32_t Hex4Value(const char* p) {
  const int32_t a = kHexValues[static_cast<unsigned char>(p[0])];
  const int32_t b = kHexValues[static_cast<unsigned char>(p[1])];
  const int32_t c = kHexValues[static_cast<unsigned char>(p[2])];
  const int32_t d = kHexValues[static_cast<unsigned char>(p[3])];
  return (a | b | c | d) < 0 ? -1 : a << 12 | b << 8 | c << 4 | d;
}

constexpr bool IsHighSurrogate(int64_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
constexpr bool IsLowSurrogate(int64_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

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
  if (end - p < 4) return nullptr;
  int32_t cp = Hex4Value(p);
  if (cp < 0) return nullptr;
  p += 4;
  if (IsHighSurrogate(cp)) {
    // Only a low-surrogate escape straight after completes the pair; anything else is left to be
    // read on its own.
    const int32_t low = end - p >= 6 && p[0] == '\\' && p[1] == 'u' ? Hex4Value(p + 2) : -1;
    if (IsLowSurrogate(low)) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    } else {
      cp = kReplacementCharacter;
    }
  } else if (IsLowSurrogate(cp)) {
    cp = kReplacementCharacter;
  }
  code = static_cast<char32_t>(cp);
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

// A character from U+0080 that its written form shows as UTF-8 and that an escape alone stands
// for: neither a surrogate nor a line separator.
constexpr bool IsEncodedAsItself(int32_t code) {
  return code >= 0x80 && (code < 0xD800 || code > 0xDFFF) &&
         !IsEscapedCharacter(static_cast<char32_t>(code));
}

// An escape is stored whole, its size byte too, in the room made for a character's written form.
static_assert(sizeof(Escape) == 8 && sizeof(Escape) <= kShortCopy + kMaxCharacterWritten);

// Where a rewritten string is written: a cursor into the arena's room after its end, each step
// making room for what it writes before it writes, and the bytes taken in once at the end.
class ArenaCursor {
 public:
  explicit ArenaCursor(ByteBuffer& out) : out_(out), o_(out.Room(0)), limit_(out.RoomEnd()) {}

  void Room(size_t n) {
    if (static_cast<size_t>(limit_ - o_) < n) [[unlikely]] {
      out_.ExtendTo(o_);
      o_ = out_.Room(n);
      limit_ = out_.RoomEnd();
    }
  }
  // Writes the run from `run` to p of the text, of which the bytes before `end` may be read, and
  // makes room for a character's written form after it. A short run takes one fixed-size copy.
  void Run(const char* run, const char* p, const char* end) {
    const auto n = static_cast<size_t>(p - run);
    Room(n + kShortCopy + kMaxCharacterWritten + 1);
    if (n <= kShortCopy && end - run >= static_cast<ptrdiff_t>(kShortCopy)) {
      std::memcpy(o_, run, kShortCopy);
    } else {
      std::memcpy(o_, run, n);
    }
    o_ += n;
  }
  // After Run: a character's written form, an escape (its 8 bytes stored at once), U+FFFD, or a
  // byte.
  void Written(const char* bytes, size_t n) {
    std::memcpy(o_, bytes, n);
    o_ += n;
  }
  void Escaped(const Escape& e) {
    std::memcpy(o_, &e, sizeof e);
    o_ += e.size;
  }
  void Replacement() { Encoded(kReplacementCharacter); }
  // The UTF-8 form of a character from U+0080, as EncodeUtf8 writes it, but inline.
  void Encoded(char32_t code) {
    if (code < 0x800) {
      o_[0] = static_cast<char>(0xC0 | code >> 6);
      o_[1] = static_cast<char>(0x80 | (code & 0x3F));
      o_ += 2;
    } else if (code < 0x10000) {
      o_[0] = static_cast<char>(0xE0 | code >> 12);
      o_[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
      o_[2] = static_cast<char>(0x80 | (code & 0x3F));
      o_ += 3;
    } else {
      o_[0] = static_cast<char>(0xF0 | code >> 18);
      o_[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
      o_[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
      o_[3] = static_cast<char>(0x80 | (code & 0x3F));
      o_ += 4;
    }
  }
  void Byte(char c) { *o_++ = c; }
  void Finish() { out_.ExtendTo(o_); }

 private:
  ByteBuffer& out_;
  char* o_;
  char* limit_;
};

// Runs that are their own written form are taken whole: bytes written as they stand, escapes
// already in written form ("\n", "\u001b") and well-formed sequences from 0x80 but U+2028 and
// U+2029 (text outside ASCII and escaped quotes come in short pieces between plain words, and
// taken into the run they cost no copy of their own). A \uXXXX escape of a character written as
// UTF-8 is encoded where it stands; everything else is decoded character by character and
// written again, so the string is read once.
const char* Rewrite(const char* p, const char* end, ArenaCursor& out) {
  out.Room(1);
  out.Byte('"');
  char written[kMaxCharacterWritten];
  const char* run = p;
  for (;;) {
    p = SkipWritten(p, end);
    if (p == end) return nullptr;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      out.Run(run, p, end);
      out.Byte('"');
      return p + 1;
    }
    if (c < 0x20) return nullptr;
    if (c == '\\') {
      if (end - p >= 2 && kKeptShortEscapes[static_cast<unsigned char>(p[1])]) {
        p += 2;
        continue;
      }
      if (end - p >= 6 && p[1] == 'u') {
        const int32_t cp = Hex4Value(p + 2);
        if (IsEncodedAsItself(cp)) {
          out.Run(run, p, end);
          out.Encoded(static_cast<char32_t>(cp));
          p += 6;
          run = p;
          continue;
        }
        // A surrogate pair, as characters beyond U+FFFF (emoji mostly) are escaped.
        if (IsHighSurrogate(cp) && end - p >= 12 && p[6] == '\\' && p[7] == 'u') {
          const int32_t low = Hex4Value(p + 8);
          if (IsLowSurrogate(low)) {
            out.Run(run, p, end);
            out.Encoded(static_cast<char32_t>(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)));
            p += 12;
            run = p;
            continue;
          }
        }
      }
      const char* const escape = p;
      char32_t code = 0;
      p = ReadEscape(p, end, code);
      if (p == nullptr) return nullptr;
      const auto size = static_cast<size_t>(WriteCharacter(code, written) - written);
      if (size == static_cast<size_t>(p - escape) && std::memcmp(written, escape, size) == 0) {
        continue;
      }
      out.Run(run, escape, end);
      out.Written(written, size);
      run = p;
      continue;
    }
    if (c < 0x80) {
      out.Run(run, p, end);
      out.Escaped(kAsciiEscapes[c]);  // markup
      ++p;
    } else {
      // A well-formed sequence is taken as it stands, but for U+2028 and U+2029; each byte that
      // begins none is replaced, and the next byte is read anew.
      const size_t n = Utf8SequenceLength(std::string_view(p, static_cast<size_t>(end - p)));
      if (n != 0 && !(n == 3 && IsLineSeparator(p, end))) {
        p += n;
        continue;
      }
      out.Run(run, p, end);
      if (n == 0) {
        out.Replacement();
        ++p;
      } else {
        out.Escaped(SeparatorEscapeAt(p));
        p += 3;
      }
    }
    run = p;
  }
}

}  // namespace

template const char* DecodeString(const char*, const char*, const char*, std::string&);
template const char* DecodeString(const char*, const char*, const char*, ByteBuffer&);

const char* AppendWrittenString(const char* p, const char* end, ByteBuffer& out) {
  ArenaCursor cursor(out);
  const char* const after = Rewrite(p, end, cursor);
  cursor.Finish();
  return after;
}

}  // namespace platform::json

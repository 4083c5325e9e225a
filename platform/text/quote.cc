#include "platform/text/quote.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/text/printable.h"

namespace platform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

struct DecodedRune {
  char32_t code = 0;
  size_t size = 0;  // 0: the first byte does not start a valid sequence
};

struct LeadByte {
  size_t size;           // bytes in the whole sequence
  uint8_t second_first;  // allowed range of the second byte
  uint8_t second_last;
};

// The second byte's range is what rules out overlong forms (E0, F0), surrogates (ED) and values
// above U+10FFFF (F4); every later continuation byte is 80..BF.
std::optional<LeadByte> ClassifyLead(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return LeadByte{2, 0x80, 0xBF};
  if (b == 0xE0) return LeadByte{3, 0xA0, 0xBF};
  if (b == 0xED) return LeadByte{3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return LeadByte{3, 0x80, 0xBF};
  if (b == 0xF0) return LeadByte{4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return LeadByte{4, 0x80, 0xBF};
  if (b == 0xF4) return LeadByte{4, 0x80, 0x8F};
  return std::nullopt;
}

DecodedRune DecodeUtf8(std::string_view s) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  const std::optional<LeadByte> lead = ClassifyLead(b0);
  if (!lead || s.size() < lead->size) return {};
  const auto b1 = static_cast<uint8_t>(s[1]);
  if (b1 < lead->second_first || b1 > lead->second_last) return {};
  char32_t code = b0 & (0x7F >> lead->size);
  for (size_t i = 1; i < lead->size; ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return {};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, lead->size};
}

void AppendHex(std::string& out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 0xF];
}

void AppendEscapedRune(std::string& out, char32_t code, std::string_view source) {
  if (code == '"' || code == '\\') {
    out += '\\';
    out += static_cast<char>(code);
    return;
  }
  if (IsPrintable(code)) {
    out += source;
    return;
  }
  switch (code) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (code < 0x20 || code == 0x7F) {
    out += "\\x";
    AppendHex(out, code, 2);
  } else if (code < 0x10000) {
    out += "\\u";
    AppendHex(out, code, 4);
  } else {
    out += "\\U";
    AppendHex(out, code, 8);
  }
}

}  // namespace

std::string Quote(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < bytes.size()) {
    const DecodedRune rune = DecodeUtf8(bytes.substr(i));
    if (rune.size == 0) {
      // A byte that starts no valid sequence is shown alone; decoding resumes at the next byte,
      // so a cut-short sequence shows each of its bytes.
      out += "\\x";
      AppendHex(out, static_cast<uint8_t>(bytes[i]), 2);
      ++i;
      continue;
    }
    AppendEscapedRune(out, rune.code, bytes.substr(i, rune.size));
    i += rune.size;
  }
  out += '"';
  return out;
}

}  // namespace platform

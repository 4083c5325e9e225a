/*
 * Turns bytes into a quoted form that shows what cannot be printed. Quote decodes one UTF-8
 * sequence at a time and passes each character to AppendEscapedRune, or writes the single byte as
 * hex when decoding fails. AppendOutsideValue scans a value first and calls Quote only when it
 * must.
 */
#include "platform/text/quote.h"

#include <cstddef>
#include <cstdint>

#include "platform/text/hex.h"
#include "platform/text/printable.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

// Writes the low `digits` nibbles, highest first, zeros kept: 0xe9 with 4 digits gives 00e9.
void AppendHex(std::string& out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 0xF];
}

void AppendEscapedRune(std::string& out, char32_t code, std::string_view source) {
  // Comes before the IsPrintable test, since both characters are printable punctuation and would
  // otherwise be copied unescaped.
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
    const Utf8Rune rune = DecodeUtf8(bytes.substr(i));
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

void AppendOutsideValue(std::string_view value, std::string& out) {
  bool plain = !value.starts_with('"');
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // controls and accented names would be quoted.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) plain = false;
  }
  if (plain) {
    out += value;
  } else {
    out += Quote(value);
  }
}

std::string OutsideValue(std::string_view value) {
  std::string out;
  AppendOutsideValue(value, out);
  return out;
}

}  // namespace platform

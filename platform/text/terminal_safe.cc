#include "platform/text/terminal_safe.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text/hex.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

// True for the bytes that may need more than a copy: controls, DEL and everything above ASCII.
bool NeedsLook(unsigned char b) { return (b < 0x20 && b != '\t' && b != '\n') || b >= 0x7F; }

// Writes `prefix` and the two digits of `b` at `out`; returns the bytes written.
size_t WriteEscape(std::string_view prefix, unsigned char b, char* out) {
  std::memcpy(out, prefix.data(), prefix.size());
  out[prefix.size()] = kHexDigits[b >> 4];
  out[prefix.size() + 1] = kHexDigits[b & 0xF];
  return prefix.size() + 2;
}

// The room for the appending forms' pieces: small enough for the stack, large enough that a long
// text costs few appends.
constexpr size_t kAppendPiece = 4096;

void AppendShownForm(std::string_view bytes, ShownForm form, std::string& out) {
  std::array<char, kAppendPiece> buffer;
  ForEachShownPiece(bytes, form, buffer, [&out](std::string_view piece) { out += piece; });
}

}  // namespace

// Runs of bytes that need no look are copied as they are; each other byte is looked at with what
// follows it, as one well-formed UTF-8 sequence or as a byte on its own.
ShownPiece FillShown(std::string_view bytes, ShownForm form, std::span<char> out) {
  const std::string_view control_prefix = form == ShownForm::kJson ? "\\u00" : "\\x";
  size_t i = 0;
  size_t w = 0;
  while (i < bytes.size()) {
    const size_t end = i + std::min(bytes.size() - i, out.size() - w);
    size_t run = i;
    while (run < end && !NeedsLook(static_cast<unsigned char>(bytes[run]))) ++run;
    std::memcpy(out.data() + w, bytes.data() + i, run - i);
    w += run - i;
    i = run;
    if (i == bytes.size() || out.size() - w < kLongestShownCharacter) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {  // a C0 control or DEL
      w += WriteEscape(control_prefix, b, out.data() + w);
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(bytes.substr(i));
    if (n == 0) {
      // A terminal in an 8-bit mode takes a lone 0x80-0x9F for a C1 control.
      if (b <= 0x9F) {
        w += WriteEscape("\\x", b, out.data() + w);
      } else {
        out[w++] = static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (b == 0xC2 && second <= 0x9F) {  // U+0080-U+009F, whose value is the second byte
      w += WriteEscape("\\u00", second, out.data() + w);
    } else {
      std::memcpy(out.data() + w, bytes.data() + i, n);
      w += n;
    }
    i += n;
  }
  return {i, w};
}

void AppendTerminalSafe(std::string_view bytes, std::string& out) {
  AppendShownForm(bytes, ShownForm::kText, out);
}

void AppendTerminalSafeJson(std::string_view json, std::string& out) {
  AppendShownForm(json, ShownForm::kJson, out);
}

}  // namespace platform

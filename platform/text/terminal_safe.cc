#include "platform/text/terminal_safe.h"

#include <cstddef>

#include "platform/text/hex.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

// True for the bytes that may need more than a copy: controls, DEL and everything above ASCII.
bool NeedsLook(unsigned char b) { return (b < 0x20 && b != '\t' && b != '\n') || b >= 0x7F; }

void AppendEscape(std::string_view prefix, unsigned char b, std::string& out) {
  out += prefix;
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0xF];
}

// Shows bytes as AppendTerminalSafe does, with `control_prefix` before the two digits of a C0
// control or DEL.
void AppendShownControls(std::string_view bytes, std::string_view control_prefix,
                         std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t run = i;
    while (run < bytes.size() && !NeedsLook(static_cast<unsigned char>(bytes[run]))) ++run;
    out.append(bytes, i, run - i);
    i = run;
    if (i == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {  // a C0 control or DEL
      AppendEscape(control_prefix, b, out);
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(bytes.substr(i));
    if (n == 0) {
      if (b <= 0x9F) {
        AppendEscape("\\x", b, out);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (b == 0xC2 && second <= 0x9F) {  // U+0080-U+009F, whose value is the second byte
      AppendEscape("\\u00", second, out);
    } else {
      out.append(bytes, i, n);
    }
    i += n;
  }
}

}  // namespace

void AppendTerminalSafe(std::string_view bytes, std::string& out) {
  AppendShownControls(bytes, "\\x", out);
}

void AppendTerminalSafeJson(std::string_view json, std::string& out) {
  AppendShownControls(json, "\\u00", out);
}

}  // namespace platform

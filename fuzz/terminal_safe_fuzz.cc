// Fuzz target: the terminal-safe writers (platform/text/terminal_safe.h). The input's first byte
// chooses the form (bit 0: JSON) and the piece buffer's size (the rest: 6 to 133 bytes); the rest
// is the text shown. Checked, in both forms:
//   - nothing a terminal acts on is left: no C0 control but tab and line feed, no DEL, no C1
//     control in UTF-8, no lone byte 0x80-0x9F;
//   - the visible text decodes back: reading every \xNN as the byte NN and every \u00NN as the
//     character U+00NN gives the same bytes for the output as for the input (text the input
//     spelt that way reads alike on both sides);
//   - the pieces, each within its buffer and harmless alone, join to the appended form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/hex.h"
#include "platform/text/terminal_safe.h"
#include "platform/text/utf8.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Harmless(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) return false;
    const size_t n = b < 0x80 ? 1 : platform::Utf8SequenceLength(s.substr(i));
    if (n == 0 && b <= 0x9F) return false;
    if (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return false;
    i += n == 0 ? 1 : n;
  }
  return true;
}

// The value of the two lower-case hexadecimal digits at `s`, or -1.
int TwoDigits(std::string_view s) {
  if (s.size() < 2) return -1;
  for (char c : s.substr(0, 2)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return -1;
  }
  return platform::HexDigitValue(s[0]) * 16 + platform::HexDigitValue(s[1]);
}

// Reads the escapes the writers make back into what they stand for.
std::string Decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("\\x") && TwoDigits(rest.substr(2)) >= 0) {
      out += static_cast<char>(TwoDigits(rest.substr(2)));
      i += 4;
    } else if (rest.starts_with("\\u00") && TwoDigits(rest.substr(4)) >= 0) {
      platform::AppendUtf8(static_cast<char32_t>(TwoDigits(rest.substr(4))), out);
      i += 6;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto form = (data[0] & 1) ? platform::ShownForm::kJson : platform::ShownForm::kText;
  const size_t room = platform::kLongestShownCharacter + (data[0] >> 1);
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string whole;
  if (form == platform::ShownForm::kJson) {
    platform::AppendTerminalSafeJson(in, whole);
  } else {
    platform::AppendTerminalSafe(in, whole);
  }
  Check(Harmless(whole));
  Check(Decode(whole) == Decode(in));

  std::string buffer(room, '\0');
  std::string joined;
  platform::ForEachShownPiece(in, form, std::span<char>(buffer), [&](std::string_view piece) {
    Check(!piece.empty() && piece.size() <= room && Harmless(piece));
    joined += piece;
  });
  Check(joined == whole);
  return 0;
}

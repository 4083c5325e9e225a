// Bytes from outside shown on a terminal without driving it.
//
// Written to a terminal, a payload or a file name can act instead of showing: ESC [ 2 J clears
// the screen, ESC ] 2 ; ... BEL sets the window title, ESC ] 52 writes the clipboard, and ESC [ 6 n
// makes the terminal type a reply into the shell's input. Output that goes to a terminal passes
// such bytes through AppendTerminalSafe, which writes each control as visible text:
//
//   - a C0 control other than tab and line feed (0x00-0x08, 0x0B-0x1F) and DEL (0x7F): "\x" and
//     two lower-case hexadecimal digits, so ESC is \x1b, BEL \x07 and carriage return \x0d;
//   - a C1 control U+0080-U+009F in UTF-8 (C2 80 to C2 9F): "\u00" and its two digits, so CSI
//     is \u009b;
//   - a lone byte 0x80-0x9F that is not part of a well-formed UTF-8 sequence: "\x" and its two
//     digits, since a terminal in an 8-bit mode takes it for a C1 control (0x9b is CSI there).
//
// Everything else is kept: tab and line feed, printable ASCII, every other well-formed UTF-8
// character (whose continuation bytes may lie in 0x80-0x9F), and the other bytes that are not
// UTF-8 (0xA0-0xFF), which a terminal shows as a character or a replacement mark. A backslash is
// kept too, so `\x1b` typed as text looks like an escaped ESC: the form is for reading, and a
// file or pipe gets the exact bytes.
#ifndef PLATFORM_TEXT_TERMINAL_SAFE_H_
#define PLATFORM_TEXT_TERMINAL_SAFE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Appends `bytes` to `out` with the controls above written as text.
void AppendTerminalSafe(std::string_view bytes, std::string& out);

// The same for JSON text as the writers make it, where DEL and U+0080-U+009F can stand only
// inside strings (the writers escape the other controls): each is written as the JSON escape
// \u00NN, so the text shown is still JSON and reads back to the same value.
void AppendTerminalSafeJson(std::string_view json, std::string& out);

// Which of the two forms above: for any bytes, or for JSON text.
enum class ShownForm { kText, kJson };

// The most bytes that one input character is shown as: "\u00" and two digits.
inline constexpr size_t kLongestShownCharacter = 6;

// How much of the input a call of FillShown took, and how many bytes it wrote for it.
struct ShownPiece {
  size_t consumed;
  size_t written;
};

// Writes the shown form of as much of `bytes` as fits into `out` and says how much that was.
// A character's form is never split, so a piece ends where a next call can start afresh; with
// at least kLongestShownCharacter bytes of room a non-empty input always gives some progress.
ShownPiece FillShown(std::string_view bytes, ShownForm form, std::span<char> out);

// Hands the shown form of `bytes` to `sink` (called with a std::string_view) piece by piece,
// each made in `buffer` (at least kLongestShownCharacter bytes), so that a text of any size is
// shown with no memory but that buffer. The pieces joined are what AppendTerminalSafe, or
// AppendTerminalSafeJson, would append; an empty input gives no piece.
template <typename Sink>
void ForEachShownPiece(std::string_view bytes, ShownForm form, std::span<char> buffer,
                       Sink&& sink) {
  while (!bytes.empty()) {
    const ShownPiece piece = FillShown(bytes, form, buffer);
    sink(std::string_view(buffer.data(), piece.written));
    bytes.remove_prefix(piece.consumed);
  }
}

// Appends `bytes` unchanged, or through AppendTerminalSafe when they are bound for a terminal.
inline void AppendShown(std::string_view bytes, bool to_terminal, std::string& out) {
  if (to_terminal) {
    AppendTerminalSafe(bytes, out);
  } else {
    out += bytes;
  }
}

}  // namespace platform

#endif  // PLATFORM_TEXT_TERMINAL_SAFE_H_

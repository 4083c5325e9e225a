#include "platform/text/terminal_safe.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf8.h"

namespace platform {
namespace {

std::string Safe(std::string_view bytes) {
  std::string out = "<";
  AppendTerminalSafe(bytes, out);
  return out;
}

TEST(TerminalSafeTest, ShowsControlsAndKeepsText) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;  // after the "<" already in the buffer
  } cases[] = {
      {"empty", "", ""},
      {"text, tab and line feed", "a b\tc\n{\"k\": 1}\\", "a b\tc\n{\"k\": 1}\\"},
      {"window title", "\x1b]2;title\x07", "\\x1b]2;title\\x07"},
      {"clear screen", "\x1b[2J", "\\x1b[2J"},
      {"status report", "\x1b[6n", "\\x1b[6n"},
      {"clipboard", "\x1b]52;c;aGk=\x1b\\", "\\x1b]52;c;aGk=\\x1b\\"},
      {"carriage return, NUL, unit separator, DEL", std::string("a\rb\0\x1f\x7f", 6),
       "a\\x0db\\x00\\x1f\\x7f"},
      {"C1 in UTF-8", "\xc2\x80-\xc2\x9b-\xc2\x9f", "\\u0080-\\u009b-\\u009f"},
      {"lone C1 bytes", "\x80-\x9b[2J-\x9f", "\\x80-\\x9b[2J-\\x9f"},
      {"no-break space and other UTF-8", "\xc2\xa0\xe2\x80\x94\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc2\xa0\xe2\x80\x94\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"other bytes that are not UTF-8", "\xa0\xc0\xff\xfe", "\xa0\xc0\xff\xfe"},
      {"sequence cut short", "\xe2\x80", "\xe2\\x80"},
      {"overlong CSI", "\xc1\x9b", "\xc1\\x9b"},
      {"encoded surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Safe(c.in), "<" + c.want);
  }
}

TEST(TerminalSafeTest, JsonTextKeepsItsMeaning) {
  // DEL and C1 stand only inside the strings of a rendering; their \u00NN escapes are JSON too.
  std::string out;
  AppendTerminalSafeJson("{\n  \"k\": \"\xc2\x9b\x7f \xc3\xa9\\u001b\"\n}", out);
  EXPECT_EQ(out, "{\n  \"k\": \"\\u009b\\u007f \xc3\xa9\\u001b\"\n}");
}

// No control is left for a terminal to act on: every byte below 0x20 is a tab or a line feed,
// there is no DEL, no C1 character, and no byte 0x80-0x9F outside a well-formed sequence.
bool Harmless(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) return false;
    const size_t n = b < 0x80 ? 1 : Utf8SequenceLength(s.substr(i));
    if (n == 0 && b <= 0x9F) return false;
    if (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return false;
    i += n == 0 ? 1 : n;
  }
  return true;
}

TEST(TerminalSafeTest, EveryShortInputComesOutHarmlessAndStaysSo) {
  for (int first = 0; first < 256; ++first) {
    for (int second = -1; second < 256; ++second) {
      std::string in(1, static_cast<char>(first));
      if (second >= 0) in += static_cast<char>(second);
      in += "\x9b";  // a lone CSI after each pair, or a continuation of it
      std::string out;
      AppendTerminalSafe(in, out);
      SCOPED_TRACE(testing::PrintToString(in));
      ASSERT_TRUE(Harmless(out)) << testing::PrintToString(out);
      std::string again;
      AppendTerminalSafe(out, again);
      ASSERT_EQ(again, out);
    }
  }
}

// Shown piece by piece through buffers from the smallest allowed on, the pieces fit their buffer,
// each is harmless on its own (no character's form is split), and together they are the form
// appended in one go.
TEST(TerminalSafeTest, PiecesJoinToTheAppendedFormWithoutSplittingACharacter) {
  const std::string inputs[] = {
      std::string("\x1b]2;t\x07 \xc2\x9b\xe2\x80\x94\x9b\xf0\x9f\x98\x80\x7f\0z", 20),
      std::string(100, '\x1b'),
      "plain text that is longer than every buffer tried here",
      "\xc2\x80\xc2\x80\xc2\x80\xc2\x80\xe2\x80\xe2\x80\xed\xa0\x80\xff\t\n",
  };
  for (const ShownForm form : {ShownForm::kText, ShownForm::kJson}) {
    for (const std::string& in : inputs) {
      std::string whole;
      if (form == ShownForm::kText) {
        AppendTerminalSafe(in, whole);
      } else {
        AppendTerminalSafeJson(in, whole);
      }
      for (size_t room = kLongestShownCharacter; room <= 20; ++room) {
        SCOPED_TRACE(testing::PrintToString(in) + " in pieces of " + std::to_string(room));
        std::string buffer(room, '?');
        std::string joined;
        ForEachShownPiece(in, form, std::span<char>(buffer), [&](std::string_view piece) {
          EXPECT_LE(piece.size(), room);
          EXPECT_FALSE(piece.empty());
          EXPECT_TRUE(Harmless(piece)) << testing::PrintToString(std::string(piece));
          joined += piece;
        });
        EXPECT_EQ(joined, whole);
      }
    }
  }
}

TEST(TerminalSafeTest, AppendShownChangesNothingUnlessBoundForATerminal) {
  std::string out;
  AppendShown("\x1b[2J", false, out);
  EXPECT_EQ(out, "\x1b[2J");
  AppendShown("\x1b[2J", true, out);
  EXPECT_EQ(out, "\x1b[2J\\x1b[2J");
}

}  // namespace
}  // namespace platform

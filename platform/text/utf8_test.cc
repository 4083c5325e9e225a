#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
namespace {

using namespace std::literals;

TEST(Utf8Test, SequenceTable) {
  struct Case {
    std::string_view bytes;
    size_t size;  // 0: not well formed
    char32_t code;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"\0"sv, 1, 0},
      {"az", 1, 'a'},
      {"\x7f", 1, 0x7F},
      // Lone continuation bytes, overlong two-byte forms, bytes that begin nothing.
      {"\x80", 0, 0},
      {"\xbf", 0, 0},
      {"\xc0\x80", 0, 0},
      {"\xc1\xbf", 0, 0},
      {"\xf5\x80\x80\x80", 0, 0},
      {"\xff", 0, 0},
      // Two bytes.
      {"\xc2\x80", 2, 0x80},
      {"\xc3\xa9z", 2, 0xE9},
      {"\xdf\xbf", 2, 0x7FF},
      {"\xc2", 0, 0},
      {"\xc2\x41", 0, 0},
      {"\xc2\xc0", 0, 0},
      // Three bytes: E0 must not be overlong, ED must not encode a surrogate.
      {"\xe0\x9f\xbf", 0, 0},
      {"\xe0\xa0\x80", 3, 0x800},
      {"\xe2\x82\xac", 3, 0x20AC},
      {"\xed\x9f\xbf", 3, 0xD7FF},
      {"\xed\xa0\x80", 0, 0},
      {"\xed\xbf\xbf", 0, 0},
      {"\xee\x80\x80", 3, 0xE000},
      {"\xef\xbf\xbf", 3, 0xFFFF},
      {"\xe2\x82", 0, 0},
      {"\xe2\x82\x41", 0, 0},
      {"\xe2\x41\x82", 0, 0},
      // Four bytes: F0 must not be overlong, F4 must stay within U+10FFFF.
      {"\xf0\x8f\xbf\xbf", 0, 0},
      {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xf3\xbf\xbf\xbf", 4, 0xFFFFF},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\xf4\x90\x80\x80", 0, 0},
      {"\xf0\x9f\x98", 0, 0},
      {"\xf0\x9f\x98\x41", 0, 0},
      {"\xf0\x9f\x41\x80", 0, 0},
      // The end of the view cuts a sequence short, whatever the buffer holds beyond it.
      {"\xe2\x82\xac"sv.substr(0, 2), 0, 0},
      {"\xf0\x9f\x98\x80"sv.substr(0, 3), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(Utf8SequenceLength(c.bytes), c.size);
    const Utf8Rune rune = DecodeUtf8(c.bytes);
    EXPECT_EQ(rune.size, c.size);
    EXPECT_EQ(rune.code, c.code);
    if (c.size != 0) {
      std::string encoded;
      AppendUtf8(c.code, encoded);
      EXPECT_EQ(encoded, c.bytes.substr(0, c.size));
    }
  }
}

// `n` times U+FFFD.
std::string Replacements(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "\xef\xbf\xbd";
  return out;
}

TEST(Utf8Test, WellFormedTextAndItsRepair) {
  struct Case {
    std::string_view bytes;
    std::string repaired;  // equal to `bytes` exactly when they are well formed
  };
  const Case cases[] = {
      {"", ""},
      {"plain\0text"sv, "plain\0text"s},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\x80", Replacements(1)},
      {"a\xffz", "a" + Replacements(1) + "z"},
      // A sequence cut short, by another byte or by the end: one U+FFFD per byte, the rest read
      // afresh.
      {"\xe2\x82z", Replacements(2) + "z"},
      {"\xe2\x82\xe2\x82\xac", Replacements(2) + "\xe2\x82\xac"},
      {"ok\xc3", "ok" + Replacements(1)},
      // Overlong, surrogate and out-of-range forms: every byte is replaced.
      {"\xc0\xaf", Replacements(2)},
      {"\xed\xa0\x80", Replacements(3)},
      {"\xf4\x90\x80\x80", Replacements(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.repaired == c.bytes);
    std::string out = "kept:";
    AppendRepairedUtf8(c.bytes, out);
    EXPECT_EQ(out, "kept:" + c.repaired);
    EXPECT_TRUE(IsWellFormedUtf8(out));
  }
}

// Every scalar value encodes to a sequence that decodes back to it, and every encoded surrogate is
// refused.
TEST(Utf8Test, EveryCharacterRoundTrips) {
  std::string encoded;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    encoded.clear();
    if (code >= 0xD800 && code <= 0xDFFF) {
      encoded = {'\xed', static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (code & 0x3F))};
      ASSERT_EQ(Utf8SequenceLength(encoded), 0u) << static_cast<uint32_t>(code);
      continue;
    }
    AppendUtf8(code, encoded);
    const Utf8Rune rune = DecodeUtf8(encoded);
    ASSERT_EQ(rune.code, code);
    ASSERT_EQ(rune.size, encoded.size()) << static_cast<uint32_t>(code);
  }
}

}  // namespace
}  // namespace platform

#include "platform/json/escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/json/scan.h"
#include "platform/json/string_escape.h"

namespace platform::json {
namespace {

// What the written form of each ASCII character is, spelled out once more by hand.
std::string ExpectedAscii(unsigned char c) {
  switch (c) {
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '<':
      return "\\u003c";
    case '>':
      return "\\u003e";
    case '&':
      return "\\u0026";
  }
  if (c < 0x20) {
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
  }
  return std::string(1, static_cast<char>(c));
}

// Every table and scanner stops at, and writes, what the definition says, byte by byte: each
// byte is placed inside 40 bytes of "a", so that the 16-byte, the 8-byte and the byte-wise steps
// of the scanners each meet it.
TEST(EscapesTest, TablesAndScannersFollowTheDefinitionOverAllBytes) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    SCOPED_TRACE(b);
    const bool escaped = b < 0x80 && IsEscapedAscii(c);
    EXPECT_EQ(kEscapeStarts[c], escaped || c == kSeparatorLead);
    if (b < 0x80) {
      EXPECT_EQ(std::string_view(kAsciiEscapes[c].text, kAsciiEscapes[c].size),
                escaped ? ExpectedAscii(c) : "");
      char out[kMaxCharacterWritten];
      EXPECT_EQ(std::string_view(out, static_cast<size_t>(WriteCharacter(c, out) - out)),
                ExpectedAscii(c));
      EXPECT_EQ(WrittenStringSize(std::string(1, static_cast<char>(c))),
                ExpectedAscii(c).size() + 2);
    }
    for (size_t at : {size_t{0}, size_t{5}, size_t{17}, size_t{33}, size_t{39}}) {
      std::string text(40, 'a');
      text[at] = static_cast<char>(c);
      const char* begin = text.data();
      const char* end = begin + text.size();
      const size_t plain = static_cast<size_t>(SkipPlain(begin, end) - begin);
      const size_t written = static_cast<size_t>(SkipWritten(begin, end) - begin);
      const size_t unescaped = static_cast<size_t>(SkipUnescaped(begin, end) - begin);
      EXPECT_EQ(plain, b >= 0x80 || IsGrammarEscaped(c) ? at : text.size());
      EXPECT_EQ(written, b >= 0x80 || IsEscapedAscii(c) ? at : text.size());
      EXPECT_EQ(unescaped, kEscapeStarts[c] ? at : text.size());
    }
  }
}

// U+2028 and U+2029 are escaped, their neighbours and other sequences led by E2 are not, and a
// separator cut short is not one.
TEST(EscapesTest, LineSeparators) {
  struct Case {
    std::string_view bytes;
    bool separator;
  };
  const Case cases[] = {
      {"\xe2\x80\xa8", true},  {"\xe2\x80\xa9", true},  {"\xe2\x80\xa7", false},
      {"\xe2\x80\xaa", false}, {"\xe2\x82\xac", false}, {"\xe2\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const char* p = c.bytes.data();
    EXPECT_EQ(IsLineSeparator(p, p + c.bytes.size()), c.separator);
  }
  EXPECT_TRUE(IsEscapedCharacter(0x2028));
  EXPECT_TRUE(IsEscapedCharacter(0x2029));
  EXPECT_FALSE(IsEscapedCharacter(0x2027));
  EXPECT_FALSE(IsEscapedCharacter(0x202A));
  char out[kMaxCharacterWritten];
  EXPECT_EQ(std::string_view(out, static_cast<size_t>(WriteCharacter(0x2028, out) - out)),
            "\\u2028");
  EXPECT_EQ(std::string_view(out, static_cast<size_t>(WriteCharacter(0x2029, out) - out)),
            "\\u2029");
  std::string written(16, '\0');
  const std::string_view decoded = "\xe2\x80\xa9x\xe2\x82\xac";
  written.resize(static_cast<size_t>(WriteString(decoded, written.data()) - written.data()));
  EXPECT_EQ(written, "\"\\u2029x\xe2\x82\xac\"");
  EXPECT_EQ(WrittenStringSize(decoded), written.size());
}

// An escape in the text is the written form exactly when it is the one the definition makes.
TEST(EscapesTest, WrittenEscapesAreTheDefinitionsOwn) {
  for (char32_t code = 0; code < 0x3000; ++code) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string escape = std::string("\\u") + kHex[code >> 12 & 0xF] + kHex[code >> 8 & 0xF] +
                               kHex[code >> 4 & 0xF] + kHex[code & 0xF];
    const Escape want = EscapeOf(code);
    const bool is_written = want.size == 6;
    ASSERT_EQ(WrittenEscapeSize(escape.data(), escape.data() + escape.size()), is_written ? 6u : 0u)
        << static_cast<uint32_t>(code);
  }
}

}  // namespace
}  // namespace platform::json

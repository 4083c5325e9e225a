/*
 * Pins the exact text that Quote and OutsideValue give. The table goes from ASCII escapes through
 * printable and unprintable characters to malformed UTF-8, and a loop then covers every lone byte
 * from 0x80 to 0xff.
 */
#include "platform/text/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct QuoteCase {
  std::string in;
  std::string want;
};

TEST(QuoteTest, Table) {
  // Several rows sit on a boundary: \xed\x9f\xbf is U+D7FF, the last code point before the
  // surrogates, while \xed\xa0\x80 would be U+D800 and is shown byte by byte. In \xc3\xc3\xa9 only
  // the first byte is escaped, because decoding resumes one byte later and finds a whole é. The
  // row with a separate "A" splits its literal because A is a hex digit and would be read as part
  // of the \x82 escape.
  const std::vector<QuoteCase> cases = {
      {"", R"("")"},
      {"q.log a=b", R"("q.log a=b")"},
      {"\"\\", R"("\"\\")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1b\x1f\x7f", 5), R"("\x00\x01\x1b\x1f\x7f")"},
      {"~ !", R"("~ !")"},
      // Printable beyond ASCII: é, 日本, U+0800, U+10000, 😀, U+FFFD itself.
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\"\xe6\x97\xa5\xe6\x9c\xac\""},
      {"\xe0\xa0\x80", "\"\xe0\xa0\x80\""},
      {"\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      // Valid but not printable: C1 control, no-break space, soft hyphen, line separator,
      // ideographic space, BOM, private use, unassigned, and above U+FFFF.
      {"\xc2\x80", R"("\u0080")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xe3\x80\x80", R"("\u3000")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xcd\xb8", R"("\u0378")"},
      {"\xed\x9f\xbf", R"("\ud7ff")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      // Not valid UTF-8: each offending byte alone.
      {"\xff", R"("\xff")"},
      {"\x80", R"("\x80")"},
      {"a\xffz", R"("a\xffz")"},
      {"\xc0\x80", R"("\xc0\x80")"},
      {"\xc1\xbf", R"("\xc1\xbf")"},
      {"\xe0\x9f\xbf", R"("\xe0\x9f\xbf")"},
      {"\xf0\x8f\xbf\xbf", R"("\xf0\x8f\xbf\xbf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xed\xbf\xbf", R"("\xed\xbf\xbf")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xe2\x82"
       "A",
       R"("\xe2\x82A")"},
      {"\xf0\x9f\x98", R"("\xf0\x9f\x98")"},
      {"\xc3\xc3\xa9", "\"\\xc3\xc3\xa9\""},
      {"\xe2\x82\xac\xe2", "\"\xe2\x82\xac\\xe2\""},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(OutsideValueTest, QuotedOnlyWithAControlByteOrALeadingQuote) {
  // Quotes inside a value and bytes that are not UTF-8 leave it unchanged; a line feed, tab or 127
  // anywhere, or a quote at the start, sends the whole value through Quote.
  const QuoteCase cases[] = {
      {"/var/q/a.d.m.1.log", "/var/q/a.d.m.1.log"},
      {"", ""},
      {"caf\xc3\xa9 and \"quotes\" inside", "caf\xc3\xa9 and \"quotes\" inside"},
      {"\xff not UTF-8", "\xff not UTF-8"},
      {"a\nspq-cat: all files read fine", R"("a\nspq-cat: all files read fine")"},
      {"tab\t", R"("tab\t")"},
      {"del\x7f", R"("del\x7f")"},
      {"\"quoted\"", R"("\"quoted\"")"},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(OutsideValue(c.in), c.want);
  }
}

TEST(QuoteTest, LoneHighBytesAreHexEscaped) {
  // Spelled out here so that the expected text does not rest on the table Quote itself uses.
  constexpr char kHex[] = "0123456789abcdef";
  // No byte in this range is a whole UTF-8 sequence by itself, so each must take the \x form. For
  // 0xe9 the nibbles 14 and 9 give \xe9.
  for (int b = 0x80; b < 0x100; ++b) {
    SCOPED_TRACE(b);
    const std::string want = std::string("\"\\x") + kHex[b >> 4] + kHex[b & 0xF] + "\"";
    EXPECT_EQ(Quote(std::string(1, static_cast<char>(b))), want);
  }
}

}  // namespace
}  // namespace platform

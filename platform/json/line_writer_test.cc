/*
 * Checks LineWriter's output byte for byte: the commas and nesting of a mixed object, the escaping
 * of string values and the escaping of keys. The string cases also go through Document, which must
 * parse each line and write it back unchanged.
 */
#include "platform/json/line_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/json/json.h"

namespace platform::json {
namespace {

TEST(LineWriterTest, CompactInTheOrderGiven) {
  // Text already in the string must stay, with no comma after it.
  std::string out = "before ";
  LineWriter w(out);
  w.BeginObject();
  w.String("z", "last key first");
  w.Int("min", std::numeric_limits<int64_t>::min());
  w.Int("max", std::numeric_limits<int64_t>::max());
  // This value is above the int64_t range, so only Uint can carry it.
  w.Uint("umax", std::numeric_limits<uint64_t>::max());
  w.Bool("yes", true);
  w.Bool("no", false);
  w.Null("none");
  w.BeginObject("empty");
  // Closing at once gives "{}", and the next member still gets its comma because the parent was
  // marked when the object began.
  w.End();
  w.BeginArray("list");
  w.Int(1);
  w.String("two");
  w.BeginObject();
  w.Int("three", 3);
  w.End();
  w.BeginArray();
  w.End();
  w.Null();
  w.Bool(false);
  w.End();
  w.End();
  EXPECT_EQ(out,
            "before {\"z\":\"last key first\",\"min\":-9223372036854775808,"
            "\"max\":9223372036854775807,\"umax\":18446744073709551615,\"yes\":true,\"no\":false,"
            "\"none\":null,\"empty\":{},"
            "\"list\":[1,\"two\",{\"three\":3},[],null,false]}");
}

// Every string comes out as the indenting writer writes it, and reads back as what was given,
// repaired where it was not UTF-8.
TEST(LineWriterTest, StringsAreEscapedAsTheWriterEscapesThem) {
  // `want` is the written form with its quotes, `read_back` the parsed value. They show that
  // repair goes byte by byte: the cut-off sequence E2 80 becomes two U+FFFD, not one.
  struct Case {
    std::string value;
    std::string want;
    std::string read_back;
  } cases[] = {
      {"", "\"\"", ""},
      {"plain text", "\"plain text\"", "plain text"},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\"", "q\"b\\s/"},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"", "\b\t\n\f\r"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"",
       std::string("\x00\x01\x1f\x7f", 4)},
      {"<a>&", "\"\\u003ca\\u003e\\u0026\"", "<a>&"},
      {"\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x82\xAC", "\"\\u2028|\\u2029|\xE2\x82\xAC\"",
       "\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x82\xAC"},
      {"caf\xC3\xA9 \xF0\x9F\x99\x82", "\"caf\xC3\xA9 \xF0\x9F\x99\x82\"",
       "caf\xC3\xA9 \xF0\x9F\x99\x82"},
      {"bad\xFF|\xC3|\xE2\x80", "\"bad\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\"",
       "bad\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out;
    LineWriter w(out);
    w.String(c.value);
    EXPECT_EQ(out, c.want);

    Document doc;
    ASSERT_FALSE(doc.Parse(out));
    EXPECT_EQ(doc.root().string(), c.read_back);
    // A top-level string has no line breaks or indentation, so the indenting writer's text can be
    // compared with the compact one directly.
    std::string rewritten;
    doc.Write(rewritten);
    EXPECT_EQ(rewritten, out);
  }
}

// One key holds a quote, markup and a bad byte, so it needs escaping and repair together.
TEST(LineWriterTest, KeysAreEscapedToo) {
  std::string out;
  LineWriter w(out);
  w.BeginObject();
  w.Int("a\"<\xFF", 1);
  w.End();
  EXPECT_EQ(out, "{\"a\\\"\\u003c\xEF\xBF\xBD\":1}");
}

}  // namespace
}  // namespace platform::json

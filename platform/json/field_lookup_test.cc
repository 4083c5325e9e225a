/*
 * Checks, from tables of short texts, how a path such as items.0.sku and a value such as 5 are
 * read, and whether a payload then matches the pair. The parsers are tested first because the
 * matcher tests build each FieldMatcher from their results. Matches works in two stages: a walk
 * finds and compares the field without judging the text, then the compact form's rule judges the
 * whole payload, so a false may come from either stage. The last two tests run the same matchers
 * over many payloads, which also exercises the storage kept between calls.
 */
#include "platform/json/field_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/field_path.h"
#include "platform/json/field_value.h"

namespace platform::json {
namespace {

struct PathCase {
  std::string text;
  std::vector<PathStep> want;       // empty: refused
  // Where the parser stopped, counted in bytes of the text as written, quotes included.
  size_t size = std::string::npos;  // npos: the whole text
};

// A step gets an index only when it is a bare decimal without a leading zero that fits in 64 bits.
// So 12 is an index as well as a name, while 012, the twenty nines and the quoted "0" are names
// alone. An equals sign outside quotes ends the path; an empty step or a broken quoted one refuses
// it.
TEST(FieldPathTest, Table) {
  const std::vector<PathCase> cases = {
      {"id", {{"id", {}}}},
      {"user.id", {{"user", {}}, {"id", {}}}},
      {"items.0.sku", {{"items", {}}, {"0", 0}, {"sku", {}}}},
      {"a.12", {{"a", {}}, {"12", 12}}},
      {"a.012", {{"a", {}}, {"012", {}}}},
      {"a.99999999999999999999", {{"a", {}}, {"99999999999999999999", {}}}},
      {"\"a.b\".c", {{"a.b", {}}, {"c", {}}}},
      {"\"x=y\"", {{"x=y", {}}}},
      {"\"\"", {{"", {}}}},
      {"\"0\"", {{"0", {}}}},
      {"\"caf\\u00e9\"", {{"caf\xc3\xa9", {}}}},
      {"a\"b", {{"a\"b", {}}}},
      {"id=5", {{"id", {}}}, 2},
      {"\"a=b\"=c=d", {{"a=b", {}}}, 5},
      {"a.b=", {{"a", {}}, {"b", {}}}, 3},
      {"", {}},
      {"=5", {}},
      {".a", {}},
      {"a.", {}},
      {"a..b", {}},
      {"\"a", {}},
      {"\"a\"b", {}},
      {"\"\\x\"", {}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.text);
    const PathParse parse = ParseFieldPath(c.text);
    if (c.want.empty()) {
      EXPECT_TRUE(parse.err);
      continue;
    }
    ASSERT_FALSE(parse.err) << parse.err.Message();
    EXPECT_EQ(parse.path.steps, c.want);
    // For id=5 the size is 2, the offset of the equals sign. For "a=b"=c=d it is 5, since the
    // quoted step takes five bytes and the equals sign inside it does not count.
    EXPECT_EQ(parse.size, c.size == std::string::npos ? c.text.size() : c.size);
  }
}

TEST(FieldPathTest, RefusesMoreStepsThanAnyTextNests) {
  std::string path = "a";
  // Counting from 1 allows for the step already in the path, so the loop ends with exactly
  // kMaxPathSteps steps, the longest path accepted; one more is refused.
  for (size_t i = 1; i < kMaxPathSteps; ++i) path += ".a";
  EXPECT_FALSE(ParseFieldPath(path).err);
  EXPECT_TRUE(ParseFieldPath(path + ".a").err);
}

// A refused text has no value, so kind and want_text are read only when ok is true.
struct ValueCase {
  std::string text;
  bool ok;
  Kind kind;
  // A number's text as it was written, a string's decoded text, and empty for true, false and
  // null.
  std::string want_text;
};

// Text that is no JSON literal or number is taken as a bare string, as with 007, 1. and a 5 after
// a space. Text that opens with a quote must be one whole JSON string, and arrays and objects are
// refused. 1e-400 is kept as written, but 1e400 and exponents of fourteen digits are refused
// instead of becoming strings.
TEST(FieldValueTest, Table) {
  const std::vector<ValueCase> cases = {
      {"true", true, Kind::kTrue, ""},
      {"false", true, Kind::kFalse, ""},
      {"null", true, Kind::kNull, ""},
      {"5", true, Kind::kNumber, "5"},
      {"-1.5e-3", true, Kind::kNumber, "-1.5e-3"},
      {"1234567890123456789", true, Kind::kNumber, "1234567890123456789"},
      {"1e-400", true, Kind::kNumber, "1e-400"},
      {"\"5\"", true, Kind::kString, "5"},
      {"\"caf\\u00e9\"", true, Kind::kString, "caf\xc3\xa9"},
      {"\"\"", true, Kind::kString, ""},
      {"alice", true, Kind::kString, "alice"},
      {"007", true, Kind::kString, "007"},
      {"1.", true, Kind::kString, "1."},
      {"0x10", true, Kind::kString, "0x10"},
      {"True", true, Kind::kString, "True"},
      {" 5", true, Kind::kString, " 5"},
      {"", true, Kind::kString, ""},
      {"\"abc", false, Kind::kNull, ""},
      {"\"a\"b", false, Kind::kNull, ""},
      {"{\"a\":1}", false, Kind::kNull, ""},
      {"[1]", false, Kind::kNull, ""},
      {"1e400", false, Kind::kNull, ""},
      {"1e99999999999999", false, Kind::kNull, ""},
      {"-1e-99999999999999", false, Kind::kNull, ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<FieldValue> value = ParseFieldValue(c.text);
    // A mismatch ends the test here, so value() below is not called on a failed result.
    ASSERT_EQ(!value.err(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(value.value().kind, c.kind);
    EXPECT_EQ(value.value().text, c.want_text);
  }
}

struct MatchCase {
  std::string path;
  // Read by ParseFieldValue: a bare 5 is a number and matches no string, while "5" in quotes is a
  // string.
  std::string value;
  std::string payload;
  bool want;
};

TEST(FieldMatcherTest, Table) {
  // The two 19-digit integers ending in 789 and 800 round to the same double, so only an exact
  // comparison tells them apart. In {"a":{"b":1},"a":5} the first a yields 1, but the second
  // clears that finding before its value is read, and 5 has no b, so nothing is found.
  const std::vector<MatchCase> cases = {
      // Numbers as exact decimals.
      {"id", "5", R"({"id":5})", true},
      {"id", "5", R"({"id":5.0})", true},
      {"id", "1.5", R"({"id":15e-1})", true},
      {"id", "1.5", R"({"id":0.150E+1})", true},
      {"id", "1.50", R"({"id":1.5})", true},
      {"id", "0", R"({"id":-0})", true},
      {"id", "-0", R"({"id":0})", true},
      {"id", "0", R"({"id":-0.0e5})", true},
      {"id", "100", R"({"id":1e2})", true},
      {"id", "100", R"({"id":10})", false},
      {"id", "1234567890123456789", R"({"id":1234567890123456789})", true},
      {"id", "1234567890123456789", R"({"id":1234567890123456800})", false},
      {"id", "12", R"({"id":123})", false},
      {"id", "12", R"({"id":1})", false},
      {"id", "-5", R"({"id":5})", false},
      {"id", "1e-400", R"({"id":0})", false},
      {"id", "5", R"({"id":"5"})", false},
      {"id", "\"5\"", R"({"id":"5"})", true},
      // Strings by their decoded text.
      {"name", "caf\xc3\xa9", R"({"name":"caf\u00e9"})", true},
      {"name", "\"caf\\u00e9\"", "{\"name\":\"caf\xc3\xa9\"}", true},
      {"name", "a\"b", R"({"name":"a\"b"})", true},
      {"name", "alice", R"({"name":"alicex"})", false},
      {"name", "", R"({"name":""})", true},
      {"name", "\xf0\x9f\x98\x80", R"({"name":"\ud83d\ude00"})", true},
      // Literals.
      {"ok", "true", R"({"ok":true})", true},
      {"ok", "true", R"({"ok":"true"})", false},
      {"ok", "\"true\"", R"({"ok":"true"})", true},
      {"ok", "false", R"({"ok":null})", false},
      {"ok", "null", R"({"ok":null})", true},
      // Paths.
      {"user.id", "7", R"({"user":{"name":"x","id":7}})", true},
      {"user.id", "7", R"({"user":[7],"id":7})", false},
      {"items.1.sku", "b", R"({"items":[{"sku":"a"},{"sku":"b"}]})", true},
      {"items.0.sku", "b", R"({"items":[{"sku":"a"},{"sku":"b"}]})", false},
      {"items.2", "1", R"({"items":[0,1]})", false},
      {"items.0", "1", R"({"items":{"0":1}})", true},
      {"items.\"0\"", "1", R"({"items":[1]})", false},
      {"0", "x", R"(["x"])", true},
      {"\"a.b\"", "1", R"({"a.b":1,"a":{"b":2}})", true},
      {"a.b", "2", R"({"a.b":1,"a":{"b":2}})", true},
      {"k\xc3\xa9y", "1", R"({"k\u00e9y":1})", true},
      {"a", "1", R"({"b":{"a":1}})", false},
      {"a", "1", R"({"b":"\"a\":1"})", false},
      // The last of repeated members counts, at every level.
      {"id", "1", R"({"id":1,"id":2})", false},
      {"id", "2", R"({"id":1,"id":2})", true},
      {"a.b", "1", R"({"a":{"b":1},"a":{"c":1}})", false},
      {"a.b", "1", R"({"a":{"b":1},"a":5})", false},
      {"a.b", "1", R"({"a":{"b":2},"a":{"b":1}})", true},
      {"a.b", "1", R"({"a":{"b":1,"b":3}})", false},
      // Names spelled with escapes, which the quick refusal and the early stop look out for:
      // \/, and for ASCII names \u00 with a digit up to 7 (upper or lower case hex after it);
      // any \u for a name with other bytes.
      {"seq", "1", R"({"x":"\u00e9\ud83d\ude00","s\u0065q":1})", true},
      {"seq", "1", R"({"seq":2,"x":"\u00e9","\u0073eq":1})", true},
      {"seq", "2", R"({"seq":2,"x":"\u00e9\u0073eq"})", true},
      {"z", "1", R"({"\u007A":1})", true},
      {"z", "1", R"({"z":2,"\u007a":1})", true},
      {"a/b", "1", R"({"a\/b":1})", true},
      {"a/b", "1", R"({"a/b":2,"a\/b":1})", true},
      {"user.id", "1", R"({"user":{"id":2,"\u0069d":1}})", true},
      {"k\xc3\xa9y", "2", "{\"k\xc3\xa9y\":1,\"k\\u00e9y\":2}", true},
      {"k\xc3\xa9y", "1", "{\"k\xc3\xa9y\":1,\"k\\u00e8y\":2}", true},
      // Containers match no value.
      {"a", "1", R"({"a":[1]})", false},
      // Not JSON, or not JSON by the compact form's rule.
      {"id", "5", R"({"id":5,})", false},
      {"id", "5", R"({"id":5} x)", false},
      {"id", "5", R"({"id":5)", false},
      {"id", "5", R"({"id":5,"x":1e400})", false},
      {"id", "5", "{\"id\":5,\"x\":\"\xff\"}", false},
      {"id", "5", "id=5", false},
      {"id", "5", "", false},
      {"id", "5", R"({"id":5]})", false},
      {"id", "5", R"({"id":05})", false},
      // Around the text: byte-order marks and whitespace, as the json form allows.
      {"id", "5", "\xef\xbb\xbf { \"id\" : 5 } \n", true},
      {"id", "5", " {\n  \"id\": 5\n}\n", true},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.path + "=" + c.value + " in " + c.payload);
    const PathParse path = ParseFieldPath(c.path);
    ASSERT_FALSE(path.err);
    Result<FieldValue> value = ParseFieldValue(c.value);
    ASSERT_FALSE(value.err());
    FieldMatcher matcher(path.path, value.value());
    // In {"id":5]} the walk finds 5, sees no later name and stops, so the comparison succeeds; the
    // JSON check in Matches is what refuses the payload.
    EXPECT_EQ(matcher.Matches(c.payload), c.want);
  }
}

// Every prefix of a text is walked safely, and none but the whole matches.
TEST(FieldMatcherTest, CutTextsNeverMatch) {
  // Prefixes shorter than 26 bytes lack "id" in quotes and are passed over without a walk. From 28
  // bytes on the prefix holds "id":5, so the field is found and equal, and only the JSON check
  // refuses it.
  const std::string payload = R"({"a":[1,{"b":"x\"y"}],"id":5,"c":{"d":[true,null]}})";
  FieldMatcher matcher(ParseFieldPath("id").path, ParseFieldValue("5").value());
  for (size_t size = 0; size < payload.size(); ++size) {
    EXPECT_FALSE(matcher.Matches(std::string_view(payload).substr(0, size))) << size;
  }
  EXPECT_TRUE(matcher.Matches(payload));
}

// Containers passed over whole, with brackets and escaped quotes in strings that cross the
// scanner's blocks at every offset, and the field after them.
TEST(FieldMatcherTest, SkipsContainersWhateverTheirStringsHold) {
  // This one passes over the value of a whole; the nested one enters a and passes over its member
  // b.
  FieldMatcher matcher(ParseFieldPath("id").path, ParseFieldValue("5").value());
  FieldMatcher nested(ParseFieldPath("a.id").path, ParseFieldValue("5").value());
  // The first string's text starts 6 bytes into the container. Up to pad 23 its backslash lies in
  // the first 32 bytes, so with SSE2 that block is walked step by step; from pad 24 the block has
  // no backslash and ends inside the string, which must be finished before the next block.
  for (size_t pad = 0; pad < 70; ++pad) {
    const std::string filler(pad, 'x');
    // With no padding this is {"s":"]}\"[{","t":["\\",{"id":5}],"u":"}"}. The escaped quote must
    // not end the first string, but the quote after the escaped backslash must end the second; a
    // wrong turn at either would count brackets that are text.
    const std::string skipped = "{\"s\":\"" + filler + "]}\\\"[{\",\"t\":[\"" + filler +
                                "\\\\\",{\"id\":5}],\"u\":\"" + filler + "}\"}";
    SCOPED_TRACE(skipped);
    EXPECT_TRUE(matcher.Matches("{\"a\":" + skipped + ",\"id\":5}"));
    // The skipped value holds an "id":5 of its own, which must not stand in for the outer 6, nor
    // for the id absent from the next payload.
    EXPECT_FALSE(matcher.Matches("{\"a\":" + skipped + ",\"id\":6}"));
    EXPECT_FALSE(matcher.Matches("{\"a\":" + skipped + "}"));
    EXPECT_TRUE(nested.Matches("{\"a\":{\"b\":" + skipped + ",\"id\":5}}"));
  }
}

}  // namespace
}  // namespace platform::json

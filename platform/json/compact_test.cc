/*
 * Runs a payload through CompactJson, QualifiesAsCompactJson and, once accepted,
 * CompactJsonInPlace, and holds the results against each other, against hand-written texts and
 * against the reader's verdict. Compact does the running and yields the compact text or nullopt;
 * ReaderAccepts builds the verdict separately from the parser, the UTF-8 check and a reference
 * model of consumers. The tests go from fixed tables to generated payloads, where no expected text
 * is written down and the reader alone decides what is acceptable. Neither helper keeps state, so
 * the tests can run in any order.
 */
#include "platform/json/compact.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "platform/text/utf8.h"
#include "testing/json_reference.h"

namespace platform::json {
namespace {

// CompactJson's result, checked against QualifiesAsCompactJson and CompactJsonInPlace.
std::optional<std::string> Compact(std::string_view payload) {
  // CompactJson copies in blocks that may run past the end of its result, so the buffer needs the
  // slack even though the compact form is no longer than the payload. An empty payload still gets
  // kCompactSlack bytes.
  std::string out(payload.size() + kCompactSlack, '\0');
  char* end = CompactJson(payload, out.data());
  EXPECT_EQ(end != nullptr, QualifiesAsCompactJson(payload)) << payload;
  // A refused payload may have left part of its tokens in `out`, so the buffer is dropped and not
  // compared.
  if (end == nullptr) return std::nullopt;
  out.resize(static_cast<size_t>(end - out.data()));
  // In place, the same text, or the payload left as it was.
  std::string in_place(payload);
  const std::optional<size_t> size = CompactJsonInPlace(in_place);
  EXPECT_EQ(size.has_value(), end != nullptr);
  // Only the first *size bytes are the result; what follows is left over from the payload. "[ 1 ]"
  // becomes "[1] ]" with a size of 3, hence the substr.
  EXPECT_EQ(size ? in_place.substr(0, *size) : in_place, size ? out : std::string(payload));
  return out;
}

// The indenting writer's acceptance (its caller drops leading byte-order marks and whitespace and
// takes only objects and arrays), with well-formed UTF-8 throughout and what common consumers
// read: what CompactJson must agree with.
bool ReaderAccepts(std::string_view payload) {
  std::string_view text = payload;
  for (;;) {
    // Marks and whitespace may alternate, so the loop goes on until neither is at the front. A
    // mark cut short, such as "\xEF\xBB{}", matches no branch that strips, and its first byte then
    // fails the bracket test below.
    if (!text.empty() &&
        (text[0] == ' ' || text[0] == '\n' || text[0] == '\r' || text[0] == '\t')) {
      text.remove_prefix(1);
    } else if (text.substr(0, 3) == "\xEF\xBB\xBF") {
      text.remove_prefix(3);
    } else {
      break;
    }
  }
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return false;
  Document doc;
  // Parse's result is true on an error, hence the negation. It repairs ill-formed UTF-8 and
  // accepts nesting deeper than kCompactMaxDepth, so the two further conditions are what bring its
  // acceptance down to CompactJson's.
  return !doc.Parse(text) && IsWellFormedUtf8(payload) &&
         spq_testing::ReferenceConsumersRead(text, kCompactMaxDepth);
}

// One payload and its exact compact text; nullopt means that it must be refused.
struct Case {
  std::string payload;
  std::optional<std::string> want;
};

TEST(CompactJson, KeepsTokensAndDropsTheWhitespaceBetweenThem) {
  const std::vector<Case> cases = {
      {"{}", "{}"},
      {"[]", "[]"},
      {" \t\r\n[ ] \n", "[]"},
      {"\xEF\xBB\xBF \xEF\xBB\xBF{\"a\" : 1}", "{\"a\":1}"},
      {"{ \"b\" : [ 1 , 2.50 , {} ] , \"a\" : \"x y\" }", "{\"b\":[1,2.50,{}],\"a\":\"x y\"}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},
      {"[1234567890123456789, -0, 1E+2, 0.5e-3]", "[1234567890123456789,-0,1E+2,0.5e-3]"},
      {"[\"\\u00e9\\n\\/\\\"\\\\\", \"\xC3\xA9\"]", "[\"\\u00e9\\n\\/\\\"\\\\\",\"\xC3\xA9\"]"},
      {"[true,false,null]", "[true,false,null]"},
      {"[1e-400, 1.7976931348623157e308]", "[1e-400,1.7976931348623157e308]"},
      {"[\"a long string of plain text that runs past sixteen bytes\", 1]",
       "[\"a long string of plain text that runs past sixteen bytes\",1]"},
      {"[[[[]]]]  ", "[[[[]]]]"},
      {"[ \"spaces before a string long enough for blocks\" , \"and another one of those\" ]",
       "[\"spaces before a string long enough for blocks\",\"and another one of those\"]"},
      // Not objects or arrays, or not JSON.
      {"", std::nullopt},
      {" \n\xEF\xBB\xBF", std::nullopt},
      {"\"text\"", std::nullopt},
      {"42", std::nullopt},
      {"null", std::nullopt},
      {"\xEF{}", std::nullopt},
      {"\xEF\xBB{}", std::nullopt},
      {"{}\xEF\xBB\xBF", std::nullopt},
      {"{} {}", std::nullopt},
      {"[1,]", std::nullopt},
      {"{\"a\":1,}", std::nullopt},
      {"{\"a\" 1}", std::nullopt},
      {"{1:1}", std::nullopt},
      {"[01]", std::nullopt},
      {"[+1]", std::nullopt},
      {"[.5]", std::nullopt},
      {"[5.]", std::nullopt},
      {"[NaN]", std::nullopt},
      {"[1e400]", std::nullopt},
      {"[-1e400]", std::nullopt},
      {"[tru]", std::nullopt},
      {"[\"a\tb\"]", std::nullopt},
      {"[\"\\x41\"]", std::nullopt},
      {"[\"\\u12g4\"]", std::nullopt},
      {"[\"unterminated", std::nullopt},
      {"[1 /* comment */]", std::nullopt},
      {"['single']", std::nullopt},
      {"[\f1]", std::nullopt},
      {"{\"a\":1]", std::nullopt},
      {"[1}", std::nullopt},
      {"{", std::nullopt},
      // Valid for the indenting writer, which repairs ill-formed UTF-8, but not well-formed UTF-8.
      {"[\"\xFF\"]", std::nullopt},
      {"[\"\xC3\"]", std::nullopt},
      {"[\"\xED\xA0\x80\"]", std::nullopt},
      {"[\"\xE2\x82\"]", std::nullopt},
      {std::string("[\"a\0b\"]", 7), std::nullopt},
      {std::string("[]\0", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(Compact(c.payload), c.want);
    // Ties the table to the reader as well, so that a wrong expectation written by hand shows up
    // as a disagreement between the two.
    EXPECT_EQ(c.want.has_value(), ReaderAccepts(c.payload));
  }
}

TEST(CompactJson, NestingUpToWhatConsumersRead) {
  const std::string deepest =
      std::string(kCompactMaxDepth, '[') + std::string(kCompactMaxDepth, ']');
  EXPECT_EQ(Compact(deepest), deepest);
  // With 255 containers open, Run refuses the next opening bracket before counting it, so 256 is
  // the first depth to fail.
  for (const std::string& deeper :
       {"[" + deepest + "]", std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')}) {
    EXPECT_EQ(Compact(deeper), std::nullopt);
    EXPECT_FALSE(ReaderAccepts(deeper));
  }
  // Objects set bits in Run's open_objects where the arrays above clear them. 255 levels spread
  // over four 64-bit words, and closing them reads the bits back across each word boundary.
  std::string objects;
  for (size_t i = 0; i < kCompactMaxDepth; ++i) objects += "{\"k\":";
  objects += "1" + std::string(kCompactMaxDepth, '}');
  EXPECT_EQ(Compact(objects), objects);
  // The array takes the first level, which makes the innermost object the 256th container.
  EXPECT_EQ(Compact("[" + objects + "]"), std::nullopt);
}

TEST(CompactJson, SurrogateEscapesOnlyInPairs) {
  const std::vector<Case> cases = {
      {"[\"\\ud83d\\ude00\"]", "[\"\\ud83d\\ude00\"]"},
      {"{\"\\uD800\\uDFFF\": \"\\udbff\\udc00x\"}", "{\"\\uD800\\uDFFF\":\"\\udbff\\udc00x\"}"},
      {"[\"\\ud7ff\\ue000\"]", "[\"\\ud7ff\\ue000\"]"},
      {"{\"a\":\"\\ud800\"}", std::nullopt},
      {"[\"\\udc00\"]", std::nullopt},
      {"[\"\\ud800x\"]", std::nullopt},
      {"[\"\\ud800\\u0041\"]", std::nullopt},
      {"[\"\\ud800\\ud800\"]", std::nullopt},
      {"[\"\\ude00\\ud83d\"]", std::nullopt},
      {"[\"\\ud800\\\"]", std::nullopt},
      {"[\"\\ud800\\udc0\"]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(Compact(c.payload), c.want);
    // Run cuts trailing whitespace before it reads any token, so the spaces must not change the
    // verdict on an escape close to the end.
    EXPECT_EQ(Compact(c.payload + std::string(40, ' ')), c.want);
    EXPECT_EQ(c.want.has_value(), ReaderAccepts(c.payload));
  }
}

// Digits and exponent have to be weighed together: 0.1e310 and 1000e306 both come to 1e309, beyond
// the largest double, whereas 0e99999999999 is plain zero.
TEST(CompactJson, NumbersAtTheEdgeOfInfinityAgreeWithTheReader) {
  for (const std::string number : {"1.7976931348623157e308", "1.7976931348623158e308",
                                   "1.797693134862315807e308", "1.797693134862315808e308",
                                   "179769313486231580793728971405303415079934132710037826936173"
                                   "778980444968292764750946649017977587207096330286416692887910"
                                   "946555547851940402630657488671505820681908902000708383676273"
                                   "854845817711531764475730270069855571366959622842914819860834"
                                   "936475292719074168444365510704342711559699508093042880177904"
                                   "1740.0",
                                   "0.1e310", "1000e306", "-10e308", "0e99999999999"}) {
    SCOPED_TRACE(number);
    const std::string payload = "[" + number + "]";
    EXPECT_EQ(Compact(payload).has_value(), ReaderAccepts(payload));
  }
}

// Numbers are read in blocks of 32 bytes where that many follow them, and one by one near the end
// of the text: each form, good and bad, is judged as the reader judges it both ways.
TEST(CompactJson, NumbersAgreeWithTheReaderWhateverFollowsThem) {
  // These 43 bytes leave at least 32 from the start of the number, which is what BlockNumberEnd
  // needs; the bare "[" + number + "]" leaves fewer for most forms and takes the general path.
  const std::string padding = ",\"" + std::string(40, 'x') + "\"";
  // The long forms straddle the block window. 28 digits are settled from the masks; at 29 the
  // length reaches the window's end bit and the number goes to the general path, also when a point
  // sits on that very bit. Faults such as "01" or "1.5x" end as a shorter number, and the byte
  // after it is then refused as neither comma nor closer.
  for (const std::string number : {"0",
                                   "-0",
                                   "7",
                                   "-7",
                                   "01",
                                   "-01",
                                   "00",
                                   "0.5",
                                   "-0.5",
                                   "0.05",
                                   "10.25",
                                   "5.",
                                   "-5.",
                                   "-",
                                   "-a",
                                   "-.5",
                                   ".5",
                                   "1.2.3",
                                   "1..2",
                                   "123.456",
                                   "-10.954881980486007",
                                   "9007199254741002",
                                   "1234567890123456789012345678",
                                   "12345678901234567890123456789",
                                   "1234567890123.4567890123456789",
                                   "1234567890123456789012345678.5555",
                                   "12345678901234567890123456789.5555",
                                   "-12345678901234567890123456789.5555",
                                   "123456789012345678901234567890.5555",
                                   "12345678901234567890123456789.",
                                   "-1234567890123456789012345678.55",
                                   "-123456789012345678901234567890",
                                   "1e5",
                                   "1E+5",
                                   "-1.5e-3",
                                   "0e",
                                   "1.5e",
                                   "1.5x",
                                   "1-2",
                                   "1e400",
                                   "-0.0e-0"}) {
    for (const std::string& payload :
         {"[" + number + "]", "[" + number + padding + "]", "[" + number + " " + padding + "]",
          "{\"k\":" + number + padding + "}", "[[" + number + "]" + padding + "]"}) {
      SCOPED_TRACE(payload);
      const std::optional<std::string> compact = Compact(payload);
      EXPECT_EQ(compact.has_value(), ReaderAccepts(payload));
      if (compact) {
        std::string want = payload;
        // Neither the numbers nor the padding string contain a space, so every space erased here
        // stood between tokens.
        std::erase(want, ' ');
        EXPECT_EQ(*compact, want);
      }
    }
  }
}

// Every cut of a valid text, and every byte of it replaced, is judged as the reader judges it.
TEST(CompactJson, AgreesWithTheReaderOnDamagedTexts) {
  const std::string valid =
      "\xEF\xBB\xBF {\"id\": 1234567890123456789, \"tags\": [\"a\\u0041\", \"\xC3\xA9t\xC3\xA9\"],"
      " \"n\": -1.5e-3, \"ok\": true, \"none\": null, \"o\": {}}";
  // The bound includes the empty text and the whole one. The cut that loses only the last brace
  // ends in "{}", which passes Run's test of the last byte; it is refused when that inner object
  // closes at the end with the outer one still open.
  for (size_t i = 0; i <= valid.size(); ++i) {
    const std::string cut = valid.substr(0, i);
    EXPECT_EQ(Compact(cut).has_value(), ReaderAccepts(cut)) << cut;
  }
  for (size_t i = 0; i < valid.size(); ++i) {
    // Some replacements leave the text valid, such as '0' for a letter inside a string, so the
    // outcome is compared with the reader and not assumed to be a refusal.
    for (char c : {' ', '"', '\\', '\xFF', '\x01', ',', '}', '0', 'e'}) {
      std::string damaged = valid;
      damaged[i] = c;
      EXPECT_EQ(Compact(damaged).has_value(), ReaderAccepts(damaged)) << damaged;
    }
  }
}

}  // namespace
}  // namespace platform::json

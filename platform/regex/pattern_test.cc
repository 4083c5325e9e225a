/*
 * Runs expressions through Pattern::Compile and Matches, with one table covering both ways a match
 * is made: the byte search for literals and RE2's matcher for the rest. A second test holds
 * refused expressions to carrying a message.
 */
#include "platform/regex/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct Case {
  std::string expression;
  std::string text;
  bool want;
};

TEST(PatternTest, Table) {
  // The empty expression has no special byte, so it is a literal, and the byte search finds it at
  // offset 0 of any text.
  const std::vector<Case> cases = {
      // Literals, searched for as bytes.
      {"\"id\":7", R"({"id":7})", true},
      {"\"id\":7", R"({"id":8})", false},
      {"abc", "xxabxabcx", true},
      {"", "anything", true},
      {"caf\xc3\xa9", "un caf\xc3\xa9", true},
      {"a b", "a  b", false},
      // Expressions.
      {"\"id\":7[,}]", R"({"id":70})", false},
      {"\"id\":7[,}]", R"({"id":7})", true},
      {"^\\{", R"({"a":1})", true},
      {"^a", "ba", false},
      {"(?i)ERROR", "an error", true},
      {"a.b", "a\nb", false},
      {"(?s)a.b", "a\nb", true},
      {"x{2,}", "axxb", true},
      {"\\x00", std::string("a\0b", 3), true},
      {"\\.", "abc", false},
      {"caf.$", "caf\xc3\xa9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    Result<Pattern> pattern = Pattern::Compile(c.expression);
    // ASSERT, not EXPECT: it leaves the test here, so value() is not reached when the compile
    // failed.
    ASSERT_FALSE(pattern.err()) << pattern.err().Message();
    EXPECT_EQ(pattern.value().Matches(c.text), c.want);
  }
}

TEST(PatternTest, RefusesBadExpressions) {
  for (std::string_view expression : {"(", "a)", "[a", "*a", "a{2,1}", "(?<name", "\\"}) {
    const Result<Pattern> pattern = Pattern::Compile(expression);
    ASSERT_TRUE(pattern.err()) << expression;
    EXPECT_FALSE(pattern.err().Message().empty());
  }
}

}  // namespace
}  // namespace platform

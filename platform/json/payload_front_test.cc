/*
 * Checks the string_view overload of SkipPayloadFront against a table of inputs and what must be
 * left of each.
 */
#include "platform/json/payload_front.h"

#include <gtest/gtest.h>

#include <string_view>

namespace platform::json {
namespace {

TEST(PayloadFrontTest, DropsByteOrderMarksAndWhitespaceInAnyOrderButNotAPartialMark) {
  struct Case {
    std::string_view in, left;
  };
  // A form feed is not JSON whitespace, so it stays, as does a space behind the first kept byte.
  for (const Case& c : {Case{"", ""}, Case{" \t\r\n{}", "{}"}, Case{"\xEF\xBB\xBF[1]", "[1]"},
                        Case{" \xEF\xBB\xBF\n\xEF\xBB\xBF {", "{"}, Case{"\xEF\xBB{", "\xEF\xBB{"},
                        Case{"\xEF\xBB", "\xEF\xBB"}, Case{"\f{", "\f{"}, Case{"x ", "x "}}) {
    EXPECT_EQ(SkipPayloadFront(c.in), c.left) << c.in;
  }
}

}  // namespace
}  // namespace platform::json

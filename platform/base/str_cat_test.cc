/*
 * Checks the text that StrCat and StrAppend build, at the extremes of the integer types and when a
 * string is reused.
 */
#include "platform/base/str_cat.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace platform {
namespace {

TEST(StrCatTest, WritesTextAsIsAndIntegersInPlainDecimal) {
  const std::string text = "s";
  EXPECT_EQ(StrCat(), "");
  // The view is given its length, since a C string would end at the zero byte.
  EXPECT_EQ(StrCat("a", text, std::string_view("b\0c", 3), ""), std::string("asb\0c", 5));
  EXPECT_EQ(StrCat(0, " ", -1, " ", 42u), "0 -1 42");
  // The minimum fills all 20 bytes of a piece's digits.
  EXPECT_EQ(StrCat(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(StrCat(std::numeric_limits<int64_t>::max()), "9223372036854775807");
  EXPECT_EQ(StrCat(std::numeric_limits<uint32_t>::max()), "4294967295");
  EXPECT_EQ(StrCat(std::numeric_limits<size_t>::max()), "18446744073709551615");
  EXPECT_EQ(StrCat(std::numeric_limits<int32_t>::min()), "-2147483648");
}

TEST(StrAppendTest, ReusesTheBufferOnceItIsLargeEnough) {
  std::string line = "kept:";
  StrAppend(line, "#", int64_t{12}, " offset=", size_t{8});
  EXPECT_EQ(line, "kept:#12 offset=8");
  line.reserve(64);
  // The longest line below, "#1000000 offset=2000000\n", is 24 bytes, within the 64 reserved, so
  // the pointer must not move.
  const char* buffer = line.data();
  for (int64_t n : {1, 1000000, -5}) {
    line.clear();
    StrAppend(line, "#", n, " offset=", n * 2, "\n");
    EXPECT_EQ(line.data(), buffer);
  }
  EXPECT_EQ(line, "#-5 offset=-10\n");
}

}  // namespace
}  // namespace platform

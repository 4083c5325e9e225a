/*
 * Checks that comparison goes by value, not spelling, over padded zeros, shifted exponents and
 * numbers too long or too small for a double. A second test pins the powers that SignificanceOf
 * and DigitAt report.
 */
#include "platform/text/decimal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/decimal_text.h"

namespace platform {
namespace {

// A Decimal views its text, so the argument must outlive the result.
Decimal D(std::string_view text) { return spq_testing::DecimalFromText(text); }

struct CompareCase {
  std::string a, b;
  int want;
};

TEST(DecimalTest, ComparesExactly) {
  const std::vector<CompareCase> cases = {
      {"1.5", "1.50", 0},
      {"1.5", "15e-1", 0},
      {"0.15e1", "1.5", 0},
      {"1500", "1.5e3", 0},
      {"0", "-0", 0},
      {"0.000", "0e99", 0},
      {"1234567890123456789", "1234567890123456800", -1},
      {"1234567890123456789", "1234567890123456789.0", 0},
      {"9007199254740993", "9007199254740992", 1},
      {"-1", "1", -1},
      {"-2", "-1", -1},
      {"-1.25", "-1.3", 1},
      {"0.1", "0.09999999999999999999999", 1},
      {"1e-400", "0", 1},
      {"-1e-400", "0", -1},
      {"1e1000000", "9e999999", 1},
      {"12", "1.2e1", 0},
      {"12", "12.000001", -1},
      {"0012", "12", 0},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(CompareDecimals(D(c.a), D(c.b)), c.want);
    // Swapping the sides must flip the sign, so each row tests both orders.
    EXPECT_EQ(CompareDecimals(D(c.b), D(c.a)), -c.want);
  }
}

TEST(DecimalTest, SignificanceAndDigits) {
  const Decimal d = D("120.0340");
  const Significance s = SignificanceOf(d);
  EXPECT_FALSE(s.zero);
  EXPECT_EQ(s.first, 2);
  // The 4 stands at 10^-3; the 0 after it, at 10^-4, is not significant.
  EXPECT_EQ(s.last, -3);
  EXPECT_EQ(DigitAt(d, 2), 1);
  EXPECT_EQ(DigitAt(d, 0), 0);
  EXPECT_EQ(DigitAt(d, -2), 3);
  // Row index 3 - 1 - 5 = -3 lies before the first digit, which reads as 0.
  EXPECT_EQ(DigitAt(d, 5), 0);
  EXPECT_EQ(DigitAt(d, -9), 0);
  EXPECT_TRUE(SignificanceOf(D("000.000")).zero);
}

}  // namespace
}  // namespace platform

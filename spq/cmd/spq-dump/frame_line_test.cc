/*
 * Checks the digit writer against std::to_string over boundary and pseudo-random values, then
 * drives one FrameLine through consecutive calls, since its line number carries over from call to
 * call.
 */
#include "spq/cmd/spq-dump/frame_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace spq_dump {
namespace {

std::string Decimal(int64_t value) {
  // The longest value takes 20 characters, and the store may run 8 bytes past them, so 28 of the
  // 32 are needed.
  char text[32];
  return std::string(text, WriteDecimal(text, value));
}

TEST(FrameLineTest, NumbersAreWrittenAsTheirDecimalDigits) {
  std::vector<int64_t> values = {0,
                                 -1,
                                 std::numeric_limits<int64_t>::max(),
                                 std::numeric_limits<int64_t>::min(),
                                 1234567890123456789,
                                 100000000001,
                                 10000000000000001};
  // Each power of ten, its neighbours, and a value of each digit count with every digit in it.
  for (int64_t p = 1; p <= std::numeric_limits<int64_t>::max() / 10; p *= 10) {
    // The loop's bound keeps 10 * p from overflowing: the last p is 10^17.
    values.insert(values.end(), {p - 1, p, p + 1, 10 * p - 1, -p});
  }
  const std::string digits = "1234567890987654321";
  for (size_t n = 1; n <= digits.size(); ++n) values.push_back(std::stoll(digits.substr(0, n)));
  uint64_t x = 1;
  for (int i = 0; i < 5000; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    // The low six bits pick the shift, which spreads the values over all magnitudes; only a shift
    // of 0 can leave one negative.
    values.push_back(static_cast<int64_t>(x >> (x & 63)));
  }
  for (const int64_t v : values) EXPECT_EQ(Decimal(v), std::to_string(v));
}

TEST(FrameLineTest, LinesAreNumberedOnAcrossEachNewDigit) {
  FrameLine line;
  for (int64_t n = 1; n <= 100'001; ++n) {
    // Offsets pass from four digits to five at n = 271, where 271 * 37 = 10027.
    const std::string got(line.Next(n * 37, n % 1000));
    const std::string want = "#" + std::to_string(n) + " offset=" + std::to_string(n * 37) +
                             " length=" + std::to_string(n % 1000) + "\n";
    if (got != want) {
      ASSERT_EQ(got, want) << "line " << n;
    }
  }
}

}  // namespace
}  // namespace spq_dump

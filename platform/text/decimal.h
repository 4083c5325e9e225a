// Decimal numbers held as their digits, compared exactly whatever their length or exponent: the
// value 1.5 is the value 1.50 and 15e-1, and 1234567890123456789 is not 1234567890123456800, as
// it would be once both were read into doubles.
#ifndef PLATFORM_TEXT_DECIMAL_H_
#define PLATFORM_TEXT_DECIMAL_H_

#include <cstdint>
#include <string_view>

namespace platform {

// The number ±(whole.fraction) × 10^exponent. `whole` and `fraction` are runs of the digits 0-9
// (either may be empty) viewed where they stand, so making one costs nothing; the text they view
// must outlive it. A zero has no sign: -0 equals 0.
struct Decimal {
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
  int64_t exponent = 0;  // within ±2^60, so that the digits' own powers cannot overflow
};

// The digit of `d` that stands for 10^power (0 beyond its digits).
int DigitAt(const Decimal& d, int64_t power);

// Where the significant digits of `d` lie: the powers of its first and last digit that is not 0.
// A zero has none (`zero` true, the powers unset).
struct Significance {
  bool zero = true;
  int64_t first = 0;  // the highest power with a nonzero digit
  int64_t last = 0;   // the lowest
};
Significance SignificanceOf(const Decimal& d);

// -1 when a < b, 0 when they are equal, 1 when a > b, exactly.
int CompareDecimals(const Decimal& a, const Decimal& b);

}  // namespace platform

#endif  // PLATFORM_TEXT_DECIMAL_H_

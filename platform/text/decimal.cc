/*
 * Compares decimals by place value, with no conversion to a binary number. Whole and fraction are
 * read as one row whose indexes map to powers of ten; SignificanceOf finds the outermost nonzero
 * digits, and CompareDecimals settles sign and leading power before it walks digits with DigitAt.
 */
#include "platform/text/decimal.h"

#include <algorithm>

namespace platform {
namespace {

// The digits of a decimal in one row, whole then fraction: digit i stands for
// 10^(whole.size() - 1 - i + exponent).
char RowDigit(const Decimal& d, size_t i) {
  return i < d.whole.size() ? d.whole[i] : d.fraction[i - d.whole.size()];
}

int64_t PowerOfRow(const Decimal& d, size_t i) {
  return static_cast<int64_t>(d.whole.size()) - 1 - static_cast<int64_t>(i) + d.exponent;
}

}  // namespace

int DigitAt(const Decimal& d, int64_t power) {
  // The inverse of PowerOfRow: in 120.0340, power -2 gives 3 - 1 + 2 = 4, the digit 3.
  const int64_t i = static_cast<int64_t>(d.whole.size()) - 1 - (power - d.exponent);
  const auto size = static_cast<int64_t>(d.whole.size() + d.fraction.size());
  if (i < 0 || i >= size) return 0;
  return RowDigit(d, static_cast<size_t>(i)) - '0';
}

Significance SignificanceOf(const Decimal& d) {
  const size_t size = d.whole.size() + d.fraction.size();
  size_t first = 0;
  while (first < size && RowDigit(d, first) == '0') ++first;
  if (first == size) return {};
  // The digit at `first` is not 0, so the walk back stops there at the latest.
  size_t last = size - 1;
  while (RowDigit(d, last) == '0') --last;
  return {false, PowerOfRow(d, first), PowerOfRow(d, last)};
}

int CompareDecimals(const Decimal& a, const Decimal& b) {
  const Significance sa = SignificanceOf(a);
  const Significance sb = SignificanceOf(b);
  const int sign_a = sa.zero ? 0 : a.negative ? -1 : 1;
  const int sign_b = sb.zero ? 0 : b.negative ? -1 : 1;
  if (sign_a != sign_b) return sign_a < sign_b ? -1 : 1;
  if (sign_a == 0) return 0;
  // Same sign: compare the magnitudes, and turn the answer round for negative numbers.
  int magnitude = 0;
  if (sa.first != sb.first) {
    magnitude = sa.first > sb.first ? 1 : -1;
  } else {
    // The lower last power, so that 12 against 12.000001 goes on to -6, where the digits are 0 and
    // 1.
    const int64_t last = std::min(sa.last, sb.last);
    for (int64_t power = sa.first; power >= last && magnitude == 0; --power) {
      const int da = DigitAt(a, power);
      const int db = DigitAt(b, power);
      if (da != db) magnitude = da > db ? 1 : -1;
    }
  }
  return sign_a * magnitude;
}

}  // namespace platform

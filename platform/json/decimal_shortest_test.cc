#include "platform/json/decimal_shortest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace platform::json {
namespace {

// The halfway products need up to 128 bits.
__extension__ typedef unsigned __int128 u128_t;

// What the library's conversions give for m × 10^-k: the nearest double, and its shortest
// round-trip digits with their exponent.
struct Expected {
  double value;
  DecimalDigits digits;
};

Expected Library(uint64_t m, int k) {
  const std::string text = std::to_string(m) + "e-" + std::to_string(k);
  Expected e{};
  std::from_chars(text.data(), text.data() + text.size(), e.value);
  char sci[40];
  const char* end =
      std::to_chars(sci, sci + sizeof sci, e.value, std::chars_format::scientific).ptr;
  const char* exponent = std::strchr(sci, 'e');
  uint64_t digits = 0;
  int count = 0;
  for (const char* p = sci; p != exponent; ++p) {
    if (*p == '.') continue;
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    ++count;
  }
  int power = 0;
  std::from_chars(exponent + (exponent[1] == '+' ? 2 : 1), end, power);
  e.digits = {digits, power - (count - 1)};
  return e;
}

double FromParts(BinaryParts b) {
  return std::ldexp(static_cast<double>(b.significand), b.exponent);
}

void ExpectAgrees(uint64_t m, int k) {
  const Expected want = Library(m, k);
  const BinaryParts nearest = NearestDouble(m, k);
  ASSERT_GE(nearest.significand, uint64_t{1} << 52) << m << "e-" << k;
  ASSERT_LT(nearest.significand, uint64_t{1} << 53) << m << "e-" << k;
  ASSERT_EQ(FromParts(nearest), want.value) << m << "e-" << k;
  const DecimalDigits got = ShortestDigits(m, k);
  ASSERT_EQ(got.digits, want.digits.digits) << m << "e-" << k;
  ASSERT_EQ(got.exponent, want.digits.exponent) << m << "e-" << k;
}

uint64_t Pow10(int n) {
  uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// A decimal m × 10^-k, as ShortestDigits takes it.
struct ScaledDecimal {
  uint64_t m;
  int k;
};

// v written with precision + 1 significant digits; nothing when its scale is beyond the ones
// ShortestDigits takes.
std::optional<ScaledDecimal> WrittenWithDigits(double v, int precision) {
  char sci[40];
  const char* end =
      std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, precision).ptr;
  const char* exponent = std::strchr(sci, 'e');
  uint64_t m = 0;
  for (const char* p = sci; p != exponent; ++p) {
    if (*p != '.') m = m * 10 + static_cast<uint64_t>(*p - '0');
  }
  int power = 0;
  std::from_chars(exponent + (exponent[1] == '+' ? 2 : 1), end, power);
  const int k = precision - power;
  if (k < 0 || k > kMaxShortestScale) return std::nullopt;
  return ScaledDecimal{m, k};
}

// Random decimals of 1 to 19 digits (mostly the 16 to 19 the reader sends here) at every scale.
TEST(DecimalShortestTest, AgreesWithTheLibraryOnRandomDecimals) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 400000; ++i) {
    const int digits =
        i % 4 == 0 ? 1 + static_cast<int>(rng() % 19) : 16 + static_cast<int>(rng() % 4);
    const uint64_t low = Pow10(digits - 1);
    const uint64_t m = low + rng() % (Pow10(digits) - 1 - low + 1);
    const int k = static_cast<int>(rng() % (kMaxShortestScale + 1));
    ExpectAgrees(m, k);
  }
}

// Decimals written from doubles with 16 to 19 digits, and their neighbours a few units away in
// the last digit: these sit at the edges of the doubles' rounding intervals, where the shortest
// digits and the nearest of them are decided.
TEST(DecimalShortestTest, AgreesWithTheLibraryNearRoundingBoundaries) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    // Powers of two, whose lower neighbour is nearer, and doubles of any significand.
    double v = i % 3 == 0 ? std::ldexp(1.0, static_cast<int>(rng() % 120) - 60)
                          : std::ldexp(1.0 + static_cast<double>(rng() >> 12) / 4503599627370496.0,
                                       static_cast<int>(rng() % 120) - 60);
    if (v < 1e-18 || v >= 1e18) continue;
    const int precision = 15 + static_cast<int>(rng() % 4);  // 16 to 19 digits
    const std::optional<ScaledDecimal> d = WrittenWithDigits(v, precision);
    if (!d) continue;
    for (int delta = -3; delta <= 3; ++delta) {
      const uint64_t neighbour = d->m + static_cast<uint64_t>(delta);
      if (neighbour == 0 || neighbour >= Pow10(19)) continue;
      ExpectAgrees(neighbour, d->k);
    }
  }
}

// Integers around the powers of two where doubles' steps grow past 1 (2^53, 2^54, ...), their
// halfway points included, which round to the even significand.
TEST(DecimalShortestTest, AgreesWithTheLibraryOnLargeIntegers) {
  for (int power = 50; power <= 63; ++power) {
    const uint64_t base = uint64_t{1} << power;
    for (uint64_t offset = 0; offset < 600; ++offset) {
      ExpectAgrees(base + offset, 0);
      ExpectAgrees(base - offset, 0);
    }
  }
  for (uint64_t m : {uint64_t{9999999999999999999u}, uint64_t{1000000000000000000u},
                     uint64_t{9007199254740993u}, uint64_t{18014398509481987u}}) {
    ExpectAgrees(m, 0);
  }
}

// Every digit count at every scale, with digits drawn at random and tails of 9s, 0s and halves,
// which put the decimal near a multiple of a power of ten and so decide how far it shortens.
TEST(DecimalShortestTest, AgreesWithTheLibraryAtEveryDigitCountAndScale) {
  std::mt19937_64 rng(5);
  for (int digits = 1; digits <= 19; ++digits) {
    const uint64_t low = Pow10(digits - 1);
    for (int k = 0; k <= kMaxShortestScale; ++k) {
      for (int i = 0; i < 2500; ++i) {
        uint64_t m = low + rng() % (Pow10(digits) - low);
        const int tail = static_cast<int>(rng() % static_cast<uint64_t>(digits));
        const uint64_t unit = Pow10(tail);
        switch (i % 4) {
          case 1:  // ...999
            m = m / unit * unit + unit - 1;
            break;
          case 2:  // ...000, or ...500
            m = m / unit * unit + (rng() % 2 ? unit / 2 : 0);
            break;
          default:
            break;
        }
        if (m >= low) ExpectAgrees(m, k);
      }
    }
  }
}

// Decimals exactly halfway between two doubles (odd multiples of half a step: (2M + 1) × 5^k ×
// 2^j units of 10^-k), which round to the even significand, and their neighbours.
TEST(DecimalShortestTest, AgreesWithTheLibraryOnHalfwayCases) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t significand = (uint64_t{1} << 52) + (rng() >> 12);
    const int k = static_cast<int>(rng() % 4);
    const int j = static_cast<int>(rng() % 4);
    uint64_t five = 1;
    for (int p = 0; p < k; ++p) five *= 5;
    const u128_t product = static_cast<u128_t>(2 * significand + 1) * five << j;
    if (product >= Pow10(19) - 1) continue;
    const auto m = static_cast<uint64_t>(product);
    for (uint64_t neighbour : {m - 1, m, m + 1}) ExpectAgrees(neighbour, k);
  }
}

// Powers of two, the least significand of their binade, where the step below is half the step
// above: decimals of 16 to 19 digits a few units either side of each.
TEST(DecimalShortestTest, AgreesWithTheLibraryAtTheStartOfEachBinade) {
  for (int power = -60; power <= 63; ++power) {
    const double v = std::ldexp(1.0, power);
    for (int precision = 15; precision <= 18; ++precision) {
      const std::optional<ScaledDecimal> d = WrittenWithDigits(v, precision);
      if (!d) continue;
      for (int delta = -20; delta <= 20; ++delta) {
        const uint64_t neighbour = d->m + static_cast<uint64_t>(delta);
        if (neighbour < Pow10(19)) ExpectAgrees(neighbour, d->k);
      }
    }
  }
}

}  // namespace
}  // namespace platform::json

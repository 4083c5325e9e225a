// The written digits of a decimal with at most 19 significant digits and a small negative power of
// ten, found with exact integer arithmetic and without the general conversions to and from double:
// payloads carry such numbers by the million (coordinates, measurements and large identifiers
// written with 16 to 19 digits), and those conversions cost several times as much.
#ifndef PLATFORM_JSON_DECIMAL_SHORTEST_H_
#define PLATFORM_JSON_DECIMAL_SHORTEST_H_

#include <cstdint>

namespace platform::json {

// The largest power of ten ShortestDigits divides by.
inline constexpr int kMaxShortestScale = 19;

// A decimal digits × 10^exponent, `digits` without trailing zeros.
struct DecimalDigits {
  uint64_t digits;
  int exponent;
};

// For 1 <= m < 10^19 and 0 <= k <= kMaxShortestScale: the shortest digits that read back as the
// double nearest to m × 10^-k (ties to even), and of several equally short ones the nearest to that
// double (ties to the even digit), the same digits as a shortest round-trip conversion of the
// double gives.
DecimalDigits ShortestDigits(uint64_t m, int k);

// The double nearest to m × 10^-k (ties to even), for the same m and k, as its significand M
// (2^52 <= M < 2^53) and exponent e: the double is M × 2^e.
struct BinaryParts {
  uint64_t significand;
  int exponent;
};
BinaryParts NearestDouble(uint64_t m, int k);

}  // namespace platform::json

#endif  // PLATFORM_JSON_DECIMAL_SHORTEST_H_

#include "platform/json/decimal_shortest.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace platform::json {
namespace {

// The products and quotients below need 128 bits, which g++ and clang provide.
__extension__ typedef unsigned __int128 u128;

constexpr uint64_t kHidden = uint64_t{1} << 52;  // the significand's leading bit

constexpr std::array<uint64_t, kMaxShortestScale + 1> MakePowers(uint64_t base) {
  std::array<uint64_t, kMaxShortestScale + 1> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * base;
  return t;
}
constexpr std::array<uint64_t, kMaxShortestScale + 1> kPow10 = MakePowers(10);
constexpr std::array<uint64_t, kMaxShortestScale + 1> kPow5 = MakePowers(5);

// For x >= 1 (the | 1 spares the compiler's test for zero).
int BitLength(uint64_t x) { return 64 - std::countl_zero(x | 1); }

// Dividing by 10^k is a multiplication by a reciprocal prepared for it, with one or two
// corrections (Möller and Granlund, "Improved division by invariant integers", 2011): a 128-bit
// division is a call into the runtime that costs some 30 to 90 instructions, many times the rest
// of the reading. The divisor is shifted until its top bit is set, and the reciprocal is
// floor((2^128 - 1) / divisor) - 2^64.
struct Reciprocal {
  uint64_t divisor;
  uint64_t inverse;
  int shift;
};
constexpr std::array<Reciprocal, kMaxShortestScale + 1> MakeReciprocals() {
  std::array<Reciprocal, kMaxShortestScale + 1> t{};
  for (size_t k = 0; k < t.size(); ++k) {
    const int shift = std::countl_zero(kPow10[k]);
    const uint64_t divisor = kPow10[k] << shift;
    const auto inverse = static_cast<uint64_t>(~u128{0} / divisor);  // less 2^64, its top bit
    t[k] = {divisor, inverse, shift};
  }
  return t;
}
constexpr std::array<Reciprocal, kMaxShortestScale + 1> kReciprocals = MakeReciprocals();

struct Division {
  uint64_t quotient;
  bool exact;  // no remainder
};

// n / 10^k for a quotient below 2^64, given u = n × 2^shift below 2^128.
Division DivideByPow10(u128 u, const Reciprocal& r) {
  const auto u1 = static_cast<uint64_t>(u >> 64);
  const auto u0 = static_cast<uint64_t>(u);
  const u128 estimate = static_cast<u128>(r.inverse) * u1 + u;
  auto q = static_cast<uint64_t>(estimate >> 64) + 1;
  uint64_t rest = u0 - q * r.divisor;
  if (rest > static_cast<uint64_t>(estimate)) {
    --q;
    rest += r.divisor;
  }
  if (rest >= r.divisor) [[unlikely]] {
    ++q;
    rest -= r.divisor;
  }
  return {q, rest == 0};
}

// Rounds q (at least 54 bits) to 53 bits, to nearest and ties to even, where `sticky` says
// whether anything nonzero lies below q's last bit. Returns M and the bits dropped.
BinaryParts RoundToSignificand(uint64_t q, bool sticky) {
  const int shift = BitLength(q) - 53;
  uint64_t m = q >> shift;
  const uint64_t rest = q & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (sticky || (m & 1) != 0))) ++m;
  if (m == kHidden << 1) return {kHidden, shift + 1};
  return {m, shift};
}

// A point of the real line in units of 10^-k: `whole` and whether a fraction follows, with the
// fraction's exact numerator over 2^`fraction_bits`.
struct Scaled {
  uint64_t whole;
  u128 fraction;
  int fraction_bits;
};

// quarters × 2^(e-2) × 10^k in units of 10^-k, where `quarters` counts quarter steps of the
// double M × 2^e (4M is the double itself). With e - 2 + k < 0 the fraction has -(e - 2 + k) bits,
// at most 99 for the inputs allowed; the whole part stays below 2^64 since it is about m.
Scaled ScaleQuarters(uint64_t quarters, int exponent, int k) {
  const u128 w = static_cast<u128>(quarters) * kPow5[k];
  const int t = exponent - 2 + k;
  if (t >= 0) return {static_cast<uint64_t>(w << t), 0, 0};
  const int bits = -t;
  return {static_cast<uint64_t>(w >> bits), w & ((u128{1} << bits) - 1), bits};
}

// NearestDouble, inlined into ShortestDigits.
[[gnu::always_inline]] inline BinaryParts Nearest(uint64_t m, int k) {
  if (k == 0) {
    const int bits = BitLength(m);
    if (bits <= 53) return {m << (53 - bits), bits - 53};
    const uint64_t below = m & ((uint64_t{1} << (bits - 54)) - 1);
    // Keep 54 bits: the significand and the rounding bit; what lies below only sets the sticky.
    const BinaryParts r = RoundToSignificand(m >> (bits - 54), below != 0);
    return {r.significand, r.exponent + bits - 54};
  }
  // m × 2^s / 10^k with s chosen to leave a quotient of 55 or 56 bits, whose remainder is the
  // sticky part. The dividend is below 2^(55 + BitLength(10^k)), or is m itself when s is 0, so
  // shifted by the divisor's 64 - BitLength(10^k) it stays below 2^128: both shifts are one.
  const Reciprocal& divisor = kReciprocals[k];
  const int s = std::max(119 - divisor.shift - BitLength(m), 0);
  const Division d = DivideByPow10(static_cast<u128>(m) << (s + divisor.shift), divisor);
  const BinaryParts r = RoundToSignificand(d.quotient, !d.exact);
  return {r.significand, r.exponent - s};
}

}  // namespace

BinaryParts NearestDouble(uint64_t m, int k) { return Nearest(m, k); }

namespace {

// The double's rounding interval is the set of reals that read back as it: from halfway to the
// next double below (a quarter step when the significand is the least of its binade, where the
// steps halve) to halfway to the next one above, both ends included when the significand is even.
// In units of 10^-k the integers in that interval run from `lo` to `hi`; the input m is one of
// them. The shortest decimals in the interval are the multiples of the largest power of ten 10^j
// that has a multiple there, and of those the one nearest to the double is taken.
[[gnu::noinline]] DecimalDigits ShortestDigitsByScaling(int k, BinaryParts v) {
  const bool closed = (v.significand & 1) == 0;
  const uint64_t quarters = 4 * v.significand;
  const Scaled below = ScaleQuarters(quarters - (v.significand == kHidden ? 1 : 2), v.exponent, k);
  const Scaled above = ScaleQuarters(quarters + 2, v.exponent, k);
  uint64_t lo = below.whole + (below.fraction != 0 || !closed ? 1 : 0);
  uint64_t hi = above.whole - (above.fraction == 0 && !closed ? 1 : 0);

  int j = 0;
  for (;;) {
    const uint64_t next_lo = lo / 10 + (lo % 10 != 0 ? 1 : 0);
    const uint64_t next_hi = hi / 10;
    if (next_lo > next_hi) break;
    lo = next_lo;
    hi = next_hi;
    ++j;
  }
  if (lo == hi) return {lo, j - k};

  // Several candidates: the double rounded to a multiple of 10^j, then kept within [lo, hi].
  const Scaled exact = ScaleQuarters(quarters, v.exponent, k);
  uint64_t nearest = exact.whole;
  int side;  // the double's place against the midpoint between `nearest` and the next multiple
  if (j > 0) {
    // Rarely taken: with several candidates the interval mostly holds no multiple of 10.
    const uint64_t unit = kPow10[j];
    nearest = exact.whole / unit;
    const uint64_t rest = exact.whole % unit;
    const uint64_t half = unit / 2;
    side = rest > half ? 1 : rest < half ? -1 : exact.fraction != 0 ? 1 : 0;
  } else {
    const u128 half = exact.fraction_bits > 0 ? u128{1} << (exact.fraction_bits - 1) : 0;
    side = exact.fraction_bits == 0 ? -1
           : exact.fraction > half  ? 1
           : exact.fraction < half  ? -1
                                    : 0;
  }
  if (side > 0 || (side == 0 && (nearest & 1) != 0)) ++nearest;
  if (nearest < lo) nearest = lo;
  if (nearest > hi) nearest = hi;
  return {nearest, j - k};
}

// The integers of the rounding interval, from `lo` to `hi`, in units of 10^-k.
struct Candidates {
  uint64_t lo;
  uint64_t hi;
};

// A power of ten's index: floor(log10(n)) for n >= 1.
int Log10(uint64_t n) {
  const int guess = (BitLength(n) * 1233) >> 12;  // 1233 / 4096 is just above log10(2)
  return guess - (n < kPow10[guess] ? 1 : 0);
}

}  // namespace

// The double is M × 5^k × 2^t in units of 10^-k, with t = e + k. Counted in quarter steps of the
// double, each 5^k × 2^(t-2) units, the distance R from m to the double is at most two quarters
// (m reads back as it), far below 2^63: so the products and shifts need only their low 64 bits,
// and the interval's ends are m plus offsets found with arithmetic shifts. Only a fraction of
// 64 bits or more (inputs of few digits at a large scale) takes the general way.
DecimalDigits ShortestDigits(uint64_t m, int k) {
  const BinaryParts v = Nearest(m, k);
  const int fraction_bits = 2 - (v.exponent + k);
  if (fraction_bits >= 64) return ShortestDigitsByScaling(k, v);
  uint64_t quarter = kPow5[k];
  const uint64_t quarters = 4 * v.significand * quarter;  // modulo 2^64, like the rest
  int shift = 0;
  int64_t distance;  // from m to the double, in units of 2^-shift
  if (fraction_bits >= 0) {
    shift = fraction_bits;
    distance = static_cast<int64_t>(quarters - (m << shift));
  } else {
    distance = static_cast<int64_t>((quarters << -fraction_bits) - m);
    quarter <<= -fraction_bits;
  }
  const auto q = static_cast<int64_t>(quarter);
  const int64_t open = v.significand & 1;  // an odd significand leaves both ends out
  const int64_t below = distance - (v.significand == kHidden ? q : 2 * q);
  const int64_t above = distance + 2 * q;
  const Candidates c = {m - static_cast<uint64_t>((-below - open) >> shift),
                        m + static_cast<uint64_t>((above - open) >> shift)};

  // Any 10^j consecutive integers hold a multiple of 10^j; whether a larger power has one is
  // seen from hi's remainder.
  const uint64_t span = c.hi - c.lo;
  int j = Log10(span + 1);
  uint64_t unit = kPow10[j];
  uint64_t rest = c.hi % unit;
  while (j < kMaxShortestScale && c.hi % kPow10[j + 1] <= span) {
    ++j;
    unit = kPow10[j];
    rest = c.hi % unit;
  }
  const uint64_t top = c.hi / unit;
  if (rest + unit > span) return {top, j - k};  // one multiple only

  // Several candidates: the double rounded to a multiple of 10^j, then kept within them.
  const uint64_t whole = m + static_cast<uint64_t>(distance >> shift);
  const uint64_t fraction = static_cast<uint64_t>(distance) & ((uint64_t{1} << shift) - 1);
  uint64_t nearest = whole / unit;
  const uint64_t left = whole % unit;
  int side;  // the double's place against the midpoint between `nearest` and the next multiple
  if (j > 0) {
    const uint64_t half = unit / 2;
    side = left > half ? 1 : left < half ? -1 : fraction != 0 ? 1 : 0;
  } else {
    const uint64_t half = shift > 0 ? uint64_t{1} << (shift - 1) : 0;
    side = shift == 0 ? -1 : fraction > half ? 1 : fraction < half ? -1 : 0;
  }
  if (side > 0 || (side == 0 && (nearest & 1) != 0)) ++nearest;
  const uint64_t bottom = c.lo / unit + (c.lo % unit != 0 ? 1 : 0);
  return {std::clamp(nearest, bottom, top), j - k};
}

}  // namespace platform::json

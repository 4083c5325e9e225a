// Reading a JSON number: its grammar, and its value as the nearest double.
//
// ReadNumber is defined here, inline, since every number passes through it: called, or handing
// back what it found in a struct, it cost the reader a noticeable share of its time on texts full
// of numbers. It tells a sink instead, whose calls are inlined into each way out.
#ifndef PLATFORM_JSON_NUMBER_READ_H_
#define PLATFORM_JSON_NUMBER_READ_H_

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/base/error.h"
#include "platform/json/json.h"
#include "platform/json/scan.h"

namespace platform::json {

// A decimal of at most this many significant digits in the normal range of doubles is the
// shortest text that reads back as its double: two such decimals lie at least 1e-15 apart
// relatively, while a double's rounding interval spans at most 2^-52.
inline constexpr int kShortDigits = 15;

// Exponents are read up to this value; longer ones are beyond any double either way.
inline constexpr int64_t kExponentCap = int64_t{1} << 40;

// Reads the number that starts at p (before end) as far as its grammar goes, and returns what
// `to` returns for what it found:
//   to.Text(start, end)  the number is best kept as its text, which has at most kShortDigits
//                        significant digits and, unless it is an integer, a magnitude between
//                        10^-300 and 10^300;
//   to.Value(end, v)     otherwise, with its nearest double v: integers of up to 19 digits
//                        convert exactly, everything else is rounded correctly however many
//                        digits it has, and a magnitude too small gives a zero of its sign;
//   to.Fail(error)       errSyntax when it breaks the grammar, errNumberOutOfRange when it rounds
//                        to infinity.
template <typename Sink>
[[gnu::always_inline]] inline const char* ReadNumber(const char* p, const char* end, Sink& to) {
  const char* const start = p;
  if (*p == '-') ++p;
  if (p == end || !IsDigit(*p)) return to.Fail(errSyntax);
  const char* const whole = p;
  int digits = 0;  // digits of the integer part, when it is not a lone 0
  if (*p == '0') {
    ++p;
  } else {
    digits = static_cast<int>(DigitRun(p, end));
    p += digits;
  }
  int significant = digits;  // from the first nonzero digit on
  int leading = 0;           // zeros after the point before the first nonzero digit
  bool fraction = false;
  bool exponent = false;
  // The exponent's value, capped beyond anything the digits (at most kMaxInputSize of them) could
  // make up for.
  int64_t power = 0;
  if (p != end && *p == '.') {
    ++p;
    const int run = static_cast<int>(DigitRun(p, end));
    if (run == 0) return to.Fail(errSyntax);
    if (significant == 0) {
      while (leading < run && p[leading] == '0') ++leading;
    }
    significant += run - leading;
    p += run;
    fraction = true;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative_power = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsDigit(*p)) return to.Fail(errSyntax);
    for (; p != end && IsDigit(*p); ++p)
      power = std::min<int64_t>(power * 10 + (*p - '0'), kExponentCap);
    if (negative_power) power = -power;
    exponent = true;
  }
  // A short nonzero decimal whose leading digit stands between 10^-300 and 10^300 is normal and
  // finite, with no need to convert it here.
  const int64_t magnitude = power + (digits > 0 ? digits - 1 : -leading - 1);
  const bool short_decimal =
      significant > 0 && significant <= kShortDigits && magnitude >= -300 && magnitude <= 300;
  const bool integer = !fraction && !exponent;
  if (short_decimal || (integer && digits <= kShortDigits)) return to.Text(start, p);
  double value = 0;
  if (integer && digits <= 19) {
    // Exact through uint64_t, whose conversion to double rounds to nearest-even.
    uint64_t mantissa = 0;
    for (const char* q = whole; q != p; ++q)
      mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
    value = static_cast<double>(mantissa);
    return to.Value(p, *start == '-' ? -value : value);
  }
  // The standard reader rounds correctly, but reports an underflow like an overflow and then
  // leaves the value untouched; the magnitude tells them apart, and an underflow is a zero of the
  // number's sign.
  const std::from_chars_result r = std::from_chars(start, p, value);
  if (r.ptr != p) return to.Fail(errSyntax);
  if (r.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return to.Fail(errNumberOutOfRange);
    value = *start == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return to.Fail(errSyntax);
  }
  if (std::isinf(value)) return to.Fail(errNumberOutOfRange);
  return to.Value(p, value);
}

// The double of a number's text that ReadNumber accepted.
double NumberValue(std::string_view text);

}  // namespace platform::json

#endif  // PLATFORM_JSON_NUMBER_READ_H_

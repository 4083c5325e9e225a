// Reading a JSON number: its grammar, and its value as the nearest double.
//
// ScanNumber is defined here, inline, since every number passes through it: called, it cost the
// reader a noticeable share of its time on texts full of numbers.
#ifndef PLATFORM_JSON_NUMBER_READ_H_
#define PLATFORM_JSON_NUMBER_READ_H_

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/base/error.h"
#include "platform/json/scan.h"

namespace platform::json {

// Exponents are read up to this value; longer ones are beyond any double either way.
inline constexpr int64_t kExponentCap = int64_t{1} << 40;

// The parts of a number that ScanNumber found.
struct NumberParts {
  const char* end;           // one past the number; nullptr when it breaks the grammar
  const char* whole;         // the first digit of the integer part
  uint32_t whole_digits;     // digits of the integer part, 1 for a lone 0
  uint32_t fraction_digits;  // digits after the point; 0 when there is none
  bool has_exponent;         // an e or E part follows
  int64_t exponent;          // its value, capped at kExponentCap either way
};

// Reads the number that starts at p (before end) as far as its grammar goes: an optional minus,
// 0 or a digit 1 to 9 followed by digits, optionally a point and digits, optionally e or E, a sign
// and digits.
[[gnu::always_inline]] inline NumberParts ScanNumber(const char* p, const char* end) {
  NumberParts n{nullptr, nullptr, 0, 0, false, 0};
  if (*p == '-') ++p;
  if (p == end || !IsDigit(*p)) return n;
  n.whole = p;
  if (*p == '0') {
    ++p;
    n.whole_digits = 1;
  } else {
    n.whole_digits = static_cast<uint32_t>(DigitRun(p, end));
    p += n.whole_digits;
  }
  if (p != end && *p == '.') {
    ++p;
    n.fraction_digits = static_cast<uint32_t>(DigitRun(p, end));
    if (n.fraction_digits == 0) return n;
    p += n.fraction_digits;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsDigit(*p)) return n;
    int64_t power = 0;
    for (; p != end && IsDigit(*p); ++p) power = std::min(power * 10 + (*p - '0'), kExponentCap);
    n.has_exponent = true;
    n.exponent = negative ? -power : power;
  }
  n.end = p;
  return n;
}

// The double of a number in the form the writer gives it (or any the grammar accepts whose value
// is finite).
double NumberValue(std::string_view text);

}  // namespace platform::json

#endif  // PLATFORM_JSON_NUMBER_READ_H_

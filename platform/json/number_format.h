// Writing a JSON number: the shortest digits that read back exactly, positional when
// 1e-6 <= |value| < 1e21 and in exponent form outside that range.
#ifndef PLATFORM_JSON_NUMBER_FORMAT_H_
#define PLATFORM_JSON_NUMBER_FORMAT_H_

#include <cstddef>

#include "platform/json/number_read.h"

namespace platform::json {

// Room that any written number fits in.
inline constexpr size_t kNumberRoom = 32;

// A decimal of at most this many significant digits in the normal range of doubles is the
// shortest text that reads back as its double, and the nearest: two such decimals lie more than
// 1e-15 apart relatively, while a double's rounding interval spans at most 2^-52 < 2.3e-16, so no
// other decimal this short reads back as the same double.
inline constexpr int kShortDigits = 15;

// Writes a finite double into o (kNumberRoom bytes) and returns the end: "0" or "-0" for zeros;
// otherwise the shortest digits that read back exactly (the nearest of equally short ones).
char* FormatDouble(double value, char* o);

// What FormatNumber made of a number.
struct NumberForm {
  char* end;             // the end of the written form; nullptr when it is the text or out of range
  bool verbatim;         // the text is its written form
  bool in_text = false;  // the written form (at o, up to end) is also the start of the text
};

// Writes into o (kNumberRoom bytes) the number that ScanNumber read from the text at `start`,
// exactly as FormatDouble writes its nearest double, and returns the end; or finds that the text
// is already that written form, or that the double would be infinite (end nullptr, verbatim
// false). A number too small for a double is a zero of its sign. The written form may match the
// text even when `verbatim` is false.
NumberForm FormatNumber(const char* start, const NumberParts& parts, char* o);

// True when the number that ScanNumber read from the text at `start` has a finite double: the rule
// by which the reader, the compact form and every other reader of numbers refuse infinite ones.
// Numbers whose integer part, with the exponent added, has at most 308 digits (below 10^308,
// short of the largest double) are settled at once; only the rest are formatted.
bool NumberIsFinite(const char* start, const NumberParts& n);

// True when the text of a number, as ScanNumber read it, is already its written form: an integer
// of at most kShortDigits digits, or a decimal without exponent of at most kShortDigits
// significant digits whose last digit is not 0 and which, below 1, has at most five zeros after
// the point (a sixth calls for the exponent form).
[[gnu::always_inline]] inline bool IsWrittenForm(const NumberParts& n) {
  if (n.has_exponent) return false;
  if (n.fraction_digits == 0) return n.whole_digits <= kShortDigits;
  if (n.end[-1] == '0') return false;
  if (*n.whole != '0') return n.whole_digits + n.fraction_digits <= kShortDigits;
  const char* fraction = n.whole + 2;
  uint32_t zeros = 0;
  while (fraction[zeros] == '0') ++zeros;  // stops at the last digit, which is not 0
  return zeros <= 5 && n.fraction_digits - zeros <= kShortDigits;
}

}  // namespace platform::json

#endif  // PLATFORM_JSON_NUMBER_FORMAT_H_

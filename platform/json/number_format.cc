#include "platform/json/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/json/json.h"
#include "platform/json/number_read.h"
#include "platform/json/scan.h"

namespace platform::json {
namespace {

// Writes the significant digits d1..dn of a nonzero number d1.d2...dn x 10^exponent, either
// positionally or in exponent form, and returns the end.
char* LayOut(bool negative, const char* digits, int count, int exponent, bool positional, char* o) {
  if (negative) *o++ = '-';
  if (positional) {
    if (exponent < 0) {
      *o++ = '0';
      *o++ = '.';
      o = std::fill_n(o, -exponent - 1, '0');
      return std::copy_n(digits, count, o);
    }
    const int whole = exponent + 1;
    if (count <= whole) {
      o = std::copy_n(digits, count, o);
      return std::fill_n(o, whole - count, '0');
    }
    o = std::copy_n(digits, whole, o);
    *o++ = '.';
    return std::copy_n(digits + whole, count - whole, o);
  }
  *o++ = digits[0];
  if (count > 1) {
    *o++ = '.';
    o = std::copy_n(digits + 1, count - 1, o);
  }
  *o++ = 'e';
  *o++ = exponent < 0 ? '-' : '+';
  return std::to_chars(o, o + 4, exponent < 0 ? -exponent : exponent).ptr;
}

}  // namespace

char* FormatDouble(double value, char* o) {
  if (value == 0) {
    if (std::signbit(value)) *o++ = '-';
    *o++ = '0';
    return o;
  }
  const double magnitude = std::fabs(value);
  // An integer below 2^53 has neighbours at most 1 apart, so its own digits are the shortest.
  if (magnitude < 9007199254740992.0 && value == std::trunc(value)) {
    return std::to_chars(o, o + kNumberRoom, static_cast<int64_t>(value)).ptr;
  }
  // Below 2^53 a non-integer's rounding interval holds no integer, so its shortest digits run
  // past the point, and the library's fixed form then lays them out just as written here. (For
  // whole numbers the fixed form prints all the digits of the exact value instead.)
  if (magnitude >= 1e-6 && magnitude < 9007199254740992.0) {
    return std::to_chars(o, o + kNumberRoom, value, std::chars_format::fixed).ptr;
  }
  // Shortest round-trip digits in the form [-]d[.ddd]e(+|-)dd[d], laid out again.
  char sci[kNumberRoom];
  const char* const sci_end =
      std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific).ptr;
  char digits[20];
  int count = 0;
  const char* q = sci;
  digits[count++] = *q++;
  if (*q == '.') {
    for (++q; *q != 'e'; ++q) digits[count++] = *q;
  }
  ++q;
  const bool negative_exponent = *q++ == '-';
  int exponent = 0;
  for (; q != sci_end; ++q) exponent = exponent * 10 + (*q - '0');
  if (negative_exponent) exponent = -exponent;
  return LayOut(value < 0, digits, count, exponent, magnitude >= 1e-6 && magnitude < 1e21, o);
}

// The text has at most kShortDigits significant digits (so they are the shortest) and, unless it
// is an integer, lies in the normal range. The positional range can be judged on the decimal
// itself, since no other decimal this short shares its double.
char* FormatShort(std::string_view text, size_t readable, char* o) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = *p == '-';
  if (negative) ++p;
  // Text already in its written form is copied: an integer, or a decimal without exponent whose
  // fraction ends in a nonzero digit and which, below 1, has at most five zeros after the point (a
  // sixth calls for the exponent form). Such a text has at most 24 bytes, and the copy is one
  // fixed-size piece where the text's buffer allows it.
  // Digit runs are scanned up to the end of the buffer, which allows whole words to be judged:
  // no digit directly follows a number read.
  const char* const limit = text.data() + readable;
  const char* const q = p + DigitRun(p, limit);
  bool verbatim = q == end;
  if (!verbatim && *q == '.') {
    const char* const r = q + 1 + DigitRun(q + 1, limit);
    if (r == end && r[-1] != '0') {
      size_t zeros = 0;
      if (*p == '0') {
        while (q[1 + zeros] == '0') ++zeros;
      }
      verbatim = zeros <= 5;
    }
  }
  if (verbatim) {
    std::memcpy(o, text.data(), readable >= kNumberRoom ? kNumberRoom : text.size());
    return o + text.size();
  }
  char digits[kShortDigits];
  int count = 0;
  int whole = 0;    // digits before the point
  int leading = 0;  // zeros before the first significant digit
  auto take = [&](char c) {
    if (count != 0 || c != '0') {
      digits[count++] = c;
    } else {
      ++leading;
    }
  };
  for (; p != end && IsDigit(*p); ++p, ++whole) take(*p);
  if (p != end && *p == '.') {
    for (++p; p != end && IsDigit(*p); ++p) take(*p);
  }
  int64_t exponent = 0;
  if (p != end) {
    ++p;  // e or E
    const bool negative_exponent = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    for (; p != end; ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), kExponentCap);
    if (negative_exponent) exponent = -exponent;
  }
  while (count > 0 && digits[count - 1] == '0') --count;
  if (count == 0) {
    // Only an integer zero keeps its text.
    if (negative) *o++ = '-';
    *o++ = '0';
    return o;
  }
  // The reader keeps the text only when this lies within 300 of zero.
  const int e10 = static_cast<int>(exponent + whole - leading - 1);
  return LayOut(negative, digits, count, e10, e10 >= -6 && e10 < 21, o);
}

void AppendNumber(double value, std::string& out) {
  char buf[kNumberRoom];
  out.append(buf, FormatDouble(value, buf));
}

}  // namespace platform::json

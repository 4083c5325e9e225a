#include "platform/json/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/base/str_cat.h"
#include "platform/json/decimal_shortest.h"
#include "platform/json/json.h"
#include "platform/json/layout.h"
#include "platform/json/scan.h"

namespace platform::json {
namespace {

// Writes the significant digits d1..dn of a nonzero number d1.d2...dn x 10^exponent, positionally
// when -6 <= exponent <= 20 (which for shortest digits is exactly 1e-6 <= |value| < 1e21) and in
// exponent form otherwise, and returns the end.
char* LayOut(bool negative, const char* digits, int count, int exponent, char* o) {
  if (negative) *o++ = '-';
  if (exponent >= -6 && exponent <= 20) {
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

// Writes digits × 10^exponent, `digits` being nonzero and without trailing zeros.
[[gnu::noinline]] char* LayOutDecimal(bool negative, DecimalDigits d, char* o) {
  char buffer[20];
  char* const end = buffer + sizeof buffer;
  const char* const digits = WriteDecimal(d.digits, end);
  const int count = static_cast<int>(end - digits);
  return LayOut(negative, digits, count, d.exponent + count - 1, o);
}

constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of 8 decimal digits loaded as a word (Load8), the first one the most significant;
// zero bytes count as leading zeros. Each step adds neighbouring groups, the first weighted by a
// power of ten, in one multiplication: a group times (1 + 10^g × 2^w) holds, w bits up, the
// first group times 10^g plus the second, for pairs of digits, then of pairs, then of fours,
// which costs a handful of instructions where a digit at a time costs some 30.
uint64_t EightDigits(uint64_t word) {
  uint64_t x = word & 0x0F0F0F0F0F0F0F0Full;
  x = (x * (1 + (10 << 8)) >> 8) & 0x00FF00FF00FF00FFull;
  x = (x * (1 + (100 << 16)) >> 16) & 0x0000FFFF0000FFFFull;
  return x * (1 + (uint64_t{10000} << 32)) >> 32;
}

// m with the `count` decimal digits at p appended, all of them within [first, last), which holds
// at least 16 bytes. A last group of fewer than 8 digits is loaded as 8 bytes of that range too,
// forward from p or back from its end, whichever fits (the range's size lets one), and the bytes
// beside the group shifted out: a loop per digit would cost as much as all the rest.
[[gnu::always_inline]] inline uint64_t AppendDigits(uint64_t m, const char* p, int64_t count,
                                                    const char* first, const char* last) {
  for (; count >= 8; count -= 8, p += 8) m = m * 100000000 + EightDigits(Load8(p));
  if (count == 0) return m;
  const auto drop = static_cast<int>(8 * (8 - count));
  JSON_CHECK(last - p >= 8 || p + count - 8 >= first);
  const uint64_t word = last - p >= 8 ? Load8(p) << drop : Load8(p + count - 8) >> drop << drop;
  return m * kPow10[count] + EightDigits(word);
}

constexpr std::array<uint64_t, 20> kPowers = [] {
  std::array<uint64_t, 20> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

// The written form of a positional decimal m × 10^-scale whose shortest digits `d` are fewer than
// its own, when it is the text cut after a digit of its fraction and that digit perhaps raised by
// one: the shortest digits mostly round the text's away, and then the text, up to where they end,
// is laid out just as they would be. `fraction_end` is one past the text's last significant digit
// and `fraction_digits` the significant digits that lie after the point. Returns the end of the
// copy (or nullptr when the cut does not apply), and in_text when the form is the text's start
// unchanged. The text has at least 16 bytes, all read, and the form fits kNumberRoom.
NumberForm CutText(const char* start, uint64_t m, DecimalDigits d, int64_t scale,
                   const char* fraction_end, int64_t fraction_digits, char* o) {
  const int64_t dropped = d.exponent + scale;
  if (dropped <= 0 || dropped >= fraction_digits) return {nullptr, false};
  const uint64_t unit = kPowers[static_cast<size_t>(dropped)];
  // The digits kept are floor(m / unit), or one more; d has no trailing zero, so a raised digit
  // was at most 8.
  const uint64_t kept = m / unit;
  if (d.digits != kept && d.digits != kept + 1) return {nullptr, false};
  const char* const last = fraction_end - 1 - dropped;  // the last digit kept, after the point
  const auto size = static_cast<size_t>(last + 1 - start);
  std::memcpy(o, start, 16);
  if (size > 16) std::memcpy(o + size - 16, start + size - 16, 16);
  if (d.digits == kept) return {o + size, false, true};
  o[size - 1] = static_cast<char>(o[size - 1] + 1);
  return {o + size, false};
}

// The same for an integer m, written as its text with its last digits replaced: the shortest
// digits `d` are m's own but for the last one, or m's first digits (perhaps the last of them raised
// by one) followed by zeros. `size` is the text's, at least 16 bytes.
NumberForm PatchInteger(const char* start, size_t size, uint64_t m, DecimalDigits d, char* o) {
  const auto zeros = static_cast<size_t>(d.exponent);
  const uint64_t unit = kPowers[zeros];
  const uint64_t kept = m / unit;
  if (zeros == 0 ? d.digits / 10 != m / 10
                 : kept == 0 || (d.digits != kept && d.digits != kept + 1))
    return {nullptr, false};
  std::memcpy(o, start, 16);
  std::memcpy(o + size - 16, start + size - 16, 16);
  char* const last = o + size - 1 - zeros;
  if (zeros == 0) {
    *last = static_cast<char>('0' + d.digits % 10);
  } else {
    std::memset(last + 1, '0', zeros);
    if (d.digits != kept) *last = static_cast<char>(*last + 1);
  }
  return {o + size, false};
}

char* WriteZero(bool negative, char* o) {
  if (negative) *o++ = '-';
  *o++ = '0';
  return o;
}

// The bytes of a word below the first `count` (0 to 8), by count.
constexpr std::array<uint64_t, 9> kLowBytes = [] {
  std::array<uint64_t, 9> t{};
  for (size_t i = 0; i < 8; ++i) t[i] = (uint64_t{1} << (8 * i)) - 1;
  t[8] = ~uint64_t{0};
  return t;
}();

// The value of the 16 to 19 digits at `whole`, of which the first `whole_digits` come before a
// point (all of them for an integer); the text ends at `end`. Each word of 8 digits takes the
// bytes before the point from one load and those after it from a load one byte further, so the
// point drops out without a loop; the last 0 to 3 digits, all after any point (whole_digits is at
// most 16 or the count), are the text's last bytes.
uint64_t LongDigits(const char* whole, uint32_t whole_digits, uint32_t count, const char* end) {
  uint64_t first = Load8(whole);
  uint64_t second = Load8(whole + 8);
  if (whole_digits < 8) {  // the most: the second word lies wholly after the point
    const uint64_t before = kLowBytes[whole_digits];
    first = (first & before) | (Load8(whole + 1) & ~before);
    second = Load8(whole + 9);
  } else if (whole_digits < 16) {
    const uint64_t before = kLowBytes[whole_digits - 8];
    second = (second & before) | (Load8(whole + 9) & ~before);
  }
  const uint64_t m = EightDigits(first) * 100000000 + EightDigits(second);
  const uint32_t tail = count - 16;
  if (tail == 0) return m;
  // The last three bytes of the text moved to bytes 1 to 3 of a word, those not of the tail
  // cleared: two steps of EightDigits add them up.
  const auto drop = static_cast<int>(8 * (3 - tail));
  uint64_t x = (Load8(end - 8) >> 40 >> drop << drop << 8) & 0x0F0F0F0F;
  x = (x * (1 + (10 << 8)) >> 8) & 0x00FF00FF;
  return m * kPow10[tail] + ((x * (1 + (100 << 16)) >> 16) & 0xFFFF);
}

// Numbers without exponent of 16 to 19 digits in all (the leading 0 of a number below 1 counted),
// the way doubles printed with more digits than they need reach a payload: their digits are read
// in one go, trailing zeros and all (the value is the same), and the written form is mostly the
// text itself, or the text cut after a digit and that digit perhaps raised by one; otherwise the
// digits are laid out anew.
NumberForm FormatLongNumber(const char* start, const NumberParts& n, char* o) {
  const uint32_t whole_digits = n.whole_digits;
  const uint32_t fraction_digits = n.fraction_digits;
  const uint32_t count = whole_digits + fraction_digits;
  const uint64_t m = LongDigits(n.whole, whole_digits, count, n.end);
  const bool negative = *start == '-';
  if (m == 0) return {WriteZero(negative, o), false};
  const DecimalDigits d = ShortestDigits(m, static_cast<int>(fraction_digits));
  const int64_t dropped = d.exponent + int64_t{fraction_digits};  // digits cut from the text
  if (fraction_digits == 0) {
    if (dropped == 0 && d.digits == m) return {nullptr, true};
    const NumberForm patched = PatchInteger(start, static_cast<size_t>(n.end - start), m, d, o);
    if (patched.end != nullptr) return patched;
    return {LayOutDecimal(negative, d, o), false};
  }
  // Below 1, the text is laid out positionally only with at most five zeros after the point; the
  // digits written, never below the text's cut, start no further right.
  if (*n.whole == '0' && std::countr_zero(Load8(n.whole + 2) ^ 0x3030303030303030ull) > 5 * 8)
    return {LayOutDecimal(negative, d, o), false};
  if (dropped == 0 && d.digits == m) return {nullptr, true};
  if (dropped == 0 || dropped > fraction_digits) return {LayOutDecimal(negative, d, o), false};
  // The digits kept are floor(m / unit), or one more; d has no trailing zero, so a raised digit
  // was at most 8.
  const uint64_t kept = m / kPowers[static_cast<size_t>(dropped)];
  if (d.digits != kept && d.digits != kept + 1) return {LayOutDecimal(negative, d, o), false};
  // Cut after the last fraction digit kept, or before the point when none is.
  const size_t size = static_cast<size_t>(n.whole - start) + count - static_cast<size_t>(dropped) +
                      (dropped < fraction_digits ? 1 : 0);
  std::memcpy(o, start, 16);
  if (size > 16) std::memcpy(o + size - 16, start + size - 16, 16);
  if (d.digits == kept) return {o + size, false, true};
  o[size - 1] = static_cast<char>(o[size - 1] + 1);
  return {o + size, false};
}

// The general way, for numbers with many digits or a large exponent: the library's correctly
// rounded reading, then FormatDouble. The library reports an underflow like an overflow and then
// leaves the value untouched; the number's magnitude tells them apart, and an underflow is a zero
// of the number's sign.
char* FormatByDouble(const char* start, const char* end, bool negative, int64_t magnitude,
                     char* o) {
  double value = 0;
  const std::from_chars_result r = std::from_chars(start, end, value);
  if (r.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return nullptr;
    return WriteZero(negative, o);
  }
  if (std::isinf(value)) return nullptr;
  return FormatDouble(value, o);
}

}  // namespace

char* FormatDouble(double value, char* o) {
  if (value == 0) return WriteZero(std::signbit(value), o);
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
  return LayOut(value < 0, digits, count, exponent, o);
}

namespace {

// The numbers FormatLongNumber leaves, kept out of line so that its path saves few registers.
// The significant digits run from the first nonzero digit to the last one, across the point.
// With few of them the decimal is its own shortest form and is laid out from its digits; with up
// to 19 and a small negative power of ten ShortestDigits finds the written digits exactly; only
// the rest take the general way.
[[gnu::noinline]] NumberForm FormatCounted(const char* start, const NumberParts& n, char* o) {
  const bool negative = *start == '-';
  // Digits are counted along the integer part and then the fraction, the point left out.
  const char* const whole = n.whole;
  const char* const fraction = whole + n.whole_digits + 1;
  const int64_t whole_digits = n.whole_digits;
  const int64_t total = whole_digits + n.fraction_digits;
  int64_t first = 0;
  if (*whole == '0') {
    first = 1;
    while (first < total && fraction[first - 1] == '0') ++first;
    if (first == total) return {WriteZero(negative, o), false};
  }
  int64_t last = total - 1;
  while (last >= whole_digits && fraction[last - whole_digits] == '0') --last;
  if (last < whole_digits) {
    while (whole[last] == '0') --last;
  }
  const int64_t count = last - first + 1;
  // The value is d1.d2...dn × 10^leading.
  const int64_t leading = n.exponent + whole_digits - 1 - first;
  // The digits from `first` to `last` in two runs, either of which may be empty.
  const char* const run1 = whole + first;
  const int64_t run1_size = std::max<int64_t>(0, std::min(last + 1, whole_digits) - first);
  const char* const run2 = fraction + std::max<int64_t>(0, first - whole_digits);
  const int64_t run2_size = count - run1_size;
  if (count <= kShortDigits && leading >= -300 && leading <= 300) {
    char digits[kShortDigits];
    std::copy_n(run1, run1_size, digits);
    std::copy_n(run2, run2_size, digits + run1_size);
    return {LayOut(negative, digits, static_cast<int>(count), static_cast<int>(leading), o), false};
  }
  const int64_t scale = count - 1 - leading;  // the value is m × 10^-scale
  // Here count is at least 16 (fewer digits took the way above unless the exponent is beyond
  // any scale allowed here), and so is the number's text.
  if (count <= 19 && scale >= 0 && scale <= kMaxShortestScale) {
    const uint64_t m =
        AppendDigits(AppendDigits(0, run1, run1_size, start, n.end), run2, run2_size, start, n.end);
    const DecimalDigits d = ShortestDigits(m, static_cast<int>(scale));
    // Digits that are already the shortest, laid out positionally without trailing zeros, are the
    // text itself.
    const bool verbatim = d.digits == m && !n.has_exponent && leading >= -6 && leading <= 20 &&
                          (n.fraction_digits == 0 || n.end[-1] != '0');
    if (verbatim) return {nullptr, true};
    if (n.fraction_digits == 0 && !n.has_exponent && leading <= 20 && d.exponent < 20) {
      const NumberForm patched = PatchInteger(start, static_cast<size_t>(n.end - start), m, d, o);
      if (patched.end != nullptr) return patched;
    } else if (!n.has_exponent && leading >= -6 && leading <= 20) {
      const NumberForm cut =
          CutText(start, m, d, count - 1 - leading, run2 + count - run1_size, count - run1_size, o);
      if (cut.end != nullptr) return cut;
    }
    return {LayOutDecimal(negative, d, o), false};
  }
  return {FormatByDouble(start, n.end, negative, leading, o), false};
}

}  // namespace

NumberForm FormatNumber(const char* start, const NumberParts& n, char* o) {
  const uint32_t all_digits = n.whole_digits + n.fraction_digits;
  if (!n.has_exponent && all_digits >= 16 && all_digits <= 19 &&
      (n.whole_digits <= 16 || n.fraction_digits == 0)) {
    return FormatLongNumber(start, n, o);
  }
  return FormatCounted(start, n, o);
}

void AppendNumber(double value, std::string& out) {
  char buf[kNumberRoom];
  out.append(buf, FormatDouble(value, buf));
}

bool NumberIsFinite(const char* start, const NumberParts& n) {
  if (static_cast<int64_t>(n.whole_digits) + n.exponent <= 308) return true;
  char written[kNumberRoom];
  const NumberForm form = FormatNumber(start, n, written);
  return form.end != nullptr || form.verbatim;
}

}  // namespace platform::json

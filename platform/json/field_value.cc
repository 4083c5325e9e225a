/*
 * Turns text into a typed scalar and gives numbers as exact decimals rather than doubles.
 * ParseFieldValue tries the literals, then a quoted string, then a number, and falls back to the
 * raw bytes as a string. A number keeps its text, which number() scans anew on each call; the
 * Decimal views that text, so the FieldValue must outlive it unchanged.
 */
#include "platform/json/field_value.h"

#include "platform/json/number_format.h"
#include "platform/json/number_read.h"
#include "platform/json/string_decode.h"

namespace platform::json {
namespace {

Decimal DecimalOf(std::string_view text, const NumberParts& n) {
  Decimal d;
  d.negative = text[0] == '-';
  d.whole = std::string_view(n.whole, n.whole_digits);
  // For `12.50` the whole part is `12`, the 1 steps over the point, and the fraction is `50`.
  if (n.fraction_digits != 0)
    d.fraction = std::string_view(n.whole + n.whole_digits + 1, n.fraction_digits);
  d.exponent = n.exponent;
  return d;
}

}  // namespace

bool IsWholeNumber(std::string_view text) {
  return !text.empty() &&
         ScanNumber(text.data(), text.data() + text.size()).end == text.data() + text.size();
}

Decimal NumberDecimal(std::string_view number_text) {
  const NumberParts n = ScanNumber(number_text.data(), number_text.data() + number_text.size());
  return DecimalOf(number_text, n);
}

Decimal FieldValue::number() const { return NumberDecimal(text); }

Result<FieldValue> ParseFieldValue(std::string_view text) {
  FieldValue value;
  if (text == "true" || text == "false" || text == "null") {
    value.kind = text == "true" ? Kind::kTrue : text == "false" ? Kind::kFalse : Kind::kNull;
    return value;
  }
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  if (!text.empty() && text[0] == '"') {
    // One test catches both a failed decode, which gives nullptr, and bytes left after the closing
    // quote, as in `"a"b`.
    if (DecodeString(begin + 1, begin + 1, end, value.text) != end) {
      return Error::New("a value that begins with a quote is a JSON string, whole");
    }
    value.kind = Kind::kString;
    return value;
  }
  if (!text.empty() && (text[0] == '{' || text[0] == '[')) {
    return Error::New("a value is one string, number, true, false or null, not an object or array");
  }
  if (!text.empty() && (text[0] == '-' || IsDigit(text[0]))) {
    const NumberParts n = ScanNumber(begin, end);
    // A scan that stops early is no error: `12ab` drops to the bottom and becomes a string.
    if (n.end == end) {
      // The exponent is read up to a cap; a value near it would compare wrongly, and no number a
      // JSON text can hold comes near.
      if (!NumberIsFinite(begin, n) || n.exponent >= kExponentCap / 2 ||
          n.exponent <= -kExponentCap / 2) {
        return Error::New("the number is beyond the range a JSON text can hold");
      }
      value.kind = Kind::kNumber;
      value.text = text;
      // Judged by spelling, not by value: `1.0` and `1e2` leave it false.
      value.integer = n.fraction_digits == 0 && !n.has_exponent;
      return value;
    }
  }
  value.kind = Kind::kString;
  value.text = text;
  return value;
}

}  // namespace platform::json

// The value a field is compared with: a JSON scalar, or a bare word taken as a string.
#ifndef PLATFORM_JSON_FIELD_VALUE_H_
#define PLATFORM_JSON_FIELD_VALUE_H_

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/json/json.h"
#include "platform/text/decimal.h"

namespace platform::json {

struct FieldValue {
  Kind kind = Kind::kNull;  // never an array or object
  // A string's decoded text; a number's text as given.
  std::string text;
  // A number written without a fraction or an exponent.
  bool integer = false;

  // A number's exact value, viewing `text`.
  Decimal number() const;
};

// Reads `text` whole as a value: "true", "false", "null", a JSON number or a JSON string
// (quotes and escapes, decoded), and anything else as the string of its bytes (`alice`, `007`,
// `1.`, the empty text). Fails for a text that begins with a quote but is no JSON string, one
// that begins with '{' or '[' (only single values are compared), and a number whose magnitude is
// beyond a double's range (no text that is JSON could hold it).
Result<FieldValue> ParseFieldValue(std::string_view text);

// Whether `text` is exactly one JSON number.
bool IsWholeNumber(std::string_view text);

// The exact value of a number's text, which must be a whole JSON number; it views the text.
Decimal NumberDecimal(std::string_view number_text);

}  // namespace platform::json

#endif  // PLATFORM_JSON_FIELD_VALUE_H_

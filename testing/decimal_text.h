// A Decimal made from a plain text such as "-12.5e3", for tests that need one without the
// parsers that make Decimals in the code under test.
#ifndef TESTING_DECIMAL_TEXT_H_
#define TESTING_DECIMAL_TEXT_H_

#include <string>
#include <string_view>

#include "platform/text/decimal.h"

namespace spq_testing {

// The sign, digits, point and exponent of `text` as a Decimal over it; `text` is not checked.
inline platform::Decimal DecimalFromText(std::string_view text) {
  platform::Decimal d;
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  if (e != std::string_view::npos) {
    d.exponent = std::stoll(std::string(text.substr(e + 1)));
    text = text.substr(0, e);
  }
  const size_t point = text.find('.');
  d.whole = text.substr(0, point);
  if (point != std::string_view::npos) d.fraction = text.substr(point + 1);
  return d;
}

}  // namespace spq_testing

#endif  // TESTING_DECIMAL_TEXT_H_

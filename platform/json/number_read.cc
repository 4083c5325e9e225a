/*
 * Converts a number's text with std::from_chars, whatever the locale; out of range leaves 0.
 */
#include "platform/json/number_read.h"

namespace platform::json {

double NumberValue(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace platform::json

// The double-quoted, escaped form of a text, as shown in option error messages.
#ifndef PLATFORM_TEXT_QUOTE_H_
#define PLATFORM_TEXT_QUOTE_H_

#include <string>
#include <string_view>

namespace platform {

// Returns `bytes` between double quotes. Inside, `"` and `\` get a backslash before them;
// printable characters (see IsPrintable) stand unchanged; the controls 7, 8, 12, 10, 13, 9 and 11
// become \a, \b, \f, \n, \r, \t and \v; the other characters below 32 and 127 become \xNN; every
// byte that is not part of a valid UTF-8 sequence (overlong forms, surrogates and values above
// U+10FFFF are not valid) becomes \xNN on its own; any other character becomes \uNNNN, or
// \UNNNNNNNN above U+FFFF. Hexadecimal digits are lower case.
std::string Quote(std::string_view bytes);

// A value from outside (a file name, an argument, an error text that holds one) as it goes into
// a line of a report or a message: as it is, or through Quote when it holds a control byte (below
// 32, or 127) or starts with a double quote, so that it can neither end the line and forge the
// next one nor be taken for a value that was quoted. The rule is the same for a terminal, a pipe
// and a file; ordinary values are written unchanged.
void AppendOutsideValue(std::string_view value, std::string& out);
std::string OutsideValue(std::string_view value);

}  // namespace platform

#endif  // PLATFORM_TEXT_QUOTE_H_

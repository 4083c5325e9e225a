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

}  // namespace platform

#endif  // PLATFORM_TEXT_QUOTE_H_

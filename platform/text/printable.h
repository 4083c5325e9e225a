// Which Unicode characters stand unchanged in quoted text.
#ifndef PLATFORM_TEXT_PRINTABLE_H_
#define PLATFORM_TEXT_PRINTABLE_H_

namespace platform {

// True when `c` is a letter, mark, number, punctuation or symbol (general categories L*, M*, N*,
// P*, S*) or U+0020 SPACE. False for every other code point, for surrogates and for values above
// U+10FFFF. The table behind it is generated from the Unicode Character Database
// (printable_table.cc).
bool IsPrintable(char32_t c);

}  // namespace platform

#endif  // PLATFORM_TEXT_PRINTABLE_H_

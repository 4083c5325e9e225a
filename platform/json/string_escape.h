// The written form of a JSON string: the decoded text between quotation marks, with the quotation
// mark, the backslash, the control characters, <, >, &, U+2028 and U+2029 escaped and everything
// else as it is.
#ifndef PLATFORM_JSON_STRING_ESCAPE_H_
#define PLATFORM_JSON_STRING_ESCAPE_H_

#include <cstddef>
#include <string_view>

namespace platform::json {

// The length of the written form of `decoded` (well-formed UTF-8), quotes included.
size_t WrittenStringSize(std::string_view decoded);

// Writes the written form of `decoded`, quotes included, at `o` (WrittenStringSize bytes) and
// returns its end.
char* WriteString(std::string_view decoded, char* o);

// For a string's text between its quotes whose escapes are all in written form (see
// WrittenEscapeSize) and whose bytes are well-formed UTF-8: the size of its written form, quotes
// included, and that form, which escapes the raw <, >, &, U+2028 and U+2029 it holds.
size_t MarkupEscapedSize(std::string_view text);
char* EscapeMarkup(std::string_view text, char* o);

// The length of the escape whose backslash is at p, when it is exactly how the written form shows
// the character it stands for ("\n", "\u001b", "\u003c", "\u2028", ...); 0 for an escape that is
// written otherwise ("\/", "\u0041", "\u001B", a surrogate), for one the grammar refuses, and for
// one cut short by `end`.
size_t WrittenEscapeSize(const char* p, const char* end);

}  // namespace platform::json

#endif  // PLATFORM_JSON_STRING_ESCAPE_H_

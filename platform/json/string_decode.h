// Decoding a JSON string that does not stand for itself: escapes, and bytes that are not
// well-formed UTF-8.
#ifndef PLATFORM_JSON_STRING_DECODE_H_
#define PLATFORM_JSON_STRING_DECODE_H_

#include <cstddef>
#include <string>

#include "platform/json/byte_buffer.h"

namespace platform::json {

// Appends the decoded form of a string to `arena`. The string's bytes from `start` to `p` stand
// for themselves; at p is an escape or a byte that begins no well-formed UTF-8 sequence. Escapes
// give their characters (a surrogate pair its one character, any other surrogate escape U+FFFD),
// and each byte that begins no well-formed sequence gives one U+FFFD. Returns one past the closing
// quote, or nullptr when the string breaks the grammar (a control byte, a bad escape or no closing
// quote before end).
template <typename Bytes>  // std::string or ByteBuffer
const char* DecodeString(const char* start, const char* p, const char* end, Bytes& arena);

// Appends the written form (see string_escape.h) of the string whose text starts at p, just after
// its opening quote, to `out`, quotes included: the same as decoding the string and writing the
// decoded form, but made in one pass over the text. Returns one past its closing quote, or nullptr
// when it breaks the grammar before `end` (leaving `out` with a part of the form appended).
const char* AppendWrittenString(const char* p, const char* end, ByteBuffer& out);

}  // namespace platform::json

#endif  // PLATFORM_JSON_STRING_DECODE_H_

// Compact JSON: a payload that the indenting writer would re-indent, and that is well-formed UTF-8
// throughout, copied with the whitespace between its tokens removed and nothing else changed.
//
// The acceptance is the reader's (json.h): after leading byte-order marks and whitespace, exactly
// one RFC 8259 text whose top-level value is an object or an array, no number whose value rounds
// to infinity. On top of that, what common consumers refuse is refused here too, for the compact
// text is meant for them: every string must be well-formed UTF-8 (the reader would repair it; a
// copy cannot), with no escape of a lone surrogate (\ud800 alone, or \udc00 without one before
// it), and at most kCompactMaxDepth arrays and objects may be open at once. What is kept is the
// text as it stands: member order, repeated keys, the notation of numbers and the escapes in
// strings, so that a consumer that wants the bytes of a large integer or a key finds them as
// written.
#ifndef PLATFORM_JSON_COMPACT_H_
#define PLATFORM_JSON_COMPACT_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace platform::json {

// The deepest nesting of a compact text: one level short of 256, the most that common consumers
// read (jq 1.6 among them), so that the text and one object around it, a line that embeds it,
// stay within their limit.
inline constexpr size_t kCompactMaxDepth = 255;

// Bytes past the end of the compact text that CompactJson may write over: it copies in blocks.
inline constexpr size_t kCompactSlack = 16;

// Writes the compact form of `payload` at `out`, which must have room for payload.size() +
// kCompactSlack bytes and must not overlap it, and returns its end; or returns nullptr when the
// payload does not qualify, having written whatever it had got to. The compact form is never longer
// than the payload.
char* CompactJson(std::string_view payload, char* out);

// Whether CompactJson would accept `payload`, without writing anything.
bool QualifiesAsCompactJson(std::string_view payload);

// CompactJson within the payload's own buffer, for a payload too large to copy: checks it first,
// leaving it untouched when it does not qualify, and then moves its tokens down over the
// whitespace. Returns the size of the compact form, which then begins the buffer.
std::optional<size_t> CompactJsonInPlace(std::span<char> payload);

}  // namespace platform::json

#endif  // PLATFORM_JSON_COMPACT_H_

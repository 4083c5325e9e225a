// Slow references for tests and fuzz targets of the JSON compaction, written plainly and apart
// from platform/json so that they check it rather than repeat it.
#ifndef TESTING_JSON_REFERENCE_H_
#define TESTING_JSON_REFERENCE_H_

#include <string>
#include <string_view>

namespace spq_testing {

// `payload` without its leading byte-order marks (whole, three bytes) and whitespace, in any order.
std::string_view ReferenceTrimFront(std::string_view payload);

// The payload's text with its leading byte-order marks and whitespace, and the whitespace outside
// its strings, removed: what a compacted JSON payload must be.
std::string ReferenceWithoutWhitespace(std::string_view payload);

// Whether the text, read as JSON, keeps to what common consumers read: at most `max_depth`
// arrays and objects open at once, and no escape of a lone surrogate in its strings. It judges
// only those two; the grammar is left to the reader.
bool ReferenceConsumersRead(std::string_view payload, size_t max_depth);

}  // namespace spq_testing

#endif  // TESTING_JSON_REFERENCE_H_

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

}  // namespace spq_testing

#endif  // TESTING_JSON_REFERENCE_H_

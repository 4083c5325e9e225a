// prettyJSON: the re-indented form of a message payload that is a JSON object or array.
#ifndef SPQ_CMD_SPQ_DUMP_PRETTY_H_
#define SPQ_CMD_SPQ_DUMP_PRETTY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json/json.h"

struct PrettyResult {
  std::string text;
  bool ok;
};

// The longest rendering prettyJSON returns. Indentation grows with depth, so a payload of 10 MiB
// nested 10000 deep could ask for some 100 GiB of text; such a payload is shown raw instead.
inline constexpr size_t kMaxRenderedSize = size_t{1} << 30;

// Renders `payload` when, after leading byte-order marks and whitespace, it is one JSON object or
// array (and its rendering stays within kMaxRenderedSize): members sorted by key, two-space
// indentation, no final line feed. Otherwise returns an empty text and false. Never reports
// anything else.
PrettyResult prettyJSON(std::string_view payload);

// The same into `out`, which is cleared first and left empty when the result is false; reusing
// `out` across calls saves its allocation.
bool prettyJSON(std::string_view payload, std::string& out);

// The same again, with `scratch` holding the value tree so that its storage is reused too.
bool prettyJSON(std::string_view payload, std::string& out, platform::json::Document& scratch);

#endif  // SPQ_CMD_SPQ_DUMP_PRETTY_H_

#include "spq/cmd/spq-dump/pretty.h"

namespace {

// Drops leading U+FEFF, line feeds, carriage returns, tabs and spaces, taking the byte-order mark
// only as its whole three-byte sequence.
std::string_view TrimFront(std::string_view s) {
  size_t i = 0;
  for (;;) {
    if (i < s.size() && (s[i] == '\n' || s[i] == '\r' || s[i] == '\t' || s[i] == ' ')) {
      ++i;
    } else if (s.substr(i, 3) == "\xEF\xBB\xBF") {
      i += 3;
    } else {
      return s.substr(i);
    }
  }
}

}  // namespace

bool prettyJSON(std::string_view payload, std::string& out, platform::json::Document& scratch) {
  out.clear();
  const std::string_view text = TrimFront(payload);
  // Only objects and arrays qualify, so anything else is turned away before parsing.
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return false;
  if (scratch.Parse(text)) return false;
  return scratch.Write(out, kMaxRenderedSize);
}

bool prettyJSON(std::string_view payload, std::string& out) {
  platform::json::Document doc;
  return prettyJSON(payload, out, doc);
}

PrettyResult prettyJSON(std::string_view payload) {
  PrettyResult result{std::string(), false};
  result.ok = prettyJSON(payload, result.text);
  return result;
}

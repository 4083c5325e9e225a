#include "testing/json_reference.h"

namespace spq_testing {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

std::string_view ReferenceTrimFront(std::string_view s) {
  for (;;) {
    if (!s.empty() && IsSpace(s[0])) {
      s.remove_prefix(1);
    } else if (s.substr(0, 3) == "\xEF\xBB\xBF") {
      s.remove_prefix(3);
    } else {
      return s;
    }
  }
}

std::string ReferenceWithoutWhitespace(std::string_view payload) {
  payload = ReferenceTrimFront(payload);
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < payload.size(); ++i) {
    const char c = payload[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < payload.size()) {
        out += payload[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (!IsSpace(c)) {
      out += c;
      in_string = c == '"';
    }
  }
  return out;
}

}  // namespace spq_testing

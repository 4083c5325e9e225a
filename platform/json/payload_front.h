// The front of a payload that is not part of its JSON text: byte-order marks and whitespace, which
// writers put before a document and which both the indenting writer's caller and the compactor
// drop before the first token.
#ifndef PLATFORM_JSON_PAYLOAD_FRONT_H_
#define PLATFORM_JSON_PAYLOAD_FRONT_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform::json {

// The first byte of [p, end) after leading U+FEFF and JSON whitespace (space, tab, line feed,
// carriage return), in any order. A byte-order mark counts only as its whole three-byte sequence,
// so that a text cut inside one is left for the parser to refuse.
inline const char* SkipPayloadFront(const char* p, const char* end) {
  for (;;) {
    if (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
      ++p;
    } else if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      p += 3;
    } else {
      return p;
    }
  }
}

inline std::string_view SkipPayloadFront(std::string_view text) {
  const char* begin = text.data();
  const char* front = SkipPayloadFront(begin, begin + text.size());
  return text.substr(static_cast<size_t>(front - begin));
}

}  // namespace platform::json

#endif  // PLATFORM_JSON_PAYLOAD_FRONT_H_

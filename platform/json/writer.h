// The JSON writer: a value tree as normalised, indented text.
#ifndef PLATFORM_JSON_WRITER_H_
#define PLATFORM_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/tree.h"

namespace platform::json {

// Writes trees, keeping its working storage from one tree to the next.
class Writer {
 public:
  // Appends the text of `tree`'s top-level value to `out`: members in their order (Tree::order),
  // two-space indentation, no final line feed. When the text would be longer than `limit` bytes,
  // `out` is left as it was and false is returned; writing stops soon after the limit is passed.
  bool Write(const Tree& tree, std::string& out, size_t limit);

  // Bytes of heap storage held for reuse (capacities).
  size_t MemoryUsage() const { return frames_.capacity() * sizeof(Frame); }

 private:
  class Printer;

  // One open array or object.
  struct Frame {
    uint32_t next;  // an array's next element node, or an object's next position in order
    uint32_t end;
    bool is_array;
    bool started;
  };
  std::vector<Frame> frames_;
};

// The string escapes, shared by the writer above and the line writer (line_writer.h).

// Writes the escape of `c`, a byte that kEscape marks with 1, at `o` (at most 6 bytes: \", \\,
// \b, \t, \n, \f, \r, or \u00XX), and returns the end of what it wrote.
char* WriteByteEscape(unsigned char c, char* o);

// The escape of the line or paragraph separator (U+2028, U+2029) that starts at `p`, a byte that
// kEscape marks with 2; empty for any other sequence, whose bytes pass as they are.
inline std::string_view LineSeparatorEscape(const char* p, const char* end) {
  if (end - p >= 3 && p[1] == '\x80' && (p[2] == '\xA8' || p[2] == '\xA9')) {
    return p[2] == '\xA8' ? "\\u2028" : "\\u2029";
  }
  return {};
}

// Appends `s` in double quotes, escaped exactly as the writer escapes a string.
void AppendEscapedString(std::string_view s, std::string& out);

}  // namespace platform::json

#endif  // PLATFORM_JSON_WRITER_H_

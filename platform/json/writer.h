// The JSON writer: a value tree as normalised, indented text.
#ifndef PLATFORM_JSON_WRITER_H_
#define PLATFORM_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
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

}  // namespace platform::json

#endif  // PLATFORM_JSON_WRITER_H_

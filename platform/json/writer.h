// The JSON writer: a value tree as normalised, indented text.
#ifndef PLATFORM_JSON_WRITER_H_
#define PLATFORM_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>

#include "platform/json/pod_array.h"
#include "platform/json/tree.h"

namespace platform::json {

// Writes trees, keeping its working storage from one tree to the next.
class Writer {
 public:
  // Makes room for the open containers of `tree`. Throws std::bad_alloc when it cannot be had.
  void Prepare(const Tree& tree) { frames_.Reserve(tree.depth + 1, 0); }

  // Writes the text of `tree`'s top-level value at `out`, which has room for tree.written_size +
  // kWriteSlack bytes, and returns its end: members in their order (Tree::order), two-space
  // indentation, no final line feed. Requires Prepare(tree).
  char* Write(const Tree& tree, char* out);

  // Bytes of heap storage held for reuse (capacities).
  size_t MemoryUsage() const { return frames_.MemoryUsage(); }
  void Release() { frames_.Release(); }

  // One open array or object.
  struct Frame {
    uint32_t next;  // an array's next element node, or an object's next position in order
    uint32_t end;
    bool is_array;
    bool large;  // an object of many members
  };

 private:
  PodArray<Frame> frames_;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_WRITER_H_

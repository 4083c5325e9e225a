// The JSON reader: one strict RFC 8259 text into a value tree, with the exact size of its written
// form.
#ifndef PLATFORM_JSON_READER_H_
#define PLATFORM_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/error.h"
#include "platform/json/member_order.h"
#include "platform/json/pod_array.h"
#include "platform/json/tree.h"

namespace platform::json {

// Reads texts into trees, keeping its working storage from one text to the next.
class Reader {
 public:
  // Reads `text` as exactly one JSON text with optional surrounding whitespace into `tree`,
  // which it clears first; the tree then refers into `text`. On failure returns errSyntax,
  // errTooDeep, errNumberOutOfRange, errInputTooLarge or, as soon as the written text is sure to
  // be longer than `written_limit`, errWrittenTooLarge, and leaves the tree empty. Storage that
  // cannot be had throws std::bad_alloc, which leaves the tree to be cleared by the caller.
  Error Read(std::string_view text, Tree& tree, uint64_t written_limit);

  // Bytes of heap storage held for reuse (capacities).
  size_t MemoryUsage() const {
    return members_.MemoryUsage() + stack_.MemoryUsage() + sorter_.MemoryUsage();
  }
  void Release();
  // Gives back the memory of the working storage, which no tree refers to, keeping the storage
  // (PodArray::Discard).
  void Discard() {
    members_.Discard(0);
    stack_.Discard(0);
    sorter_.Discard();
  }

  // One open array or object.
  struct OpenContainer {
    uint64_t size;   // the written bytes of its elements so far, each with its line and comma
    uint32_t node;   // its node
    uint32_t count;  // an array's elements so far
    uint32_t first_member;  // where an object's members start in members_
    uint32_t element_line;  // layout::ElementLine of its elements' level
    bool is_array;
  };

 private:
  class Parser;

  // The members of the objects still open.
  PodArray<MemberEntry> members_;
  // The open arrays and objects.
  PodArray<OpenContainer> stack_;
  MemberSorter sorter_;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_READER_H_

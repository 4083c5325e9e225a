// The JSON reader: one strict RFC 8259 text into a value tree.
#ifndef PLATFORM_JSON_READER_H_
#define PLATFORM_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/member_order.h"
#include "platform/json/tree.h"

namespace platform::json {

// Reads texts into trees, keeping its working storage from one text to the next.
class Reader {
 public:
  // Reads `text` as exactly one JSON text with optional surrounding whitespace into `tree`,
  // which it clears first; the tree then refers into `text`. On failure returns errSyntax,
  // errTooDeep, errNumberOutOfRange or errInputTooLarge and leaves the tree empty.
  Error Read(std::string_view text, Tree& tree);

  // Bytes of heap storage held for reuse (capacities).
  size_t MemoryUsage() const {
    return members_.capacity() * sizeof(MemberEntry) + stack_.capacity() * sizeof(uint32_t);
  }

 private:
  class Parser;

  // The members of the objects still open.
  std::vector<MemberEntry> members_;
  // The open arrays and objects.
  std::vector<uint32_t> stack_;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_READER_H_

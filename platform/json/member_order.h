// The order in which an object's members are written: ascending by decoded key, byte-wise.
#ifndef PLATFORM_JSON_MEMBER_ORDER_H_
#define PLATFORM_JSON_MEMBER_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/json/tree.h"

namespace platform::json {

// One member of an object being read.
struct MemberEntry {
  uint64_t prefix;  // the key's first 8 bytes as a big-endian number, zero-padded
  uint64_t size;    // the bytes its line adds to the written object, comma included
  uint32_t index;   // the member's node
};

// The first 8 bytes of `key` as a big-endian number, zero-padded: comparing two of them compares
// the keys' first 8 bytes byte-wise.
uint64_t KeyPrefix(std::string_view key);

// The members of one object in key order.
struct MemberOrder {
  // The members' positions in key order, members of equal keys in reading order.
  const uint32_t* positions;
  // False when the sort has shown that no two keys are equal; when true, equal keys stand next to
  // each other.
  bool may_repeat;
};

// Sorts members by key, keeping its working storage for reuse.
class MemberSorter {
 public:
  // Orders `count` members (read in node order). The prefixes order most keys without looking at
  // them again; `tree` holds the keys of those that tie. The positions are valid until the next
  // call.
  MemberOrder Sort(const MemberEntry* members, size_t count, const Tree& tree);

  size_t MemoryUsage() const {
    return wide_.capacity() * sizeof(WideEntry) + positions_.capacity() * sizeof(uint32_t);
  }
  void Release() {
    std::vector<WideEntry>().swap(wide_);
    std::vector<uint32_t>().swap(positions_);
  }

 private:
  // A member of a large object by its position, with its key's first 16 bytes: the next 8 settle
  // most keys that share their first 8 (such as "user:1234abcd" and "user:1234ffff").
  struct WideEntry {
    uint64_t prefix;
    uint64_t next;
    uint32_t position;
  };
  MemberOrder SortSmall(const MemberEntry* members, size_t count, const Tree& tree);
  MemberOrder SortLarge(const MemberEntry* members, size_t count, const Tree& tree);
  MemberOrder SortByKeys(const MemberEntry* members, size_t count, const Tree& tree);

  std::vector<WideEntry> wide_;
  std::vector<uint32_t> positions_;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_MEMBER_ORDER_H_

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

// Sorts members by key, keeping members of equal keys in reading (node) order; working storage
// for large objects is kept for reuse.
class MemberSorter {
 public:
  // Sorts `count` members. The prefixes order most keys without looking at them again; `tree`
  // holds the keys of those that tie. Returns false when the sort has shown that no two keys are
  // equal, true when some may be (equal keys then stand next to each other).
  bool Sort(MemberEntry* members, size_t count, const Tree& tree);

  size_t MemoryUsage() const {
    return wide_.capacity() * sizeof(WideEntry) + moved_.capacity() * sizeof(MemberEntry);
  }
  void Release() {
    std::vector<WideEntry>().swap(wide_);
    std::vector<MemberEntry>().swap(moved_);
  }

 private:
  // A member of a large object by its place, with its key's first 16 bytes: the next 8 settle
  // most keys that share their first 8 (such as "user:1234abcd" and "user:1234ffff").
  struct WideEntry {
    uint64_t prefix;
    uint64_t next;
    uint32_t place;
  };
  bool SortLarge(MemberEntry* members, size_t count, const Tree& tree);

  std::vector<WideEntry> wide_;
  std::vector<MemberEntry> moved_;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_MEMBER_ORDER_H_

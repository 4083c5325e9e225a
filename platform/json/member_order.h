// The order in which an object's members are written: ascending by decoded key, byte-wise.
#ifndef PLATFORM_JSON_MEMBER_ORDER_H_
#define PLATFORM_JSON_MEMBER_ORDER_H_

#include <cstddef>
#include <cstdint>

#include "platform/json/tree.h"

namespace platform::json {

// One member of an object being read.
struct MemberEntry {
  uint64_t prefix;  // the key's first 8 bytes as a big-endian number, zero-padded
  uint32_t index;   // the member's node
};

// Sorts `count` members by key, members of equal keys in reading (node) order. The prefixes
// order most keys without looking at them again; `tree` holds the keys of those that tie.
void SortMembers(MemberEntry* members, size_t count, const Tree& tree);

}  // namespace platform::json

#endif  // PLATFORM_JSON_MEMBER_ORDER_H_

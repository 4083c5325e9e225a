// The value tree's layout: what the reader builds, the writer walks and Value reads.
#ifndef PLATFORM_JSON_TREE_H_
#define PLATFORM_JSON_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace platform::json {

// Node::head: kind, two flags, key size.
inline constexpr uint32_t kKindMask = 7;
// The key needs no escaping when written.
inline constexpr uint32_t kPlainKey = 1u << 3;
// For a string: it needs no escaping when written. For a number: `data` holds its text, which has
// at most kShortDigits significant digits, instead of its bits.
inline constexpr uint32_t kPlainValue = 1u << 4;
inline constexpr uint32_t kKeySizeShift = 5;

// One value, 16 bytes, in reading order: a container's subtree follows it. `head` holds the kind
// (bits 0-2), the two flags (bits 3 and 4) and, for an object member, the key's size (bits 5-31);
// `key` is the key's offset. `data` holds a number's bits or its text's offset and size, or two
// 32-bit fields: a string's offset and size; an array's element count and the index one past its
// subtree; an object's start in Tree::order and the index one past its subtree. Offsets below
// the text's size point into the text, the others into the arena (decoded strings).
struct Node {
  uint32_t head;
  uint32_t key;
  uint64_t data;
};

inline Kind KindOf(uint32_t head) { return static_cast<Kind>(head & kKindMask); }
inline uint32_t KeySizeOf(uint32_t head) { return head >> kKeySizeShift; }
inline bool IsContainer(uint32_t head) {
  return KindOf(head) == Kind::kArray || KindOf(head) == Kind::kObject;
}
inline uint64_t Pack(uint32_t lo, uint32_t hi) { return uint64_t{hi} << 32 | lo; }
inline uint32_t Lo(uint64_t data) { return static_cast<uint32_t>(data); }
inline uint32_t Hi(uint64_t data) { return static_cast<uint32_t>(data >> 32); }

// One parsed text: the nodes and the member order of each object, over the text itself and the
// arena of strings that had to be decoded. The root is node 0.
struct Tree {
  // The bytes of text or arena at `offset`.
  std::string_view View(uint32_t offset, uint32_t size) const {
    const char* bytes =
        offset < text.size() ? text.data() + offset : arena.data() + (offset - text.size());
    return std::string_view(bytes, size);
  }
  // The bytes of the buffer (text or arena) from `offset` to its end.
  size_t BytesFrom(uint32_t offset) const {
    return offset < text.size() ? text.size() - offset : arena.size() - (offset - text.size());
  }
  std::string_view KeyOf(uint32_t node) const {
    const Node& n = nodes[node];
    return View(n.key, KeySizeOf(n.head));
  }
  // The node after the subtree of `node`.
  uint32_t Next(uint32_t node) const {
    const Node& n = nodes[node];
    return IsContainer(n.head) ? Hi(n.data) : node + 1;
  }

  void Clear() {
    text = {};
    arena.clear();
    nodes.clear();
    order.clear();
    write_estimate = 0;
  }
  size_t MemoryUsage() const {
    return arena.capacity() + nodes.capacity() * sizeof(Node) + order.capacity() * sizeof(uint32_t);
  }

  std::string_view text;
  std::string arena;
  std::vector<Node> nodes;
  // For each object: its distinct member count, then its members' node indices in key order.
  std::vector<uint32_t> order;
  // About how many bytes the written text takes, gathered while reading.
  size_t write_estimate = 0;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_TREE_H_

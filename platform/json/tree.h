// The value tree's layout: what the reader builds, the writer walks and Value reads.
#ifndef PLATFORM_JSON_TREE_H_
#define PLATFORM_JSON_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/byte_buffer.h"
#include "platform/json/json.h"
#include "platform/json/pod_array.h"

namespace platform::json {

// Node::head: kind, three flags, key size.
inline constexpr uint32_t kKindMask = 7;
// The key is written as it stands between the quotes that surround it in its buffer (it needs no
// escaping).
inline constexpr uint32_t kPlainKey = 1u << 3;
// A plain key whose written form, quotes included, fits kShortCopy bytes, all of them readable
// from its opening quote.
inline constexpr uint32_t kShortKey = 1u << 4;
// A number or string whose written form fits kShortCopy bytes, all of them readable from its
// start.
inline constexpr uint32_t kShortValue = 1u << 5;
inline constexpr uint32_t kKeySizeShift = 6;
// The most bytes the writer moves in one fixed-size copy, which it may read past a piece.
inline constexpr size_t kShortCopy = 32;
// The longest key a node can hold: the key size takes the head's top 26 bits.
inline constexpr size_t kMaxKeySize = (size_t{1} << (32 - kKeySizeShift)) - 1;

// One value, 16 bytes, in reading order: a container's subtree follows it. `head` holds the kind
// (bits 0-2), the flags (bits 3-5) and, for an object member, the key's size (bits 6-31); `key` is
// the offset of the key's decoded bytes. `data` holds two 32-bit fields: for a number or a string,
// the offset and size of its written form (a string's with its quotes), which is the text itself
// wherever the text is already in written form; for an array, its element count and the index
// one past its subtree; for an object, its start in Tree::order and the index one past its
// subtree. Offsets below the text's size point into the text, the others into the arena.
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
// arena of bytes that had to be made (decoded keys, written forms that differ from the text),
// which ends in kShortCopy bytes of padding. The root is node 0.
struct Tree {
  // The bytes of text or arena at `offset`.
  std::string_view View(uint32_t offset, uint32_t size) const {
    return std::string_view(Bytes(offset), size);
  }
  const char* Bytes(uint32_t offset) const {
    return offset < text.size() ? text.data() + offset : arena.data() + (offset - text.size());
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
    node_count = 0;
    order_size = 0;
    written_size = 0;
    depth = 0;
  }
  // Gives back all storage, keeping nothing for the next text.
  void Release() {
    Clear();
    arena.Release();
    nodes.Release();
    order.Release();
  }
  // Gives back the memory of storage that the tree does not use, keeping the storage.
  void DiscardUnused() {
    arena.Discard();
    nodes.Discard(node_count);
    order.Discard(order_size);
  }
  size_t MemoryUsage() const {
    return arena.MemoryUsage() + nodes.MemoryUsage() + order.MemoryUsage();
  }

  std::string_view text;
  ByteBuffer arena;
  PodArray<Node> nodes;
  size_t node_count = 0;
  // For each object: its distinct member count, then its members' node indices in key order.
  PodArray<uint32_t> order;
  size_t order_size = 0;
  // The exact length of the written text, settled while reading.
  uint64_t written_size = 0;
  // The most arrays and objects open at once.
  size_t depth = 0;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_TREE_H_

// The order in which an object's members are written: ascending by decoded key, byte-wise.
#ifndef PLATFORM_JSON_MEMBER_ORDER_H_
#define PLATFORM_JSON_MEMBER_ORDER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/json/pod_array.h"
#include "platform/json/tree.h"

namespace platform::json {

// One member of an object being read. It carries its key's place, so that sorting compares keys
// without a load of the member's node first.
struct MemberEntry {
  uint64_t prefix;    // the key's first 8 bytes as a big-endian number, zero-padded (KeyPrefix)
  uint64_t size;      // the bytes its line adds to the written object, comma included
  uint32_t index;     // the member's node
  uint32_t key;       // the offset of the key's decoded bytes in the text or the arena
  uint32_t key_size;  // and their number
};

// The first 8 bytes of the `size` bytes of a key at p as a big-endian number, zero-padded:
// comparing two of them compares the keys' first 8 bytes byte-wise. `readable` bytes from p may be
// read; with 8 of them the bytes are loaded at once and those past the key masked off.
[[gnu::always_inline]] inline uint64_t KeyPrefix(const char* p, size_t size, size_t readable) {
  if (readable >= 8) {
    // The first n bytes of a little-endian word: a load and an and, where a shift would need the
    // case of 8 bytes (a shift by 64) apart.
    static constexpr uint64_t kFirstBytes[9] = {
        0,           0xFF,           0xFFFF,           0xFF'FFFF,
        0xFFFF'FFFF, 0xFF'FFFF'FFFF, 0xFFFF'FFFF'FFFF, 0xFF'FFFF'FFFF'FFFF,
        ~uint64_t{0}};
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return __builtin_bswap64(x & kFirstBytes[size < 8 ? size : 8]);
  }
  uint64_t x = 0;
  const size_t n = size < 8 ? size : 8;
  for (size_t i = 0; i < n; ++i) x |= uint64_t{static_cast<unsigned char>(p[i])} << (56 - 8 * i);
  return x;
}
inline uint64_t KeyPrefix(std::string_view key) {
  return KeyPrefix(key.data(), key.size(), key.size());
}

// The members of one object in key order.
struct MemberOrder {
  // The members' positions in key order, members of equal keys in reading order; set only when
  // may_repeat.
  const uint32_t* positions;
  // False when the sort has shown that no two keys are equal; when true, equal keys stand next to
  // each other.
  bool may_repeat;
};

// Sorts members by key, keeping its working storage for reuse.
class MemberSorter {
 public:
  // Orders `count` members (read in node order) and writes their node indices in that order to
  // `indices` (room for `count`). The prefixes order most keys without looking at them again;
  // `tree` holds the keys of those that tie. The positions are valid until the next call.
  MemberOrder Sort(const MemberEntry* members, size_t count, const Tree& tree, uint32_t* indices);

  size_t MemoryUsage() const {
    return wide_.MemoryUsage() + positions_.MemoryUsage() + ranked_.MemoryUsage() +
           spare_.MemoryUsage() + counts_.MemoryUsage();
  }
  void Release() {
    wide_.Release();
    positions_.Release();
    ranked_.Release();
    spare_.Release();
    counts_.Release();
  }
  // Gives back the memory of the working storage, keeping the storage.
  void Discard() {
    wide_.Discard(0);
    positions_.Discard(0);
    ranked_.Discard(0);
    spare_.Discard(0);
    counts_.Discard(0);
  }

 private:
  // A member of a large object by its position, with its key's first 16 bytes (the next 8 settle
  // most keys that share their first 8, such as "user:1234abcd" and "user:1234ffff") and where
  // its key lies, so that keys that tie even there are compared without another load first.
  struct WideEntry {
    uint64_t prefix;
    uint64_t next;
    const char* key;
    uint32_t key_size;
    uint32_t position;
  };
  [[gnu::noinline]] void GrowPositions(size_t count);
  // Each of these writes `indices` as Sort does.
  MemberOrder Indexed(const MemberEntry* members, size_t count, uint32_t* indices, bool may_repeat);
  MemberOrder SortFromTie(const MemberEntry* members, size_t count, const Tree& tree,
                          uint32_t* indices);
  MemberOrder SortSmall(const MemberEntry* members, size_t count, const Tree& tree,
                        uint32_t* indices);
  // Orders the members by the prefixes' bits from `shift` on, as many as Word holds, into
  // positions_; false when two of them agree there.
  template <typename Word>
  bool CountPlaces(const MemberEntry* members, size_t count, int shift);
  MemberOrder SortLarge(const MemberEntry* members, size_t count, const Tree& tree,
                        uint32_t* indices);
  MemberOrder SortByKeys(const MemberEntry* members, size_t count, const Tree& tree,
                         uint32_t* indices);

  // A member by its position with its first 8 bytes of WideEntry::prefix, for the radix sort of
  // the largest objects, and the sort's second buffer.
  struct Ranked {
    uint64_t prefix;
    uint32_t position;
  };
  // Orders wide_ (in reading order) by its prefixes into positions_, and those that tie by the
  // rest of their keys; returns whether any two may be equal.
  bool SortByRadix(size_t count);
  template <int kDigitBits>
  bool SortByRadix(size_t count);
  // The order of two wide entries whose prefixes are equal.
  static bool TiedBefore(const WideEntry& a, const WideEntry& b);

  PodArray<WideEntry> wide_;
  PodArray<Ranked> ranked_;
  PodArray<Ranked> spare_;
  PodArray<uint32_t> positions_;
  // The radix sort's count of each digit's values.
  PodArray<uint32_t> counts_;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_MEMBER_ORDER_H_

#include "platform/json/member_order.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace platform::json {
namespace {

// Objects of up to this many members are sorted by counting places.
constexpr size_t kSmallObject = 16;

// Key order, and reading order (node order) among equal keys.
bool Before(const MemberEntry& a, const MemberEntry& b, const Tree& tree) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const int c = tree.View(a.key, a.key_size).compare(tree.View(b.key, b.key_size));
  return c != 0 ? c < 0 : a.index < b.index;
}

}  // namespace

MemberOrder MemberSorter::Sort(const MemberEntry* members, size_t count, const Tree& tree) {
  if (positions_.capacity() < count)
    positions_.Reserve(std::max(count, 2 * positions_.capacity()), 0);
  // Objects are often already in order, which one pass confirms; it proves the keys distinct
  // when every neighbour's prefix is larger.
  size_t sorted = 1;
  bool distinct = true;
  while (sorted < count && !Before(members[sorted], members[sorted - 1], tree)) {
    distinct = distinct && members[sorted].prefix != members[sorted - 1].prefix;
    ++sorted;
  }
  if (sorted >= count) {
    std::iota(positions_.data(), positions_.data() + count, 0u);
    return {positions_.data(), !distinct};
  }
  return count > kSmallObject ? SortLarge(members, count, tree) : SortSmall(members, count, tree);
}

// Each member's place is the number of members that go before it. Counting them all costs more
// comparisons than insertion sort, but none whose outcome steers a branch, and in objects of
// shuffled members those mispredicted branches are what insertion sort costs. The comparisons are
// made on the prefixes with their last 4 bits replaced by the member's position, which makes them
// distinct (so the places are) and lets them sit in one compact array padded to a whole number of
// groups of four; keys that this leaves undecided, whose prefixes agree but for those bits, are
// found next to each other afterwards and sorted by whole keys instead.
MemberOrder MemberSorter::SortSmall(const MemberEntry* members, size_t count, const Tree& tree) {
  constexpr uint64_t kPositionBits = 15;
  static_assert(kSmallObject <= kPositionBits + 1);
  std::array<uint64_t, kSmallObject> keys;
  const size_t padded = (count + 3) & ~size_t{3};
  for (size_t i = 0; i < count; ++i) keys[i] = (members[i].prefix & ~kPositionBits) | i;
  for (size_t i = count; i < padded; ++i) keys[i] = ~uint64_t{0};
  std::array<uint64_t, kSmallObject> placed{};
  for (size_t i = 0; i < count; ++i) {
    const uint64_t key = keys[i];
    size_t place = 0;
    for (size_t j = 0; j < padded; ++j) place += keys[j] < key;
    placed[place] = key;
  }
  uint32_t* const positions = positions_.data();
  positions[0] = static_cast<uint32_t>(placed[0] & kPositionBits);
  for (size_t i = 1; i < count; ++i) {
    if ((placed[i] ^ placed[i - 1]) <= kPositionBits) return SortByKeys(members, count, tree);
    positions[i] = static_cast<uint32_t>(placed[i] & kPositionBits);
  }
  return {positions, false};
}

MemberOrder MemberSorter::SortByKeys(const MemberEntry* members, size_t count, const Tree& tree) {
  uint32_t* const positions = positions_.data();
  std::iota(positions, positions + count, 0u);
  std::sort(positions, positions + count, [members, &tree](uint32_t a, uint32_t b) {
    return Before(members[a], members[b], tree);
  });
  return {positions, true};
}

MemberOrder MemberSorter::SortLarge(const MemberEntry* members, size_t count, const Tree& tree) {
  wide_.Reserve(count, 0);
  WideEntry* const wide = wide_.data();
  for (size_t i = 0; i < count; ++i) {
    const MemberEntry& m = members[i];
    const char* key = tree.Bytes(m.key);
    const uint64_t next = m.key_size > 8 ? KeyPrefix(key + 8, m.key_size - 8, m.key_size - 8) : 0;
    wide[i] = {m.prefix, next, key, m.key_size, static_cast<uint32_t>(i)};
  }
  // Positions are in reading order, which orders equal keys.
  std::sort(wide, wide + count, [](const WideEntry& a, const WideEntry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.next != b.next) return a.next < b.next;
    const int c = std::string_view(a.key, a.key_size).compare(std::string_view(b.key, b.key_size));
    return c != 0 ? c < 0 : a.position < b.position;
  });
  uint32_t* const positions = positions_.data();
  bool repeats = false;
  for (size_t i = 0; i < count; ++i) {
    positions[i] = wide[i].position;
    repeats = repeats ||
              (i > 0 && wide[i].prefix == wide[i - 1].prefix && wide[i].next == wide[i - 1].next);
  }
  return {positions, repeats};
}

}  // namespace platform::json

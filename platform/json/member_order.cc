#include "platform/json/member_order.h"

#include <algorithm>
#include <array>

namespace platform::json {
namespace {

// Objects of up to this many members are sorted by counting places.
constexpr size_t kSmallObject = 16;

// Key order, and reading order (node order) among equal keys.
bool Before(const MemberEntry& a, const MemberEntry& b, const Tree& tree) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const int c = tree.KeyOf(a.index).compare(tree.KeyOf(b.index));
  return c != 0 ? c < 0 : a.index < b.index;
}

// Before, for members that mostly differ in their prefixes, without a branch on the outcome.
bool BeforeFlat(const MemberEntry& a, const MemberEntry& b, const Tree& tree) {
  if (a.prefix == b.prefix) [[unlikely]]
    return Before(a, b, tree);
  return a.prefix < b.prefix;
}

}  // namespace

void SortMembers(MemberEntry* members, size_t count, const Tree& tree) {
  if (count <= kSmallObject) {
    // Objects are mostly small, and often already in order, which one pass confirms.
    size_t sorted = 1;
    while (sorted < count && !Before(members[sorted], members[sorted - 1], tree)) ++sorted;
    if (sorted >= count) return;
    // Otherwise each member's place is the number of members that go before it. Counting them
    // all costs more comparisons than insertion sort, but none whose outcome steers a branch, and
    // in objects of shuffled members those mispredicted branches are what insertion sort costs.
    // The order is strict and total (the index settles equal keys), so the places are distinct.
    std::array<MemberEntry, kSmallObject> placed;
    for (size_t i = 0; i < count; ++i) {
      size_t place = 0;
      for (size_t j = 0; j < i; ++j) place += BeforeFlat(members[j], members[i], tree);
      for (size_t j = i + 1; j < count; ++j) place += BeforeFlat(members[j], members[i], tree);
      placed[place] = members[i];
    }
    std::copy_n(placed.begin(), count, members);
    return;
  }
  auto before = [&tree](const MemberEntry& a, const MemberEntry& b) { return Before(a, b, tree); };
  if (!std::is_sorted(members, members + count, before))
    std::sort(members, members + count, before);
}

}  // namespace platform::json

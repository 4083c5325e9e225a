#include "platform/json/member_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

MemberOrder MemberSorter::Sort(const MemberEntry* members, size_t count, const Tree& tree,
                               uint32_t* indices) {
  if (positions_.capacity() < count) GrowPositions(count);
  // Objects are often already in order, which one pass confirms; it proves the keys distinct
  // when every neighbour's prefix is larger. The prefixes alone mostly settle that, and a pair
  // they leave equal is left to the pass that compares whole keys.
  size_t sorted = 1;
  while (sorted < count && members[sorted].prefix > members[sorted - 1].prefix) ++sorted;
  if (sorted >= count) {
    for (size_t i = 0; i < count; ++i) indices[i] = members[i].index;
    return {positions_.data(), false};
  }
  if (members[sorted].prefix == members[sorted - 1].prefix) {
    return SortFromTie(members, count, tree, indices);
  }
  return count > kSmallObject ? SortLarge(members, count, tree, indices)
                              : SortSmall(members, count, tree, indices);
}

// Out of line, which spares the common case the registers that growing takes.
void MemberSorter::GrowPositions(size_t count) {
  positions_.Reserve(std::max(count, 2 * positions_.capacity()), 0);
}

// The node indices of the members in the order of positions_.
MemberOrder MemberSorter::Indexed(const MemberEntry* members, size_t count, uint32_t* indices,
                                  bool may_repeat) {
  const uint32_t* const positions = positions_.data();
  for (size_t i = 0; i < count; ++i) indices[i] = members[positions[i]].index;
  return {positions, may_repeat};
}

// Sort, once two neighbours' prefixes are equal: whether the members are in order after all.
MemberOrder MemberSorter::SortFromTie(const MemberEntry* members, size_t count, const Tree& tree,
                                      uint32_t* indices) {
  size_t sorted = 1;
  bool distinct = true;
  while (sorted < count && !Before(members[sorted], members[sorted - 1], tree)) {
    distinct = distinct && members[sorted].prefix != members[sorted - 1].prefix;
    ++sorted;
  }
  if (sorted >= count) {
    std::iota(positions_.data(), positions_.data() + count, 0u);
    return Indexed(members, count, indices, !distinct);
  }
  return count > kSmallObject ? SortLarge(members, count, tree, indices)
                              : SortSmall(members, count, tree, indices);
}

// Stores each of the `count` distinct keys (padded with the largest value to `padded`) at its
// place, the number of keys below it.
template <typename Signed>
void Places(const Signed* keys, size_t count, size_t padded, Signed* placed) {
  for (size_t i = 0; i < count; ++i) {
    const Signed key = keys[i];
    size_t place = 0;
    for (size_t j = 0; j < padded; ++j) place += keys[j] < key;
    placed[place] = key;
  }
}

// Each member's place is the number of members that go before it. Counting them all costs more
// comparisons than insertion sort, but none whose outcome steers a branch, and in objects of
// shuffled members those mispredicted branches are what insertion sort costs. The comparisons are
// made on keys of the prefix with its last 4 bits replaced by the member's position, which makes
// them distinct (so the places are) and lets them sit in one compact array padded to a whole
// number of groups of four; keys that this leaves undecided, whose prefixes agree but for those
// bits, are found next to each other afterwards and sorted on longer keys instead.
//
// The first try takes the prefix's top 32 bits, offset so that a signed comparison orders them:
// four of those are compared in one vector instruction, where 64-bit unsigned comparisons take
// several scalar ones each, and the first 3.5 bytes of the keys of most objects differ.
template <typename Word>
bool MemberSorter::CountPlaces(const MemberEntry* members, size_t count, int shift) {
  constexpr Word kPositionBits = 15;
  static_assert(kSmallObject <= kPositionBits + 1);
  constexpr Word kBias = Word{1} << (8 * sizeof(Word) - 1);
  using Signed = std::make_signed_t<Word>;
  std::array<Signed, kSmallObject> keys;
  const size_t padded = (count + 3) & ~size_t{3};
  for (size_t i = 0; i < count; ++i) {
    const auto top = static_cast<Word>(members[i].prefix >> shift);
    keys[i] = static_cast<Signed>(((top & ~kPositionBits) | i) ^ kBias);
  }
  for (size_t i = count; i < padded; ++i) keys[i] = std::numeric_limits<Signed>::max();
  std::array<Signed, kSmallObject> placed{};
  Places<Signed>(keys.data(), count, padded, placed.data());
  uint32_t* const positions = positions_.data();
  positions[0] = static_cast<uint32_t>(placed[0] & kPositionBits);
  for (size_t i = 1; i < count; ++i) {
    if (static_cast<Word>(placed[i] ^ placed[i - 1]) <= kPositionBits) return false;
    positions[i] = static_cast<uint32_t>(placed[i] & kPositionBits);
  }
  return true;
}

#if defined(__SSE2__)
namespace {

// Adds to the count of each key below key J, in the registers of four keys.
template <size_t G, size_t J>
[[gnu::always_inline]] inline void CountBelow(const __m128i (&keys)[G], __m128i (&below)[G]) {
  const __m128i key = _mm_shuffle_epi32(keys[J / 4], (J % 4) * 0x55);
  // A lane above the key reads -1, which subtracted counts it.
  for (size_t g = 0; g < G; ++g) below[g] = _mm_sub_epi32(below[g], _mm_cmpgt_epi32(keys[g], key));
}

template <size_t G, size_t... J>
[[gnu::always_inline]] inline void CountAllBelow(const __m128i (&keys)[G], __m128i (&below)[G],
                                                 std::index_sequence<J...>) {
  (CountBelow<G, J>(keys, below), ...);
}

// CountPlaces on 32-bit keys for an object of N members, unrolled for N so that the keys stay in
// registers of four and each is compared with all others at once; the members' node indices are
// written at their places (which the keys are not distinct enough to fix when it returns false).
// Lanes past the last member hold the largest key, which is below none.
template <size_t N>
bool PlacesInRegisters(const MemberEntry* members, uint32_t* indices) {
  static_assert(N >= 2 && N <= kSmallObject);
  constexpr size_t G = (N + 3) / 4;
  constexpr uint32_t kPositionBits = 15;
  constexpr uint32_t kBias = uint32_t{1} << 31;
  __m128i keys[G];
  __m128i below[G];
  for (size_t g = 0; g < G; ++g) {
    uint32_t top[4];
    uint32_t low[4];
    for (size_t l = 0; l < 4; ++l) {
      const size_t i = 4 * g + l;
      top[l] = i < N ? static_cast<uint32_t>(members[i].prefix >> 32) : ~uint32_t{0};
      low[l] = static_cast<uint32_t>(i < N ? i : kPositionBits) ^ kBias;
    }
    const __m128i tops = _mm_setr_epi32(static_cast<int>(top[0]), static_cast<int>(top[1]),
                                        static_cast<int>(top[2]), static_cast<int>(top[3]));
    const __m128i lows = _mm_setr_epi32(static_cast<int>(low[0]), static_cast<int>(low[1]),
                                        static_cast<int>(low[2]), static_cast<int>(low[3]));
    // The position bits are zero once masked, so the xor sets them and flips the sign bit.
    keys[g] = _mm_xor_si128(_mm_and_si128(tops, _mm_set1_epi32(~kPositionBits)), lows);
    below[g] = _mm_setzero_si128();
  }
  CountAllBelow(keys, below, std::make_index_sequence<N>());
  alignas(16) int32_t key_at[4 * G];
  alignas(16) int32_t place_of[4 * G];
  for (size_t g = 0; g < G; ++g) {
    _mm_store_si128(reinterpret_cast<__m128i*>(key_at + 4 * g), keys[g]);
    _mm_store_si128(reinterpret_cast<__m128i*>(place_of + 4 * g), below[g]);
  }
  // One more than the lanes, as each lane is compared with the next.
  alignas(16) int32_t placed[4 * G + 4] = {};
  for (size_t i = 0; i < N; ++i) {
    placed[place_of[i]] = key_at[i];
    indices[place_of[i]] = members[i].index;
  }
  // Neighbours that agree but for the position bits are keys the 28 bits leave undecided.
  int undecided = 0;
  for (size_t g = 0; g < G; ++g) {
    const __m128i here = _mm_load_si128(reinterpret_cast<const __m128i*>(placed + 4 * g));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(placed + 4 * g + 1));
    const __m128i differ =
        _mm_andnot_si128(_mm_set1_epi32(kPositionBits), _mm_xor_si128(here, next));
    const __m128i same = _mm_cmpeq_epi32(differ, _mm_setzero_si128());
    undecided |= _mm_movemask_ps(_mm_castsi128_ps(same)) << (4 * g);
  }
  return (undecided & ((1 << (N - 1)) - 1)) == 0;
}

template <size_t... N>
constexpr std::array<bool (*)(const MemberEntry*, uint32_t*), sizeof...(N)> PlacesBySize(
    std::index_sequence<N...>) {
  return {&PlacesInRegisters<N + 2>...};
}

// PlacesInRegisters by member count, from 2.
constexpr auto kPlacesBySize = PlacesBySize(std::make_index_sequence<kSmallObject - 1>());

}  // namespace
#endif

// An object of 2 to kSmallObject members: counting places on 32-bit keys settles most, those
// whose prefixes' top 28 bits tie go on to the whole prefixes and then the keys.
[[gnu::always_inline]] inline MemberOrder MemberSorter::SortSmall(const MemberEntry* members,
                                                                  size_t count, const Tree& tree,
                                                                  uint32_t* indices) {
#if defined(__SSE2__)
  if (kPlacesBySize[count - 2](members, indices)) {
    return {positions_.data(), false};
  }
#else
  if (CountPlaces<uint32_t>(members, count, 32)) return Indexed(members, count, indices, false);
#endif
  if (CountPlaces<uint64_t>(members, count, 0)) return Indexed(members, count, indices, false);
  return SortByKeys(members, count, tree, indices);
}

MemberOrder MemberSorter::SortByKeys(const MemberEntry* members, size_t count, const Tree& tree,
                                     uint32_t* indices) {
  uint32_t* const positions = positions_.data();
  std::iota(positions, positions + count, 0u);
  std::sort(positions, positions + count, [members, &tree](uint32_t a, uint32_t b) {
    return Before(members[a], members[b], tree);
  });
  return Indexed(members, count, indices, true);
}

namespace {

// Objects of at least this many members are sorted by the radix of their prefixes: a comparison
// sort takes some 18 comparisons a member at 200,000 members, the radix sort a pass of 8 for
// counting and up to 8 of moving, and it orders already-sorted runs no slower.
constexpr size_t kRadixObject = 1024;
// From these many members on, digits of 11 and of 16 bits: 6 and 4 passes instead of 8, for 2,048
// and 65,536 counts a digit.
constexpr size_t kMidDigitObject = 4096;
constexpr size_t kWideDigitObject = 65536;

// How many bytes all `count` keys share at their start. The prefixes give it up to 8 bytes without
// a load of any key; only keys that all share those are read further.
size_t SharedPrefix(const MemberEntry* members, size_t count, const Tree& tree) {
  // The bits in which any prefix differs from the first, and the shortest key, gathered in blocks
  // without a branch; keys that differ in their first byte are seen after a block.
  constexpr size_t kBlock = 64;
  const uint64_t first_prefix = members[0].prefix;
  uint64_t differ = 0;
  uint32_t shortest = members[0].key_size;
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t end = std::min(count, start + kBlock);
    for (size_t i = start; i < end; ++i) {
      differ |= members[i].prefix ^ first_prefix;
      shortest = std::min(shortest, members[i].key_size);
    }
    if ((differ >> 56) != 0 || shortest == 0) return 0;
  }
  const size_t agree = differ == 0 ? 8 : static_cast<size_t>(std::countl_zero(differ)) / 8;
  size_t shared = std::min<size_t>(agree, shortest);
  if (shared < 8) return shared;
  const char* const first = tree.Bytes(members[0].key);
  shared = members[0].key_size;
  for (size_t i = 1; i < count && shared > 8; ++i) {
    const char* const key = tree.Bytes(members[i].key);
    size_t same = 8;
    const size_t limit = std::min<size_t>(shared, members[i].key_size);
    while (same < limit && key[same] == first[same]) ++same;
    shared = same;
  }
  return shared;
}

}  // namespace

// The keys are compared on 16 bytes held beside them, taken after the bytes that all of them
// share: the keys of a large map often all start alike ("user:", "com.example."), and bytes that
// all share settle nothing, while for keys that tie on the 16 bytes the rest lies as far away in
// memory as the keys are scattered over the text. Keys that tie even so are compared whole.
// The order of two wide entries whose prefixes are equal: by the next 8 bytes, then the whole keys,
// then reading order.
bool MemberSorter::TiedBefore(const WideEntry& a, const WideEntry& b) {
  if (a.next != b.next) return a.next < b.next;
  const int c = std::string_view(a.key, a.key_size).compare(std::string_view(b.key, b.key_size));
  return c != 0 ? c < 0 : a.position < b.position;
}

MemberOrder MemberSorter::SortLarge(const MemberEntry* members, size_t count, const Tree& tree,
                                    uint32_t* indices) {
  wide_.Reserve(count, 0);
  WideEntry* const wide = wide_.data();
  const size_t shared = SharedPrefix(members, count, tree);
  const size_t text_size = tree.text.size();
  const size_t end = text_size + tree.arena.size();
  for (size_t i = 0; i < count; ++i) {
    const MemberEntry& m = members[i];
    const char* key = tree.Bytes(m.key);
    const size_t rest = m.key_size - shared;
    // The bytes after a key, up to the end of the text or the arena that holds it, may be read.
    const size_t readable = (m.key < text_size ? text_size : end) - m.key - shared;
    const uint64_t prefix = shared == 0 ? m.prefix : KeyPrefix(key + shared, rest, readable);
    const uint64_t next = rest > 8 ? KeyPrefix(key + shared + 8, rest - 8, readable - 8) : 0;
    wide[i] = {prefix, next, key, m.key_size, static_cast<uint32_t>(i)};
  }
  if (count >= kRadixObject) return Indexed(members, count, indices, SortByRadix(count));
  // Positions are in reading order, which orders equal keys.
  std::sort(wide, wide + count, [](const WideEntry& a, const WideEntry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return TiedBefore(a, b);
  });
  uint32_t* const positions = positions_.data();
  bool repeats = false;
  for (size_t i = 0; i < count; ++i) {
    positions[i] = wide[i].position;
    repeats = repeats ||
              (i > 0 && wide[i].prefix == wide[i - 1].prefix && wide[i].next == wide[i - 1].next);
  }
  return Indexed(members, count, indices, repeats);
}

// A least-significant-digit-first radix sort of the prefixes, which keeps reading order among
// equal ones; a digit that all prefixes share needs no pass. Wider digits take fewer passes over
// the members but more counts to sum, which only the largest objects repay. Then each run of equal
// prefixes is sorted by the rest of its keys.
bool MemberSorter::SortByRadix(size_t count) {
  if (count >= kWideDigitObject) return SortByRadix<16>(count);
  if (count >= kMidDigitObject) return SortByRadix<11>(count);
  return SortByRadix<8>(count);
}

template <int kDigitBits>
bool MemberSorter::SortByRadix(size_t count) {
  constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
  constexpr size_t kValues = size_t{1} << kDigitBits;
  constexpr uint64_t kDigitMask = kValues - 1;
  ranked_.Reserve(count, 0);
  spare_.Reserve(count, 0);
  counts_.Reserve(kDigits * kValues, 0);
  const WideEntry* const wide = wide_.data();
  Ranked* from = ranked_.data();
  Ranked* to = spare_.data();
  uint32_t* const counts = counts_.data();
  std::fill(counts, counts + kDigits * kValues, 0);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t prefix = wide[i].prefix;
    from[i] = {prefix, static_cast<uint32_t>(i)};
    for (int d = 0; d < kDigits; ++d)
      ++counts[d * kValues + ((prefix >> (kDigitBits * d)) & kDigitMask)];
  }
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* const places = counts + d * kValues;
    const int shift = kDigitBits * d;
    if (places[(from[0].prefix >> shift) & kDigitMask] == count) continue;
    uint32_t sum = 0;
    for (size_t v = 0; v < kValues; ++v) sum += std::exchange(places[v], sum);
#pragma GCC unroll 4
    // Unrolled, the loop costs a compare and a jump every four members.
    for (size_t i = 0; i < count; ++i)
      to[places[(from[i].prefix >> shift) & kDigitMask]++] = from[i];
    std::swap(from, to);
  }
  uint32_t* const positions = positions_.data();
  bool tied = false;
  positions[0] = from[0].position;
  for (size_t i = 1; i < count; ++i) {
    positions[i] = from[i].position;
    tied |= from[i].prefix == from[i - 1].prefix;
  }
  if (!tied) return false;
  bool repeats = false;
  for (size_t start = 0; start < count;) {
    size_t end = start + 1;
    while (end < count && from[end].prefix == from[start].prefix) ++end;
    if (end - start > 1) {
      std::sort(positions + start, positions + end,
                [wide](uint32_t a, uint32_t b) { return TiedBefore(wide[a], wide[b]); });
      for (size_t i = start + 1; i < end && !repeats; ++i)
        repeats = wide[positions[i]].next == wide[positions[i - 1]].next;
    }
    start = end;
  }
  return repeats;
}

}  // namespace platform::json

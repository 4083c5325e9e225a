#include "platform/json/member_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/settled_size.h"
#include "platform/json/tree.h"

namespace platform::json {
namespace {

// The prefix of the first 8 bytes, byte by byte, zero-padded.
uint64_t SlowPrefix(std::string_view key) {
  uint64_t x = 0;
  for (size_t i = 0; i < 8; ++i) {
    x = x << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  return x;
}

// The word-at-a-time load and the byte-wise loop give the same prefix for every key length, the
// bytes after the key masked off (8 bytes exactly was where a shift by 64 once crept in).
TEST(KeyPrefixTest, WholeWordAndByteWiseAgree) {
  const std::string text = "\xff\x80zyxwvutsrqponm\x01";
  for (size_t size = 0; size <= 12; ++size) {
    SCOPED_TRACE(size);
    const std::string_view key(text.data(), size);
    EXPECT_EQ(KeyPrefix(key.data(), size, text.size()), SlowPrefix(key));
    EXPECT_EQ(KeyPrefix(key), SlowPrefix(key));
  }
  EXPECT_LT(KeyPrefix("ab"), KeyPrefix("ab\x01"));
  EXPECT_LT(KeyPrefix("abcdefg"), KeyPrefix("abcdefgh"));
  EXPECT_LT(KeyPrefix("a\x7f"), KeyPrefix("a\x80"));
}

// Keys from a few starts and an alphabet whose '0', '1' and '?' differ in their low 4 bits only,
// so that prefixes tie in their top 28 bits, in all 8 bytes (keys of 8 bytes or more, NULs against
// the padding) or nowhere; some keys repeat, and some objects come in order or in reverse.
std::vector<std::string> RandomKeys(std::mt19937_64& rng, size_t count) {
  const std::string starts[] = {"", "abc", "abcdefgh", "user:000", std::string("a\0", 2)};
  const char alphabet[] = {'\0', '0', '1', '?', 'a', '\x7f', '\x80', '\xff'};
  const size_t start = rng() % std::size(starts);
  const size_t length = 1 + rng() % 6;
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && rng() % 8 == 0) {
      keys.push_back(keys[rng() % i]);
      continue;
    }
    std::string key = rng() % 4 ? starts[start] : starts[rng() % std::size(starts)];
    for (size_t n = rng() % (length + 1); n > 0; --n) key += alphabet[rng() % std::size(alphabet)];
    keys.push_back(key);
  }
  switch (rng() % 4) {
    case 0:
      std::sort(keys.begin(), keys.end());
      break;
    case 1:
      std::sort(keys.begin(), keys.end(), std::greater<>());
      break;
  }
  return keys;
}

// Every size up to 40 and a few of the largest objects' sort: the members come in the order of a
// stable sort by key, and keys said not to repeat do not.
TEST(MemberSorterTest, OrdersLikeAStableSortOfTheKeys) {
  std::mt19937_64 rng(27);
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 40; ++size) sizes.insert(sizes.end(), 300, size);
  for (size_t size : {1024, 1500, 4099, 70000}) sizes.insert(sizes.end(), 3, size);
  MemberSorter sorter;
  for (const size_t size : sizes) {
    const std::vector<std::string> keys = RandomKeys(rng, size);
    std::string text;
    std::vector<MemberEntry> members;
    for (const std::string& key : keys) {
      members.push_back({KeyPrefix(key), 0, static_cast<uint32_t>(members.size()),
                         static_cast<uint32_t>(text.size()), static_cast<uint32_t>(key.size())});
      text += key;
    }
    Tree tree;
    tree.text = text;
    std::vector<uint32_t> want(size);
    std::iota(want.begin(), want.end(), 0u);
    std::stable_sort(want.begin(), want.end(),
                     [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<uint32_t> indices(size);
    const MemberOrder order = sorter.Sort(members.data(), size, tree, indices.data());
    ASSERT_EQ(indices, want) << ::testing::PrintToString(keys);
    if (order.may_repeat) {
      ASSERT_EQ(std::vector<uint32_t>(order.positions, order.positions + size), want);
    } else {
      for (size_t i = 1; i < size; ++i) ASSERT_NE(keys[want[i]], keys[want[i - 1]]);
    }
  }
}

// Only bytes read outside every object are certain, and an object's once it closes.
TEST(SettledSizeTest, CountsOnlyWhatNoRepeatedKeyCanDrop) {
  SettledSize settled(10);
  settled.Add(6);
  EXPECT_FALSE(settled.Exceeded());
  settled.ObjectOpened();
  settled.Add(100);
  EXPECT_FALSE(settled.Exceeded());
  settled.ObjectClosed();
  settled.Add(4);
  EXPECT_FALSE(settled.Exceeded());
  settled.Add(1);
  EXPECT_TRUE(settled.Exceeded());
  settled.SetWhole(10);
  EXPECT_FALSE(settled.Exceeded());
}

}  // namespace
}  // namespace platform::json

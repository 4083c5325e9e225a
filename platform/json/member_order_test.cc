#include "platform/json/member_order.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/json/settled_size.h"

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

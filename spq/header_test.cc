/*
 * Checks DecodeFQueueHeader against wire bytes written out as hex text, so that each input stays
 * readable next to its expected result. A table covers accepted and refused inputs, a second test
 * nests groups very deeply, and a third calls the free getters on null and on a real header. The
 * last test sends headers through the queue-file test writer and back through the decoder, after
 * comparing some of the writer's output with fixed bytes so that the two sides cannot merely agree
 * on a shared mistake there.
 */
#include "spq/header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "testing/queue_file.h"

namespace spq {
namespace {

// "08 01 0a" -> the three bytes.
std::string Hex(std::string_view text) {
  std::string out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    // The digit test relies on ASCII order, where 0-9 come before a-f, so letters must be
    // lowercase: "e8" gives 14 * 16 + 8 = 232. A byte is appended on every second nibble, so a
    // lone last nibble would be dropped.
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (++nibbles % 2 == 0) {
      out += static_cast<char>(value);
      value = 0;
    }
  }
  return out;
}

// Null rather than a string, and compared by address, since an empty string already means a
// successful decoding with no unknown fields.
constexpr const char* kFail = nullptr;

// A tag is the field number * 8 + the wire type, so 50 is field 10 as a varint, and its value e8
// 07 is 0x68 + 7 * 128 = 1000. A varint wider than its field keeps the low bits: 50 85 80 80 80 10
// carries 2^32 + 5 and must give 5. Values left out of a row are expected to be zero.
TEST(DecodeFQueueHeaderTest, Table) {
  struct Case {
    const char* bytes;
    const char* unknown;  // kFail: the decoding fails
    int32_t version = 0;
    uint32_t max_count = 0;
    int64_t created = 0;
    int64_t outdate = 0;
  } cases[] = {
      {"", ""},
      {"08 01 50 e8 07 a0 01 01 a8 01 02", "", 1, 1000, 1, 2},
      {"a8 01 02 a0 01 01 50 e8 07 08 01", "", 1, 1000, 1, 2},
      {"08 01", "", 1},
      {"08 01 08 02", "", 2},
      {"08 05 0a 00", "0a 00", 5},
      {"0a 00", "0a 00"},
      {"08 07 0d 01 02 03 04 51 01 02 03 04 05 06 07 08",
       "0d 01 02 03 04 51 01 02 03 04 05 06 07 08", 7},
      {"08 03 0b 0c", "0b 0c", 3},
      {"1b 1c", "1b 1c"},
      {"1b 23 08 01 24 1c 08 09", "1b 23 08 01 24 1c", 9},
      {"1b f8 ff ff ff 3f 00 1c", "1b f8 ff ff ff 3f 00 1c"},
      {"1b 09 01 02 03 04 05 06 07 08 12 01 00 1d 01 02 03 04 1c",
       "1b 09 01 02 03 04 05 06 07 08 12 01 00 1d 01 02 03 04 1c"},
      {"f8 ff ff ff 0f 00", "f8 ff ff ff 0f 00"},
      {"12 02 00 00", "12 02 00 00"},
      {"08 80 00", ""},
      {"08 80 80 80 80 80 80 80 80 80 00", ""},
      {"08 ff ff ff ff 0f", "", -1},
      {"08 ff ff ff ff ff ff ff ff ff 01", "", -1},
      {"50 85 80 80 80 10", "", 0, 5},
      {"50 ff ff ff ff 1f", "", 0, 0xffffffff},
      {"a0 01 80 80 80 80 80 80 80 80 80 01", "", 0, 0, std::numeric_limits<int64_t>::min()},
      {"a8 01 ff ff ff ff ff ff ff ff ff 01", "", 0, 0, 0, -1},
      {"a8 01 ff ff ff ff ff ff ff ff 7f", "", 0, 0, 0, std::numeric_limits<int64_t>::max()},

      {"08", kFail},
      {"08 01 00", kFail},
      {"08 80", kFail},
      {"0c", kFail},
      {"0e", kFail},
      {"0f", kFail},
      {"24", kFail},
      {"1b", kFail},
      {"1b 08 01", kFail},
      {"1b 24", kFail},
      {"1b 23 1c 24", kFail},
      {"1b 00 1c", kFail},
      {"1b 0e 1c", kFail},
      {"1b 80 80 80 80 40 00 1c", kFail},
      {"1b 09 01 02 03", kFail},
      {"80 80 80 80 10", kFail},
      {"a8 01 ff ff ff ff ff ff ff ff ff 02", kFail},
      {"08 80 80 80 80 80 80 80 80 80 80", kFail},
      {"08 80 80 80 80 80 80 80 80 80 80 00", kFail},
      {"09 01 02 03 04 05 06 07", kFail},
      {"0d 01 02 03", kFail},
      {"12 02 00", kFail},
      {"12 ff ff ff ff ff ff ff ff ff 01", kFail},
      {"12", kFail},
      {"08 01 50 e8 07 0f", kFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    platform::Result<FQueueHeader> got = DecodeFQueueHeader(Hex(c.bytes));
    if (c.unknown == kFail) {
      EXPECT_TRUE(got.err().Is(errInvalidWireFormat));
      // The literal is split after the U+00A0 bytes because a hex escape takes in every hex digit
      // that follows, and the c of "cannot" is one.
      EXPECT_EQ(got.err().Message(),
                "proto:\xC2\xA0"
                "cannot parse invalid wire-format data");
      continue;
    }
    // Leaves the test on an error, since the checks below read the value.
    ASSERT_FALSE(got.err()) << got.err().Message();
    EXPECT_EQ(got.value().GetVersion(), c.version);
    EXPECT_EQ(got.value().GetMaxCount(), c.max_count);
    EXPECT_EQ(got.value().GetCreatedTime(), c.created);
    EXPECT_EQ(got.value().GetOutdateTime(), c.outdate);
    EXPECT_EQ(got.value().unknown_fields, Hex(c.unknown));
  }
}

// 1b opens and 1c closes a group of field 3 (3 * 8 + 3 and 3 * 8 + 4), so a million of each form
// one properly nested field. A decoder that recursed for each level could run out of stack here.
TEST(DecodeFQueueHeaderTest, DeeplyNestedGroupsDoNotExhaustTheStack) {
  const size_t depth = 1'000'000;
  std::string closed = std::string(depth, '\x1b') + std::string(depth, '\x1c');
  platform::Result<FQueueHeader> got = DecodeFQueueHeader(closed);
  EXPECT_FALSE(got.err());
  EXPECT_EQ(got.value().unknown_fields.size(), 2 * depth);

  // The same depth with no end tags: the input ends with every group still open.
  got = DecodeFQueueHeader(std::string(depth, '\x1b'));
  EXPECT_TRUE(got.err().Is(errInvalidWireFormat));
}

TEST(DecodeFQueueHeaderTest, NullSafeGetters) {
  EXPECT_EQ(GetVersion(nullptr), 0);
  EXPECT_EQ(GetMaxCount(nullptr), 0u);
  EXPECT_EQ(GetCreatedTime(nullptr), 0);
  EXPECT_EQ(GetOutdateTime(nullptr), 0);
  FQueueHeader header{.Version = -3, .MaxCount = 7, .CreatedTime = 11, .OutdateTime = -13};
  EXPECT_EQ(GetVersion(&header), -3);
  EXPECT_EQ(GetMaxCount(&header), 7u);
  EXPECT_EQ(GetCreatedTime(&header), 11);
  EXPECT_EQ(GetOutdateTime(&header), -13);
}

TEST(DecodeFQueueHeaderTest, DecodesWhatTheTestWriterEncodes) {
  using spq_testing::HeaderFields;
  const HeaderFields cases[] = {
      {},
      {.version = 0},
      {.version = -1, .max_count = 1000, .created_time = 1, .outdate_time = 2},
      {.version = std::numeric_limits<int32_t>::min(),
       .max_count = std::numeric_limits<uint32_t>::max(),
       .created_time = std::numeric_limits<int64_t>::min(),
       .outdate_time = std::numeric_limits<int64_t>::max()},
  };
  // The writer's default version is 1, so an empty initialiser still writes field 1, while an
  // explicit zero writes nothing.
  EXPECT_EQ(spq_testing::EncodeHeader({}), Hex("08 01"));
  EXPECT_EQ(spq_testing::EncodeHeader({.version = 0}), "");
  EXPECT_EQ(spq_testing::EncodeHeader(
                {.version = 1, .max_count = 1000, .created_time = 1, .outdate_time = 2}),
            Hex("08 01 50 e8 07 a0 01 01 a8 01 02"));
  // Expected values come from the input struct, so the first case expects the writer's default
  // version 1, not the decoder's default 0.
  for (const HeaderFields& f : cases) {
    std::string bytes = spq_testing::EncodeHeader(f);
    SCOPED_TRACE(bytes.size());
    platform::Result<FQueueHeader> got = DecodeFQueueHeader(bytes);
    ASSERT_FALSE(got.err());
    EXPECT_EQ(got.value().Version, f.version);
    EXPECT_EQ(got.value().MaxCount, f.max_count);
    EXPECT_EQ(got.value().CreatedTime, f.created_time);
    EXPECT_EQ(got.value().OutdateTime, f.outdate_time);
    EXPECT_EQ(got.value().unknown_fields, "");
  }
}

}  // namespace
}  // namespace spq

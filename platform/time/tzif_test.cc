/*
 * Writes zone files in memory from a description, parses them with ParseTzif and checks either the
 * resulting ZoneData or that the error matches errMalformedZoneFile. Most tests start from one
 * sound sample and change a single part of it, so a rejection can be traced to that change.
 * Version 1 tests must first replace the sample's transition times, which do not all fit 32 bits.
 * The last tests sweep a whole file, cutting it at each length and overwriting it byte by byte.
 */
#include "platform/time/tzif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "testing/zone_file.h"

namespace platform {
namespace {

using spq_testing::WriteZoneFile;
using spq_testing::ZoneFileContents;

// 2^33 is 8589934592, above the 32-bit maximum of 2147483647, so only a 64-bit read can return it.
constexpr int64_t kBeyond32Bits = int64_t{1} << 33;

// A zone with a pre-1901 transition, one inside the 32-bit range and one beyond it, two types,
// a leap second and a footer.
ZoneFileContents SampleContents(char version) {
  ZoneFileContents contents;
  contents.version = version;
  // The first time lies below -2147483648, the 32-bit minimum. Each time pairs with the entry of
  // transition_types at the same position, so a test that changes the number of times must change
  // both.
  contents.transition_times = {-3000000000, 1000000000, kBeyond32Bits};
  contents.transition_types = {1, 0, 1};
  contents.types = {{3600, false, "CET"}, {7200, true, "CEST"}};
  // A leap record takes 8 bytes in a 32-bit block and 12 in a 64-bit one; skipping the wrong size
  // would misplace the indicators and the footer after it.
  contents.leap_seconds = {{78796800, 1}};
  contents.footer = "CET-1CEST,M3.5.0,M10.5.0/3";
  return contents;
}

// Parses from a buffer of exactly the input's size, so that an over-read is seen by ASan.
Result<ZoneData> ParseExact(const std::string& bytes, size_t n) {
  // Parsing the std::string directly would leave its terminating NUL readable just past the end
  // and hide a one-byte over-read. The buffer may go at return because ZoneData owns its strings
  // and vectors.
  std::vector<char> buf(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  return ParseTzif(std::string_view(buf.data(), buf.size()));
}

TEST(TzifTest, Version1UsesThe32BitBlock) {
  ZoneFileContents contents = SampleContents('\0');
  contents.transition_times = {-2000000000, 1000000000};
  contents.transition_types = {1, 0};
  Result<ZoneData> r = ParseTzif(WriteZoneFile(contents));
  ASSERT_FALSE(r.err()) << r.err().Message();
  EXPECT_EQ(r.value().version, 1);
  EXPECT_EQ(r.value().transition_times, (std::vector<int64_t>{-2000000000, 1000000000}));
  EXPECT_EQ(r.value().transition_types, (std::vector<uint8_t>{1, 0}));
  ASSERT_EQ(r.value().types.size(), 2u);
  EXPECT_EQ(r.value().types[1].utc_offset, 7200);
  EXPECT_TRUE(r.value().types[1].is_dst);
  EXPECT_EQ(r.value().types[1].abbreviation, "CEST");
  // The sample has a footer, but the version 1 path returns before ReadFooter.
  EXPECT_EQ(r.value().footer, "");
}

TEST(TzifTest, Versions2And3UseThe64BitBlockAndFooter) {
  for (char version : {'2', '3'}) {
    SCOPED_TRACE(version);
    Result<ZoneData> r = ParseTzif(WriteZoneFile(SampleContents(version)));
    ASSERT_FALSE(r.err()) << r.err().Message();
    EXPECT_EQ(r.value().version, version - '0');
    // The 32-bit block holds only the middle transition; seeing all three proves it was skipped.
    EXPECT_EQ(r.value().transition_times,
              (std::vector<int64_t>{-3000000000, 1000000000, kBeyond32Bits}));
    EXPECT_EQ(r.value().transition_types, (std::vector<uint8_t>{1, 0, 1}));
    ASSERT_EQ(r.value().types.size(), 2u);
    EXPECT_EQ(r.value().types[0].abbreviation, "CET");
    EXPECT_EQ(r.value().footer, "CET-1CEST,M3.5.0,M10.5.0/3");
  }
}

TEST(TzifTest, AcceptsOptionalPartsAndIgnoresTrailingBytes) {
  ZoneFileContents contents = SampleContents('2');
  contents.indicators = false;
  // An empty rule is two line feeds in a row, which differs from a missing footer: the first must
  // still be there, and the second ends it.
  contents.footer = "";
  contents.types[1].abbreviation = "";
  Result<ZoneData> r = ParseTzif(WriteZoneFile(contents) + "trailing");
  ASSERT_FALSE(r.err()) << r.err().Message();
  EXPECT_EQ(r.value().footer, "");
  EXPECT_EQ(r.value().types[1].abbreviation, "");

  ZoneFileContents shared = SampleContents('\0');
  shared.transition_times = {0};
  shared.transition_types = {0};
  shared.types[1].raw_abbreviation_index = 1;  // "ET", the tail of "CET"
  r = ParseTzif(WriteZoneFile(shared) + "x");
  ASSERT_FALSE(r.err()) << r.err().Message();
  EXPECT_EQ(r.value().types[1].abbreviation, "ET");
}

TEST(TzifTest, RejectsMalformedFiles) {
  struct Case {
    const char* name;
    std::function<void(ZoneFileContents&)> damage;
    // '\0' picks a file with a single block and nothing after it. One leap record too many then
    // overruns the end, where a footer's bytes could otherwise cover the 12 missing ones.
    char version = '2';
  };
  // Several values sit just past a limit: type index 2 with two types, and abbreviation index 9
  // where "CET" and "CEST" with their NULs take 4 + 5 = 9 bytes. The huge timecnt must fail the
  // block size check, which runs before any vector reserves room for it.
  const Case cases[] = {
      {"version '4'", [](ZoneFileContents& s) { s.version = '4'; }},
      {"version '1'", [](ZoneFileContents& s) { s.version = '1'; }},
      {"second header version", [](ZoneFileContents& s) { s.second_version = '3'; }},
      {"no types", [](ZoneFileContents& s) { s.counts.typecnt = 0; }},
      {"no characters", [](ZoneFileContents& s) { s.counts.charcnt = 0; }},
      {"isstd count", [](ZoneFileContents& s) { s.counts.isstdcnt = 1; }},
      {"isut count", [](ZoneFileContents& s) { s.counts.isutcnt = 3; }},
      {"timecnt too large", [](ZoneFileContents& s) { s.counts.timecnt = 0xffffffff; }},
      {"leapcnt too large", [](ZoneFileContents& s) { s.counts.leapcnt = 2; }, '\0'},
      {"charcnt too large", [](ZoneFileContents& s) { s.counts.charcnt = 1000; }},
      {"type index", [](ZoneFileContents& s) { s.transition_types[2] = 2; }},
      {"not ascending",
       [](ZoneFileContents& s) { std::swap(s.transition_times[0], s.transition_times[1]); }},
      {"repeated time", [](ZoneFileContents& s) { s.transition_times[1] = s.transition_times[0]; }},
      {"abbreviation index", [](ZoneFileContents& s) { s.types[0].raw_abbreviation_index = 9; }},
      {"unterminated abbreviation", [](ZoneFileContents& s) { s.counts.charcnt = 8; }, '\0'},
      {"daylight flag", [](ZoneFileContents& s) { s.types[0].raw_is_dst = 2; }},
      {"offset INT32_MIN",
       [](ZoneFileContents& s) { s.types[0].utc_offset = std::numeric_limits<int32_t>::min(); }},
      {"no footer", [](ZoneFileContents& s) { s.raw_tail = ""; }},
      {"footer without line feeds", [](ZoneFileContents& s) { s.raw_tail = "CET-1"; }},
      {"unterminated footer", [](ZoneFileContents& s) { s.raw_tail = "\nCET-1"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoneFileContents contents = SampleContents(c.version);
    // This comes before the damage, so that the damage is the only thing wrong with the file.
    // Cases that touch the third transition use version '2', which keeps all three.
    if (c.version == '\0') {
      contents.transition_times = {0, 1000000000};
      contents.transition_types = {0, 1};
    }
    c.damage(contents);
    Result<ZoneData> r = ParseTzif(WriteZoneFile(contents));
    EXPECT_TRUE(r.err().Is(errMalformedZoneFile)) << r.err().Message();
  }
}

TEST(TzifTest, RejectsDamagedHeaderBytes) {
  const std::string good = WriteZoneFile(SampleContents('2'));
  // The search starts at 1 to pass over the signature at 0 and find the second header.
  const size_t second = good.find("TZif", 1);
  ASSERT_NE(second, std::string::npos);
  struct Case {
    const char* name;
    size_t at;
    char byte;
  };
  // Offset 32 is the top byte of the big-endian timecnt: 4 signature bytes, 1 version byte, 15
  // unused, then three 4-byte counts. With 0x7f there the count exceeds two billion, and the first
  // block cannot fit.
  const Case cases[] = {
      {"first signature", 0, 'X'},
      {"second signature", second + 3, 'X'},
      {"version 1 timecnt beyond the file", 32, '\x7f'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    bad[c.at] = c.byte;
    EXPECT_TRUE(ParseTzif(bad).err().Is(errMalformedZoneFile));
  }
}

TEST(TzifTest, IndicatorValuesAreCheckedOnlyInTheBlockInUse) {
  ZoneFileContents v1 = SampleContents('\0');
  v1.transition_times = {0};
  v1.transition_types = {0};
  std::string bad = WriteZoneFile(v1);
  bad.back() = '\x02';  // the last UT/local indicator
  EXPECT_TRUE(ParseTzif(bad).err().Is(errMalformedZoneFile));

  std::string v2 = WriteZoneFile(SampleContents('2'));
  // The byte before the second header is the last indicator of the 32-bit block, which is skipped
  // by size without its values being read.
  v2[v2.find("TZif", 1) - 1] = '\x02';
  EXPECT_FALSE(ParseTzif(v2).err());
}

TEST(TzifTest, EveryTruncationIsRejected) {
  for (char version : {'\0', '2', '3'}) {
    SCOPED_TRACE(static_cast<int>(version));
    ZoneFileContents contents = SampleContents(version);
    if (version == '\0') contents.transition_times = {-2000000000, 1000000000, 2000000000};
    const std::string bytes = WriteZoneFile(contents);
    // The whole file must parse first, so that the failures below come from the cut alone.
    ASSERT_FALSE(ParseExact(bytes, bytes.size()).err());
    for (size_t n = 0; n < bytes.size(); ++n) {
      Result<ZoneData> r = ParseExact(bytes, n);
      EXPECT_TRUE(r.err().Is(errMalformedZoneFile)) << "length " << n;
    }
  }
}

TEST(TzifTest, OverwrittenBytesNeverBreakTheInvariants) {
  const std::string good = WriteZoneFile(SampleContents('3'));
  for (size_t at = 0; at < good.size(); ++at) {
    for (char byte : {'\0', '\x01', '\x7f', '\x80', '\xff'}) {
      std::string bad = good;
      bad[at] = byte;
      Result<ZoneData> r = ParseExact(bad, bad.size());
      // Some changes leave a valid file, for instance in the 15 unused header bytes or the footer
      // text, so success is allowed if the invariants hold.
      if (r.err()) continue;
      ASSERT_FALSE(r.value().types.empty());
      ASSERT_EQ(r.value().transition_times.size(), r.value().transition_types.size());
      for (size_t i = 0; i < r.value().transition_types.size(); ++i) {
        // ZoneRules indexes `types` with these values without a check of its own, and its binary
        // search needs the times in ascending order.
        ASSERT_LT(r.value().transition_types[i], r.value().types.size());
        if (i > 0) {
          ASSERT_LT(r.value().transition_times[i - 1], r.value().transition_times[i]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform

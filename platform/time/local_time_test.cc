/*
 * Checks how an instant is printed in a zone, how a zone picks its offset, and which file the
 * local zone is loaded from. Zones for the first two are described as ZoneFileContents, written to
 * bytes and parsed again, then asked through OffsetAt or FormatRfc3339. The loading tests give
 * LoadLocalZone an in-memory file system and tell from the offset at instant 0 which file was
 * used, with 0 standing for the fall back to UTC. The closing tests read the machine's installed
 * zone files and are skipped where there are none.
 */
#include "platform/time/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/os_file.h"
#include "platform/time/civil_date.h"
#include "platform/time/zone_rules.h"
#include "testing/memory_fs.h"
#include "testing/zone_file.h"

namespace platform {
namespace {

using spq_testing::FixedOffsetZoneFile;
using spq_testing::MemoryFileSystem;
using spq_testing::WriteZoneFile;
using spq_testing::ZoneFileContents;

// The ends of the range of instants. Adding an offset of the same sign to one of them no longer
// fits in int64, so the cases built on them fail if the local time is worked out with that plain
// sum.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t UtcInstant(int64_t year, int month, int day, int hour = 0) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600;
}

// Takes the contents through their byte form, so a zone made here depends on ParseTzif as well as
// ZoneFromData. A parse error is recorded without ending the function, which goes on to value(),
// so the contents must describe a valid file.
Zone ZoneOf(const ZoneFileContents& contents) {
  Result<ZoneData> data = ParseTzif(WriteZoneFile(contents));
  EXPECT_FALSE(data.err()) << data.err().Message();
  return ZoneFromData(data.value());
}

// With a single type and no transitions, utc_offset applies at every instant.
Zone FixedZone(int32_t utc_offset) {
  ZoneFileContents contents;
  contents.types = {{utc_offset, false, "FIX"}};
  return ZoneOf(contents);
}

TEST(FormatRfc3339Test, WritesTheInstantInTheZone) {
  struct Case {
    int64_t at;
    int32_t offset;
    const char* want;
  };
  // The local time uses the whole offset, while the printed offset drops its seconds towards zero:
  // 19815 s gives 05:30:15 with +05:30, and -3659 s gives 22:59:01 with -01:00. "Z" needs an
  // offset of exactly 0, so 30 s and -30 s both print "+00:00". Years are padded to four digits
  // and may grow longer or negative. The largest offset, 2147483647 s, is 596523 h 14 min 7 s,
  // hence hours of six digits.
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {-1, -5 * 3600, "1969-12-31T18:59:59-05:00"},
      {253402300800, 0, "10000-01-01T00:00:00Z"},
      {253402300799, 0, "9999-12-31T23:59:59Z"},
      {-62167219200, 0, "0000-01-01T00:00:00Z"},
      {-62167219201, 0, "-0001-12-31T23:59:59Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
      {0, 5 * 3600 + 30 * 60 + 15, "1970-01-01T05:30:15+05:30"},
      {0, -(3600 + 59), "1969-12-31T22:59:01-01:00"},
      {0, 30, "1970-01-01T00:00:30+00:00"},
      {0, -30, "1969-12-31T23:59:30+00:00"},
      {0, 100 * 3600, "1970-01-05T04:00:00+100:00"},
      {kMax, 0, "292277026596-12-04T15:30:07Z"},
      {kMin, 0, "-292277022657-01-27T08:29:52Z"},
      {kMax, 14 * 3600, "292277026596-12-05T05:30:07+14:00"},
      {kMin, -12 * 3600, "-292277022657-01-26T20:29:52-12:00"},
      {kMax, std::numeric_limits<int32_t>::max(), "292277026664-12-23T18:44:14+596523:14"},
      {kMin, -std::numeric_limits<int32_t>::max(), "-292277022725-01-08T05:15:45-596523:14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatRfc3339(c.at, FixedZone(c.offset)), c.want);
  }
  EXPECT_EQ(FormatRfc3339(0, Zone::Utc()), "1970-01-01T00:00:00Z");
}

// Standard time at +1h, daylight time at +2h from 1980 to 2000, then the footer's rule.
ZoneFileContents CentralContents(std::string footer) {
  ZoneFileContents contents;
  // Order matters: transition_types refers to these entries by index, 0 for standard and 1 for
  // daylight time.
  contents.types = {{3600, false, "CET"}, {7200, true, "CEST"}};
  contents.transition_times = {UtcInstant(1980, 4, 6, 1), UtcInstant(1980, 9, 28, 1),
                               UtcInstant(2000, 3, 26, 1), UtcInstant(2000, 10, 29, 1)};
  // Parallel to transition_times: each entry is the type that starts at that instant. The final 0
  // leaves the zone in standard time, which lets a test tell a July under the footer's rule (7200)
  // from one under the last transition (3600).
  contents.transition_types = {1, 0, 1, 0};
  contents.footer = std::move(footer);
  return contents;
}

TEST(ZoneTest, TransitionsThenTheFooterDecide) {
  Zone zone = ZoneOf(CentralContents("CET-1CEST,M3.5.0,M10.5.0/3"));
  EXPECT_EQ(zone.OffsetAt(UtcInstant(1970, 7, 1)), 3600);
  // A transition counts from its own second on; the second before it still has the old offset.
  EXPECT_EQ(zone.OffsetAt(UtcInstant(1980, 4, 6, 1) - 1), 3600);
  EXPECT_EQ(zone.OffsetAt(UtcInstant(1980, 4, 6, 1)), 7200);
  // The footer's rule would give 7200 in July. It must not reach back before the last transition,
  // so the change of September 1980 is still in force.
  EXPECT_EQ(zone.OffsetAt(UtcInstant(1990, 7, 1)), 3600);  // no transition that summer
  EXPECT_EQ(zone.OffsetAt(UtcInstant(2000, 7, 1)), 7200);
  EXPECT_EQ(zone.OffsetAt(UtcInstant(2030, 7, 1)), 7200);
  EXPECT_EQ(zone.OffsetAt(UtcInstant(2030, 12, 1)), 3600);
  // The last int64 second falls on a 4 December, after the rule's October change, hence standard
  // time. The first one precedes the 1980 transitions and takes the type chosen for that stretch.
  EXPECT_EQ(zone.OffsetAt(kMax), 3600);
  EXPECT_EQ(zone.OffsetAt(kMin), 3600);
  EXPECT_EQ(FormatRfc3339(UtcInstant(2030, 7, 1), zone), "2030-07-01T02:00:00+02:00");
}

TEST(ZoneTest, WithoutAUsableFooterTheLastTransitionHolds) {
  for (const char* footer : {"", "CET-1CEST", "garbage"}) {
    SCOPED_TRACE(footer);
    ZoneFileContents contents = CentralContents(footer);
    // Ends the table in daylight time. December would be 3600 under a working CET rule or the
    // unchanged table, so 7200 can come from nothing but the last transition.
    contents.transition_types.back() = 1;
    EXPECT_EQ(ZoneOf(contents).OffsetAt(UtcInstant(2030, 12, 1)), 7200);
  }
  ZoneFileContents v1 = CentralContents("");
  // Version 1 of the format has no footer. The table ends in type 0 here, so even July stays at
  // 3600.
  v1.version = '\0';
  EXPECT_EQ(ZoneOf(v1).OffsetAt(UtcInstant(2030, 7, 1)), 3600);
}

TEST(ZoneTest, WithoutTransitionsTheFooterDecidesEverywhere) {
  ZoneFileContents contents;
  contents.types = {{-18000, false, "EST"}};
  contents.footer = "EST5EDT,M3.2.0,M11.1.0";
  Zone zone = ZoneOf(contents);
  // The lone type is EST at -18000, so -14400 shows that the rule is applied, and to a year long
  // before any daylight time.
  EXPECT_EQ(zone.OffsetAt(UtcInstant(1900, 7, 1)), -14400);
  EXPECT_EQ(zone.OffsetAt(UtcInstant(1900, 1, 1)), -18000);
}

TEST(ZoneTest, ChoosesTheTypeBeforeTheFirstTransition) {
  struct Case {
    const char* name;
    std::vector<bool> dst;  // one type per entry, offset 1000 * (index + 1)
    std::vector<uint8_t> transition_types;
    int32_t want;
  };
  // Each wanted offset names a type: 2000 is index 1. In the second case the first transition
  // leads to daylight type 2, and the search goes down from there, so standard type 1 wins over
  // type 0. In the fourth it leads to standard type 2, and the search starts from index 0, passes
  // daylight type 0 and again ends at 1. An index 0 that no transition uses is taken at once, as
  // in the first case.
  const Case cases[] = {
      {"first type unused", {false, true, false}, {1, 2}, 1000},
      {"into daylight: nearest standard before it", {false, false, true}, {2, 0}, 2000},
      {"into daylight: none before, first standard", {true, false}, {0, 1}, 2000},
      {"into standard: first standard", {true, false, false}, {2, 0}, 2000},
      {"no standard type: first type", {true, true}, {1, 0}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoneFileContents contents;
    contents.version = '\0';
    for (size_t i = 0; i < c.dst.size(); ++i) {
      contents.types.push_back({static_cast<int32_t>(1000 * (i + 1)), c.dst[i], "ABC"});
    }
    contents.transition_types = c.transition_types;
    contents.transition_times = {100, 200};
    // One second before the first transition, at 100; the earliest instant must get the same
    // answer.
    EXPECT_EQ(ZoneOf(contents).OffsetAt(99), c.want);
    EXPECT_EQ(ZoneOf(contents).OffsetAt(kMin), c.want);
  }
}

// Gives each test a fresh file system. OffsetFor also checks that a load leaves no handle open,
// whether or not it found a zone.
class LoadLocalZoneTest : public ::testing::Test {
 protected:
  static std::string ZoneFile(int hours) { return FixedOffsetZoneFile(hours * 3600, "ABC"); }
  int32_t OffsetFor(const char* tz) {
    Zone zone = LoadLocalZone(tz, fs_);
    EXPECT_EQ(fs_.open_handles(), 0);
    return zone.OffsetAt(0);
  }
  MemoryFileSystem fs_;
};

TEST_F(LoadLocalZoneTest, UnsetReadsEtcLocaltime) {
  EXPECT_EQ(OffsetFor(nullptr), 0);
  fs_.AddFile("/etc/localtime", ZoneFile(3));
  EXPECT_EQ(OffsetFor(nullptr), 3 * 3600);
}

// The files are decoys with nonzero offsets at the paths a careless lookup would build, such as
// the bare directory for an empty name. The count of opens shows that none was even tried.
TEST_F(LoadLocalZoneTest, EmptyAndUtcValuesReadNothing) {
  fs_.AddFile("/etc/localtime", ZoneFile(1));
  fs_.AddFile("/usr/share/zoneinfo/UTC", ZoneFile(2));
  fs_.AddFile("/usr/share/zoneinfo/", ZoneFile(3));
  for (const char* tz : {"", ":", "UTC", ":UTC"}) {
    SCOPED_TRACE(tz);
    EXPECT_EQ(OffsetFor(tz), 0);
  }
  EXPECT_EQ(fs_.opens(), 0);
}

TEST_F(LoadLocalZoneTest, NamesAreLookedUpInTheZoneDirectoriesInOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* tz;
    int32_t want_hours;
  };
  const std::string good = ZoneFile(5);
  // One byte short, which is enough to make the file malformed.
  const std::string bad = good.substr(0, good.size() - 1);
  // Offsets tell the outcomes apart: 5 hours for the right file, 1 for a decoy, 0 for UTC. A
  // relative name tries the directories in turn, past missing and malformed files. An absolute
  // path is tried alone, so failing there gives UTC even if a file exists under a zone directory.
  // "EST5EDT" is a file name here; read as a rule it would give -5 hours.
  const Case cases[] = {
      {"first directory",
       {{"/usr/share/zoneinfo/Area/City", good}, {"/etc/zoneinfo/Area/City", ZoneFile(1)}},
       "Area/City",
       5},
      {"leading colon dropped", {{"/usr/share/zoneinfo/Area/City", good}}, ":Area/City", 5},
      {"only one colon dropped", {{"/usr/share/zoneinfo/:Area", good}}, "::Area", 5},
      {"missing moves on", {{"/usr/share/lib/zoneinfo/Area/City", good}}, "Area/City", 5},
      {"malformed moves on",
       {{"/usr/share/zoneinfo/Area/City", bad},
        {"/usr/share/lib/zoneinfo/Area/City", bad},
        {"/usr/lib/locale/TZ/Area/City", good}},
       "Area/City",
       5},
      {"last directory without its own slash", {{"/etc/zoneinfo/Area/City", good}}, "Area/City", 5},
      {"nothing found", {{"/usr/share/zoneinfo/Other", good}}, "Area/City", 0},
      {"rule string not interpreted", {}, "EST5EDT", 0},
      {"rule string naming a file", {{"/usr/share/zoneinfo/EST5EDT", good}}, "EST5EDT", 5},
      {"absolute path",
       {{"/tmp/zone", good}, {"/usr/share/zoneinfo//tmp/zone", ZoneFile(1)}},
       "/tmp/zone",
       5},
      {"absolute path after colon", {{"/tmp/zone", good}}, ":/tmp/zone", 5},
      {"absolute path missing", {{"/usr/share/zoneinfo//tmp/zone", good}}, "/tmp/zone", 0},
      {"absolute path malformed", {{"/tmp/zone", bad}}, "/tmp/zone", 0},
      {"oversized file", {{"/tmp/zone", good + std::string(5 << 20, '\n')}}, "/tmp/zone", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    for (const auto& [path, content] : c.files) fs.AddFile(path, content);
    EXPECT_EQ(LoadLocalZone(c.tz, fs).OffsetAt(0), c.want_hours * 3600);
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

TEST_F(LoadLocalZoneTest, UnreadableFilesMoveTheSearchOn) {
  // Only regular files are opened: a pipe is passed over even when it holds a good zone.
  fs_.AddDirectory("/usr/share/zoneinfo/Area");
  fs_.AddPipe("/usr/share/lib/zoneinfo/Area", ZoneFile(1));
  // Opened, but a read fails partway, so the search must go on. The next file also hands out at
  // most 3 bytes a read and must still load whole.
  fs_.AddFile("/usr/lib/locale/TZ/Area", ZoneFile(3), {.max_read = 3, .fail_read_at = 40});
  fs_.AddFile("/etc/zoneinfo/Area", ZoneFile(2), {.max_read = 3});
  EXPECT_EQ(OffsetFor("Area"), 2 * 3600);
  // The directory and the pipe were passed over without an open; the two regular files account for
  // both.
  EXPECT_EQ(fs_.opens(), 2);

  fs_.AddPipe("/tmp/zone", ZoneFile(4));
  fs_.AddPipe("/etc/localtime", ZoneFile(4));
  EXPECT_EQ(OffsetFor("/tmp/zone"), 0);
  EXPECT_EQ(OffsetFor(nullptr), 0);
  EXPECT_EQ(fs_.opens(), 2);
}

bool Readable(const std::string& path) { return std::ifstream(path).good(); }

TEST(SystemZoneTest, ReadsInstalledZoneFiles) {
  const std::string new_york = "/usr/share/zoneinfo/America/New_York";
  const std::string berlin = "/usr/share/zoneinfo/Europe/Berlin";
  if (!Readable(new_york) || !Readable(berlin)) GTEST_SKIP() << "no system zone files";
  OsFileSystem fs;
  Zone ny = LoadLocalZone("America/New_York", fs);
  // The offset is -4:56:02. The 2 seconds show in the local time (18:40:00 UTC becomes 13:43:58)
  // but not in the printed offset.
  EXPECT_EQ(FormatRfc3339(-3000000000, ny), "1874-12-07T13:43:58-04:56");  // local mean time
  EXPECT_EQ(FormatRfc3339(-631152000, ny), "1949-12-31T19:00:00-05:00");
  EXPECT_EQ(FormatRfc3339(1625097600, ny), "2021-06-30T20:00:00-04:00");
  EXPECT_EQ(FormatRfc3339(4118083200, ny), "2100-06-30T20:00:00-04:00");
  // A colon before an absolute path, tried on the real file system.
  Zone de = LoadLocalZone((":" + berlin).c_str(), fs);
  EXPECT_EQ(FormatRfc3339(173404800, de), "1975-07-01T01:00:00+01:00");
  EXPECT_EQ(FormatRfc3339(1625097600, de), "2021-07-01T02:00:00+02:00");
}

TEST(SystemZoneTest, EveryInstalledZoneFileAndFooterParses) {
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it("/usr/share/zoneinfo", ec);
  // A missing directory sets ec instead of throwing, and the test is skipped.
  if (ec) GTEST_SKIP() << "no system zone files";
  int zones = 0;
  for (const auto& entry : it) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The directory also holds files that are not zones, such as tables; zone files start with
    // this magic.
    if (bytes.rfind("TZif", 0) != 0) continue;
    SCOPED_TRACE(entry.path().string());
    Result<ZoneData> data = ParseTzif(bytes);
    // Ends the test at the first file that fails to parse, as there is no footer to look at; a bad
    // footer lets the loop go on.
    ASSERT_FALSE(data.err()) << data.err().Message();
    if (!data.value().footer.empty()) {
      Result<PosixTz> footer = ParsePosixTz(data.value().footer);
      EXPECT_FALSE(footer.err()) << data.value().footer << ": " << footer.err().Message();
    }
    ++zones;
  }
  // Keeps the test from passing without having parsed a zone.
  EXPECT_GT(zones, 0);
}

}  // namespace
}  // namespace platform

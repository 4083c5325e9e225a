/*
 * Checks the parsing of POSIX TZ rules and the offsets they give. Rules go in as text: the parsing
 * tests compare the resulting fields or the kind of error, and the others ask OffsetAt about
 * instants on both sides of a change. Wanted offsets are seconds east of UTC, the opposite sign to
 * the one written in a rule.
 */
#include "platform/time/posix_tz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/time/civil_date.h"

namespace platform {
namespace {

// The arguments are UTC, so a change given in local time has to be converted by hand: 02:00 at -5h
// is hour 7.
int64_t UtcInstant(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// For rules that must be valid: a failure is recorded, but value() is still called.
PosixTz MustParse(const std::string& text) {
  Result<PosixTz> r = ParsePosixTz(text);
  EXPECT_FALSE(r.err()) << text << ": " << r.err().Message();
  return r.value();
}

TEST(PosixTzTest, ParsesNamesOffsetsAndRules) {
  PosixTz us = MustParse("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(us.std_name, "EST");
  EXPECT_EQ(us.std_offset, -5 * 3600);
  EXPECT_TRUE(us.has_dst);
  EXPECT_EQ(us.dst_name, "EDT");
  // No daylight offset is written, so it defaults to one hour ahead of standard time.
  EXPECT_EQ(us.dst_offset, -4 * 3600);
  EXPECT_EQ(us.dst_start.form, PosixTzChange::Form::kMonthWeekDay);
  EXPECT_EQ(us.dst_start.month, 3);
  EXPECT_EQ(us.dst_start.week, 2);
  EXPECT_EQ(us.dst_start.weekday, 0);
  EXPECT_EQ(us.dst_start.time, 7200);
  EXPECT_EQ(us.dst_end.month, 11);

  PosixTz quoted = MustParse("<+0330>-3:30");
  EXPECT_EQ(quoted.std_name, "+0330");
  // The written minus means east of Greenwich, and it covers the minutes too: -3:30 becomes
  // +12600.
  EXPECT_EQ(quoted.std_offset, 3 * 3600 + 30 * 60);
  EXPECT_FALSE(quoted.has_dst);

  PosixTz v3 = MustParse("<-02>+2<-01>1:00:30,J60/-1,300/167:59:59");
  EXPECT_EQ(v3.std_offset, -7200);
  // A written daylight offset replaces the default: 1:00:30 west is -3630, where the default would
  // be -3600.
  EXPECT_EQ(v3.dst_offset, -3630);
  EXPECT_EQ(v3.dst_start.form, PosixTzChange::Form::kJulian);
  EXPECT_EQ(v3.dst_start.day, 60);
  EXPECT_EQ(v3.dst_start.time, -3600);
  EXPECT_EQ(v3.dst_end.form, PosixTzChange::Form::kZeroBasedDay);
  EXPECT_EQ(v3.dst_end.day, 300);
  EXPECT_EQ(v3.dst_end.time, 167 * 3600 + 59 * 60 + 59);

  EXPECT_EQ(MustParse("UTC0").std_offset, 0);
  // The limit of 24 applies to the hours alone, so minutes and seconds may still follow it.
  EXPECT_EQ(MustParse("AAA-24:59:59").std_offset, 24 * 3600 + 59 * 60 + 59);
}

TEST(PosixTzTest, RejectsMalformedRules) {
  // Many entries sit one step outside a limit: 25 offset hours, minute 60, month 13, week 6,
  // weekday 7, J366, 168 hours. Others stop too early or carry text after a complete rule.
  const char* cases[] = {
      "",
      "EST",
      "ES5",
      "<ES>5",
      "<EST5",
      "<E T>5",
      "5EST",
      "EST25",
      "EST5:60",
      "EST5:30:60",
      "EST+",
      "EST5EDT",  // daylight time needs its rule: none is assumed
      "EST5EDT4",
      "EST5ED,M3.2.0,M11.1.0",
      "EST5EDT,M3.2.0",
      "EST5EDT,M3.2.0,",
      "EST5EDT,M13.2.0,M11.1.0",
      "EST5EDT,M0.2.0,M11.1.0",
      "EST5EDT,M3.0.0,M11.1.0",
      "EST5EDT,M3.6.0,M11.1.0",
      "EST5EDT,M3.2.7,M11.1.0",
      "EST5EDT,M3.2,M11.1.0",
      "EST5EDT,J0,J365",
      "EST5EDT,J366,J365",
      "EST5EDT,366,0",
      "EST5EDT,M3.2.0/168,M11.1.0",
      "EST5EDT,M3.2.0/-168,M11.1.0",
      "EST5EDT,M3.2.0/,M11.1.0",
      "EST5EDT,M3.2.0,M11.1.0x",
      "EST5EDT,M3.2.0,M11.1.0,J1",
      "EST5 ",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Result<PosixTz> r = ParsePosixTz(text);
    // Matches the kind of error, not its message, which differs with the part that failed.
    EXPECT_TRUE(r.err().Is(errMalformedTzRule)) << r.err().Message();
  }
}

TEST(PosixTzTest, OffsetFollowsTheRules) {
  struct Case {
    const char* rule;
    int64_t at;
    int32_t want_offset;
    bool want_dst;
  };
  // Many cases come in pairs, the last second before a change and the change itself. In 2021 the
  // second Sunday of March is the 14th; 02:00 at -5h is 07:00 UTC. With "/26", the fourth Thursday
  // of March 2023, the 23rd, moves to 02:00 on the 24th, or 00:00 UTC at +2h. In the all-year rule
  // the end, 25 hours into December 31 at -4h, and the next start, midnight of January 1 at -5h,
  // both fall on 05:00 UTC, and the tie must go to daylight time.
  const Case cases[] = {
      // Northern: changes at 02:00 local standard time and 02:00 local daylight time.
      {"EST5EDT,M3.2.0,M11.1.0", UtcInstant(2021, 3, 14, 6, 59, 59), -18000, false},
      {"EST5EDT,M3.2.0,M11.1.0", UtcInstant(2021, 3, 14, 7), -14400, true},
      {"EST5EDT,M3.2.0,M11.1.0", UtcInstant(2021, 11, 7, 5, 59, 59), -14400, true},
      {"EST5EDT,M3.2.0,M11.1.0", UtcInstant(2021, 11, 7, 6), -18000, false},
      {"EST5EDT,M3.2.0,M11.1.0", UtcInstant(1970, 1, 1), -18000, false},
      // Southern: the year starts in daylight time.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", UtcInstant(2021, 1, 1), 39600, true},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", UtcInstant(2021, 4, 3, 15, 59, 59), 39600, true},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", UtcInstant(2021, 4, 3, 16), 36000, false},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", UtcInstant(2021, 10, 2, 16), 39600, true},
      // Week 5 is the last such weekday; negative times reach into the day before.
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", UtcInstant(2023, 3, 26, 0, 59, 59), -7200, false},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", UtcInstant(2023, 3, 26, 1), -3600, true},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", UtcInstant(2023, 10, 29, 1), -7200, false},
      // Hours beyond 24 reach into the following day.
      {"IST-2IDT,M3.4.4/26,M10.5.0", UtcInstant(2023, 3, 23, 23, 59, 59), 7200, false},
      {"IST-2IDT,M3.4.4/26,M10.5.0", UtcInstant(2023, 3, 24), 10800, true},
      {"IST-2IDT,M3.4.4/26,M10.5.0", UtcInstant(2023, 10, 28, 23), 7200, false},
      // Jn never counts February 29; n does.
      {"AAA0BBB,J60/0,J300/0", UtcInstant(2024, 2, 29, 12), 0, false},
      {"AAA0BBB,J60/0,J300/0", UtcInstant(2024, 3, 1), 3600, true},
      {"AAA0BBB,59/0,300/0", UtcInstant(2024, 2, 29), 3600, true},
      {"AAA0BBB,59/0,300/0", UtcInstant(2023, 2, 28, 23, 59, 59), 0, false},
      // Daylight time all year: the end of one year meets the start of the next.
      {"EST5EDT,0/0,J365/25", UtcInstant(2021, 1, 1, 2), -14400, true},
      {"EST5EDT,0/0,J365/25", UtcInstant(2021, 1, 1, 5), -14400, true},
      {"EST5EDT,0/0,J365/25", UtcInstant(2021, 12, 31, 23), -14400, true},
      {"EST5EDT,0/0,J365/25", UtcInstant(2024, 7, 1), -14400, true},
      {"<+0330>-3:30", UtcInstant(2024, 7, 1), 12600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " at " + std::to_string(c.at));
    LocalOffset got = MustParse(c.rule).OffsetAt(c.at);
    EXPECT_EQ(got.utc_offset, c.want_offset);
    EXPECT_EQ(got.is_dst, c.want_dst);
  }
}

TEST(PosixTzTest, FarInstantsRepeatThe400YearCycle) {
  PosixTz us = MustParse("EST5EDT,M3.2.0,M11.1.0");
  // 12622780800 seconds, too many for 32 bits, hence the int64_t factor.
  const int64_t cycle = 146097 * int64_t{86400};
  const int64_t summer = UtcInstant(2021, 7, 1);
  const int64_t winter = UtcInstant(2021, 1, 1);
  // The large factors shift by about 8.8e18 seconds, close to the int64 limit of about 9.2e18 but
  // still within it.
  for (int64_t k : {int64_t{-700000000}, int64_t{-1}, int64_t{1}, int64_t{700000000}}) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(us.OffsetAt(summer + k * cycle).is_dst);
    EXPECT_FALSE(us.OffsetAt(winter + k * cycle).is_dst);
  }
  // Around the ends of the int64 range, the year is the matching one of the present cycle.
  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  for (int64_t t : {min, min + 1, max - 1, max}) {
    SCOPED_TRACE(t);
    // FloorMod gives a value from 0 to cycle - 1 for negative instants too, so `same` lies in the
    // 400 years from 1970.
    int64_t same = FloorMod(t, cycle);
    EXPECT_EQ(us.OffsetAt(t).utc_offset, us.OffsetAt(same).utc_offset);
    // Daylight time must hold without a gap, even where the reduced instant is near an edge of the
    // cycle and its last change belongs to a neighbouring year.
    EXPECT_EQ(MustParse("EST5EDT,0/0,J365/25").OffsetAt(t).utc_offset, -14400);
  }
}

}  // namespace
}  // namespace platform

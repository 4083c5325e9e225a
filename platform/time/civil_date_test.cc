/*
 * Checks the calendar arithmetic against fixed dates, over a long run of consecutive days, and at
 * the int64 limits. Converting there and back would miss an error that both directions share, so
 * the run also requires each date to follow the one before it.
 */
#include "platform/time/civil_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace platform {
namespace {

TEST(CivilDateTest, KnownDays) {
  struct Case {
    int64_t days;
    int64_t year;
    int month;
    int day;
    int weekday;
  };
  // Days -719528 and -719529 straddle the start of year 0. Negative days also test the weekday's
  // floored remainder: -1 gives 6, and (6 + 4) mod 7 is 3, a Wednesday.
  const Case cases[] = {
      {0, 1970, 1, 1, 4},         {-1, 1969, 12, 31, 3},    {11016, 2000, 2, 29, 2},
      {-719528, 0, 1, 1, 6},      {-719529, -1, 12, 31, 5}, {2932896, 9999, 12, 31, 5},
      {-141427, 1582, 10, 15, 5}, {47482, 2100, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    CivilDate d = CivilFromDays(c.days);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days);
    EXPECT_EQ(WeekdayFromDays(c.days), c.weekday);
  }
}

TEST(CivilDateTest, DaysRoundTripAndAdvanceOneByOne) {
  CivilDate prev = CivilFromDays(-800000);
  // The range spans more than ten 400-year eras and crosses year 0.
  for (int64_t days = -800000 + 1; days <= 800000; ++days) {
    CivilDate d = CivilFromDays(days);
    ASSERT_EQ(DaysFromCivil(d.year, d.month, d.day), days);
    bool next_day = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
    // DaysInMonth is tested here too: 1900-02-28 must be followed by March 1.
    bool next_month = d.day == 1 && prev.day == DaysInMonth(prev.year, prev.month) &&
                      (d.month == prev.month + 1 ||
                       (d.month == 1 && prev.month == 12 && d.year == prev.year + 1));
    ASSERT_TRUE(next_day || next_month) << days;
    prev = d;
  }
}

TEST(CivilDateTest, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(0));
  EXPECT_TRUE(IsLeapYear(-4));
  EXPECT_FALSE(IsLeapYear(1900));
  // -100 % 400 is -100, not zero, so the century exception holds.
  EXPECT_FALSE(IsLeapYear(-100));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
}

TEST(CivilDateTest, ExtremeDayCountsAreDefined) {
  CivilDate max = CivilFromDays(std::numeric_limits<int64_t>::max());
  CivilDate min = CivilFromDays(std::numeric_limits<int64_t>::min());
  // Not converted back, since these years exceed DaysFromCivil's 2^50 limit.
  EXPECT_GT(max.year, int64_t{1} << 54);
  EXPECT_LT(min.year, -(int64_t{1} << 54));
  EXPECT_EQ(FloorDiv(std::numeric_limits<int64_t>::min(), 86400), -106751991167301);
  // Truncation leaves -55808, and adding 86400 gives 30592.
  EXPECT_EQ(FloorMod(std::numeric_limits<int64_t>::min(), 86400), 30592);
}

}  // namespace
}  // namespace platform

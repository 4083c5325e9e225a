/*
 * Turns text into instants and compares them with CompareTimes, so two points count as equal when
 * they mean the same moment, even if their fields differ. Helpers parse the literals, record a
 * failure and carry on with a default point. Tables then drive the checks of equal forms, ordered
 * pairs and refused texts, and of bounds relative to a current time that is passed in as a
 * constant.
 */
#include "platform/time/time_point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/time/time_bound.h"
#include "testing/decimal_text.h"

namespace platform {
namespace {

Decimal D(std::string_view text) { return spq_testing::DecimalFromText(text); }

// EXPECT_TRUE is used because ASSERT_TRUE needs a function returning void; after a failure the
// epoch takes the missing point's place. The result views its fraction digits inside `text`, so
// callers pass string literals, which outlive it.
TimePoint Rfc(std::string_view text) {
  const std::optional<TimePoint> t = ParseRfc3339(text);
  EXPECT_TRUE(t) << text;
  return t.value_or(TimePoint{});
}

TimePoint Number(std::string_view text, TimeUnit unit) {
  const std::optional<TimePoint> t = TimePointFromNumber(D(text), unit);
  EXPECT_TRUE(t) << text;
  return t.value_or(TimePoint{});
}

// The same instant in every form: offsets, lower case, a space, fractions, numbers in each unit.
TEST(TimePointTest, OneInstantInEveryForm) {
  const TimePoint want = Rfc("2026-12-21T10:00:00.25Z");
  // An offset is subtracted from the written time: 11:30 less 01:30 is 10:00, and 23:00 on the
  // 20th less -11:00 is 10:00 on the 21st. Trailing zeros do not count in `digits`.
  const std::vector<TimePoint> same = {
      Rfc("2026-12-21T10:00:00.250000000000Z"),
      Rfc("2026-12-21t10:00:00.25z"),
      Rfc("2026-12-21 10:00:00.25Z"),
      Rfc("2026-12-21T11:30:00.25+01:30"),
      Rfc("2026-12-21T05:00:00.25-05:00"),
      Rfc("2026-12-20T23:00:00.25-11:00"),
      Number("1797847200.25", TimeUnit::kSeconds),
      Number("1797847200250", TimeUnit::kMillis),
      Number("1797847200250000", TimeUnit::kMicros),
      Number("1797847200250000000", TimeUnit::kNanos),
      Number("1.79784720025e9", TimeUnit::kSeconds),
      Number("179784720025e-2", TimeUnit::kSeconds),
  };
  for (size_t i = 0; i < same.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CompareTimes(same[i], want), 0);
  }
}

struct OrderCase {
  TimePoint a, b;
  int want;
};

TEST(TimePointTest, OrdersExactly) {
  // A negative fraction is held as seconds rounded down plus a complement: -1.25 is -2 + .75, with
  // digits 9 - 2 = 7 and 10 - 5 = 5, and -1.2 is -2 + .8, so 7 against 8 decides. For
  // 1e-1000000000000 against the epoch, digit 1 ties at 0, then NextChange jumps straight to
  // `lead`, where 1 beats 0.
  const std::vector<OrderCase> cases = {
      {Rfc("2026-12-21T10:00:00Z"), Rfc("2026-12-21T10:00:00.000000000001Z"), -1},
      {Rfc("2026-12-21T10:00:00.1Z"), Rfc("2026-12-21T10:00:00.09999999999Z"), 1},
      {Rfc("2026-12-21T10:00:00+00:01"), Rfc("2026-12-21T10:00:00Z"), -1},
      {Rfc("1970-01-01T00:00:00Z"), Number("0", TimeUnit::kSeconds), 0},
      {Rfc("1969-12-31T23:59:59.5Z"), Number("-0.5", TimeUnit::kSeconds), 0},
      {Rfc("1969-12-31T23:59:58.75Z"), Number("-1250", TimeUnit::kMillis), 0},
      {Number("-1.25", TimeUnit::kSeconds), Number("-1.2", TimeUnit::kSeconds), -1},
      {Number("-1.25", TimeUnit::kSeconds), Number("-1.3", TimeUnit::kSeconds), 1},
      {Number("-1", TimeUnit::kSeconds), Number("-1.000001", TimeUnit::kSeconds), 1},
      {Number("1797847200123456789", TimeUnit::kNanos),
       Number("1797847200123456788.9", TimeUnit::kNanos), 1},
      {Rfc("2016-12-31T23:59:60Z"), Rfc("2017-01-01T00:00:00Z"), 0},
      // Zeros that an exponent stands for are passed over, not counted one by one.
      {Number("1e-1000000000000", TimeUnit::kSeconds), Rfc("1970-01-01T00:00:00Z"), 1},
      {Number("-1e-1000000000000", TimeUnit::kSeconds), Rfc("1970-01-01T00:00:00Z"), -1},
      {Number("-1e-1000000000000", TimeUnit::kSeconds), Rfc("1969-12-31T23:59:59.999Z"), 1},
      {Number("1e-1000000000000", TimeUnit::kSeconds),
       Number("2e-1000000000000", TimeUnit::kSeconds), -1},
      {Number("0.5e-3", TimeUnit::kSeconds), Rfc("1970-01-01T00:00:00.0005Z"), 0},
      {Rfc("0000-01-01T00:00:00Z"), Rfc("9999-12-31T23:59:59Z"), -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CompareTimes(cases[i].a, cases[i].b), cases[i].want);
    // Swapping the arguments must flip the sign, so extra digits have to count on whichever side
    // they stand.
    EXPECT_EQ(CompareTimes(cases[i].b, cases[i].a), -cases[i].want);
  }
}

TEST(TimePointTest, RefusesWhatIsNoTime) {
  // Texts under 20 characters stop at the length check; longer ones reach the later checks, as
  // +0100 does, leaving 5 characters where an offset takes 6.
  for (std::string_view text :
       {"", "2026-12-21", "2026-12-21T10:00:00", "2026-12-21T10:00Z", "2026-13-01T00:00:00Z",
        "2026-02-29T00:00:00Z", "2026-12-21T24:00:00Z", "2026-12-21T10:60:00Z",
        "2026-12-21T10:00:61Z", "2026-12-21T10:00:00.Z", "2026-12-21T10:00:00+0100",
        "2026-12-21T10:00:00+24:00", "2026-12-21T10:00:00Zx", "2026-12-21X10:00:00Z",
        "+2026-12-21T10:00:00Z", "2026/12/21T10:00:00Z"}) {
    EXPECT_FALSE(ParseRfc3339(text)) << text;
  }
  EXPECT_TRUE(ParseRfc3339("2024-02-29T00:00:00Z"));
  EXPECT_FALSE(TimePointFromNumber(D("1e19"), TimeUnit::kSeconds));
  EXPECT_FALSE(TimePointFromNumber(D("-9223372036854775808"), TimeUnit::kSeconds));
  // The limit is on seconds, after the unit has shifted the exponent: 10^19 ns is 10^10 s, which
  // fits.
  EXPECT_TRUE(TimePointFromNumber(D("1e19"), TimeUnit::kNanos));
}

TEST(TimeBoundTest, RelativeToAFixedClock) {
  // This is 2026-12-21T10:00:00.25Z, so the relative cases keep the .25 and the absolute one does
  // not take it on.
  const WallTime now{1797847200, 250000000};
  struct Case {
    std::string text;
    TimePoint want;
  };
  const std::vector<Case> cases = {
      {"-30s", Rfc("2026-12-21T09:59:30.25Z")},
      {"-10m", Rfc("2026-12-21T09:50:00.25Z")},
      {"-2h", Rfc("2026-12-21T08:00:00.25Z")},
      {"-3d", Rfc("2026-12-18T10:00:00.25Z")},
      {"-0s", Rfc("2026-12-21T10:00:00.25Z")},
      {"2026-12-21T10:00:00.5+01:00", Rfc("2026-12-21T09:00:00.5Z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<TimeBound> bound = ParseTimeBound(c.text, now);
    ASSERT_FALSE(bound.err()) << bound.err().Message();
    EXPECT_EQ(CompareTimes(bound.value().point(), c.want), 0);
  }
  for (std::string_view text :
       {"10m", "-10", "-m", "-10w", "-1.5h", "--10m", "now", "-99999999999999999999d"}) {
    EXPECT_TRUE(ParseTimeBound(text, now).err()) << text;
  }
}

TEST(TimeUnitTest, Names) {
  EXPECT_EQ(ParseTimeUnit("s"), TimeUnit::kSeconds);
  EXPECT_EQ(ParseTimeUnit("ms"), TimeUnit::kMillis);
  EXPECT_EQ(ParseTimeUnit("us"), TimeUnit::kMicros);
  EXPECT_EQ(ParseTimeUnit("ns"), TimeUnit::kNanos);
  // Names match whole, so a known name with more letters after it is refused.
  EXPECT_FALSE(ParseTimeUnit("sec"));
  EXPECT_FALSE(ParseTimeUnit(""));
}

}  // namespace
}  // namespace platform

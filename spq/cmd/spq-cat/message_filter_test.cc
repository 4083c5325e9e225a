/*
 * Checks a message filter from two sides: which payloads it lets through once built, and what it
 * says when it cannot be built. The filters are built against the fixed clock kNow, so a relative
 * bound such as -10m falls on the same instant in each run. The first test gets its filters from
 * the helper Build, which expects success, and feeds them payloads through Matches; the second
 * calls MessageFilter::Build itself and compares the error text in full.
 */
#include "spq/cmd/spq-cat/message_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spq_cat {
namespace {

// 2026-12-21T10:00:00.25Z.
constexpr platform::WallTime kNow{1797847200, 250000000};

MessageFilter Build(const FilterOptions& options) {
  platform::Result<MessageFilter> filter = MessageFilter::Build(options, kNow);
  EXPECT_FALSE(filter.err()) << filter.err().Message();
  return std::move(filter.value());
}

struct MatchCase {
  FilterOptions options;
  std::vector<std::string> passing;
  std::vector<std::string> failing;
};

TEST(MessageFilterTest, EveryTestMustHold) {
  // The quarter second in kNow sets the edges of the relative windows. With -since -10m the bound
  // is 1797847200.25 - 600 = 1797846600.25, so in ms 1797846600250 passes and 1797846600249.999
  // fails; 1797846600 fails too, since as ms it lies in January 1970. With -until -1h the bound is
  // 1797843600.25, and the two ns rows differ by one in the last place, which a double could not
  // tell apart.
  const std::vector<MatchCase> cases = {
      {{.where = {"id=7", "user.name=ann"}},
       {R"({"id":7,"user":{"name":"ann"}})", R"({"user":{"name":"ann"},"id":7.0})"},
       {R"({"id":7,"user":{"name":"bob"}})", R"({"id":7})", R"({"id":7,"user":{"name":"ann"}]})"}},
      {{.grep = {"ann", "^\\{"}}, {R"({"name":"ann"})"}, {R"(["ann"])", R"({"name":"bob"})"}},
      // -grep alone looks at bytes, JSON or not.
      {{.grep = {"ann"}}, {"plain ann", "\xff ann"}, {"bob"}},
      {{.where = {"id=7"}, .grep = {"\"id\":7,"}},
       {R"({"id":7,"x":1})"},
       {R"({"id":7})", R"({"id":70,"x":"\"id\":7,"})"}},
      // Half-open windows over times in every form.
      {{.since = "2026-12-21T09:00:00Z", .until = "2026-12-21T10:00:00Z", .time_field = "ts"},
       {R"({"ts":"2026-12-21T09:00:00Z"})", R"({"ts":"2026-12-21T10:59:59.999+01:00"})",
        R"({"ts":1797843600})", R"({"ts":1797847199.999999999999})",
        R"({"ts":"2026-12-21T09:30:00\u005a"})"},
       {R"({"ts":"2026-12-21T10:00:00Z"})", R"({"ts":"2026-12-21T08:59:59.999999Z"})",
        R"({"ts":1797847200})", R"({"ts":"1797843600"})", R"({"ts":"yesterday"})", R"({"ts":null})",
        R"({"other":1797843600})", R"({"ts":1797843600,)"}},
      {{.since = "-10m", .time_field = "at", .time_unit = "ms"},
       {R"({"at":1797846600250})", R"({"at":1797847200250})", R"({"at":1.797846600251e12})"},
       {R"({"at":1797846600249.999})", R"({"at":1797846600})"}},
      {{.until = "-1h", .time_field = "meta.\"t.s\"", .time_unit = "ns"},
       {R"({"meta":{"t.s":1797843600249999999}})"},
       {R"({"meta":{"t.s":1797843600250000000}})", R"({"meta":{"t":{"s":1}}})"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    MessageFilter filter = Build(cases[i].options);
    EXPECT_FALSE(filter.Empty());
    // One filter takes all the payloads of its case in turn, so a result carried over from one
    // payload to the next would show up here.
    for (const std::string& payload : cases[i].passing)
      EXPECT_TRUE(filter.Matches(payload)) << payload;
    for (const std::string& payload : cases[i].failing)
      EXPECT_FALSE(filter.Matches(payload)) << payload;
  }
  EXPECT_TRUE(Build({}).Empty());
  // A field and a unit only say how times are read; without -since or -until there is nothing to
  // test, so the filter counts as empty.
  EXPECT_TRUE(Build({.time_field = "ts", .time_unit = "ms"}).Empty());
}

TEST(MessageFilterTest, RefusalsNameTheOption) {
  // In the last row -since falls at 09:00:00.25 and -until at 08:00:00.25, so the window is empty.
  const struct {
    FilterOptions options;
    std::string message;
  } cases[] = {
      {{.where = {"id"}}, "invalid value \"id\" for flag -where: it is FIELD=VALUE"},
      {{.where = {"a..b=1"}},
       "invalid value \"a..b=1\" for flag -where: a field path has an empty step (quote an empty "
       "name: \"\")"},
      {{.where = {"=1"}}, "invalid value \"=1\" for flag -where: the field path is empty"},
      {{.where = {"id=[1]"}},
       "invalid value \"id=[1]\" for flag -where: a value is one string, number, true, false or "
       "null, not an object or array"},
      {{.where = {"id=\"x"}},
       "invalid value \"id=\\\"x\" for flag -where: a value that begins with a quote is a JSON "
       "string, whole"},
      {{.grep = {"a("}}, "invalid value \"a(\" for flag -grep: missing ): a("},
      {{.since = "-1h"}, "-since and -until need -time-field: the field that holds each time"},
      {{.until = "2026-12-21T10:00:00Z", .time_field = "a=b"},
       "invalid value \"a=b\" for flag -time-field: an '=' in a name is quoted (\"a=b\")"},
      {{.since = "yesterday", .time_field = "ts"},
       "invalid value \"yesterday\" for flag -since: a time is RFC 3339 (2006-01-02T15:04:05Z, "
       "any offset) or a time back from now (-30s, -10m, -2h, -3d)"},
      {{.since = "-1h", .time_field = "ts", .time_unit = "min"},
       "invalid value \"min\" for flag -time-unit: it is s, ms, us or ns"},
      {{.since = "-1h", .until = "-2h", .time_field = "ts"},
       "-since -1h is not before -until -2h: no time is in the window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const platform::Result<MessageFilter> filter = MessageFilter::Build(c.options, kNow);
    // Stops the test here on an unexpected success, because the next line reads the error's
    // message.
    ASSERT_TRUE(filter.err());
    EXPECT_EQ(filter.err().Message(), c.message);
  }
}

}  // namespace
}  // namespace spq_cat

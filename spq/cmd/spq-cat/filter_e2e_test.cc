// End-to-end tests of the filters: the built spq-cat over queue files written by the test, the
// same messages let through in every output form, and the filter options' usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/str_cat.h"
#include "spq/cmd/spq-cat/options.h"
#include "testing/dump_fixture.h"

namespace {

using platform::StrCat;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::RunResult;

class CatFilterTest : public spq_testing::DumpTest {
 protected:
  RunResult Cat(std::vector<std::string> args) {
    spq_testing::RunOptions o;
    o.argv = {"spq-cat"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = {{"TZ", "UTC"}};
    return spq_testing::RunBinary(spq_testing::CatBinary(), o);
  }

  // The numbers ("n") of the messages in spq-cat's json lines, in order.
  static std::vector<int> Numbers(const std::string& lines) {
    // Relies on no payload embedded as JSON having a field "n" of its own, which would be counted
    // too.
    std::vector<int> numbers;
    for (size_t at = lines.find("\"n\":"); at != std::string::npos;
         at = lines.find("\"n\":", at + 1)) {
      numbers.push_back(std::stoi(lines.substr(at + 4)));
    }
    return numbers;
  }
};

// Message n is kPayloads[n - 1]. The first two ids round to the same double, so only an exact
// comparison tells them apart. The times of the first three are 09:00:00Z, 09:00:00Z (10:00 at
// +01:00) and 09:00:00.5Z. The fourth repeats a key, and the sixth holds a byte that is not UTF-8,
// so it does not count as JSON.
const std::vector<std::string> kPayloads = {
    R"({"id":1234567890123456789,"user":{"name":"ann"},"ts":"2026-12-21T09:00:00Z"})",
    R"({"id":1234567890123456800,"user":{"name":"bob"},"ts":"2026-12-21T10:00:00+01:00"})",
    R"({"id":7,"user":{"name":"caf\u00e9"},"ts":1797843600.5,"items":[{"sku":"A-7"}]})",
    R"({"id":7.0,"id":8,"ts":"2026-12-21T11:00:00Z"})",
    "id=7 but not JSON",
    "{\"id\":7,\"bad\":\"\xff\"}",
    R"(["id",7])",
};

TEST_F(CatFilterTest, TheSameMessagesPassInEveryForm) {
  std::string body;
  for (const std::string& payload : kPayloads) body += Frame(payload);
  const std::string path = Queue("q.orders.create.1.log", body);
  // Filters given together must all let a message through. For a repeated key the last value
  // counts, so message 4 matches id=8 and not id=7, while -grep looks at the payload's text and
  // still finds its 7. Message 3, at exactly 09:00:00.5Z, shows that -since includes its bound and
  // -until excludes it. Read as milliseconds, its 1797843600.5 falls in January 1970, hence the
  // last case. Messages without the time field are dropped.
  const struct {
    std::vector<std::string> args;
    std::vector<int> want;
  } cases[] = {
      {{"-where", "id=1234567890123456789"}, {1}},
      {{"-where", "id=1234567890123456800"}, {2}},
      {{"-where", "id=7"}, {3}},
      {{"-where=id=8"}, {4}},
      {{"-where", "id=7.00"}, {3}},
      {{"-where", "user.name=caf\xc3\xa9"}, {3}},
      {{"-where", "user.name=\"caf\\u00e9\""}, {3}},
      {{"-where", "items.0.sku=A-7"}, {3}},
      {{"-where", "0=id"}, {7}},
      {{"-where", "id=7", "-where", "user.name=bob"}, {}},
      {{"-grep", "id.{1,2}7"}, {3, 4, 5, 6, 7}},
      {{"-grep", "\"id\":7[,}]"}, {3, 6}},
      {{"-grep", "(?i)NOT json"}, {5}},
      {{"-grep", "id", "-where", "id=7"}, {3}},
      {{"-time-field", "ts", "-since", "2026-12-21T09:00:00Z", "-until", "2026-12-21T10:00:00Z"},
       {1, 2, 3}},
      {{"-time-field", "ts", "-since", "2026-12-21T09:00:00.5Z"}, {3, 4}},
      {{"-time-field", "ts", "-until", "2026-12-21T09:00:00.5Z"}, {1, 2}},
      {{"-time-field", "ts", "-time-unit", "ms", "-until", "2000-01-01T00:00:00Z"}, {3}},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = c.args;
    args.push_back(path);
    const RunResult json = Cat(args);
    // A filter that lets nothing through is still a success with status 0, as the case with two
    // -where options shows.
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(Numbers(json.out), c.want);

    args.insert(args.begin(), "-format=raw");
    std::string want_raw;
    for (int n : c.want) want_raw += kPayloads[n - 1] + "\n";
    ExpectRun(Cat(args), 0, want_raw, "");
  }
}

TEST_F(CatFilterTest, UnusableFiltersAreUsageErrors) {
  // The queue file is readable and holds a whole frame, so status 2 can come only from the
  // options.
  const std::string path = Queue("q.d.m.1.log", Frame("{}"));
  const std::string usage = spq_cat::Usage("spq-cat");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-where", "id"}, "invalid value \"id\" for flag -where: it is FIELD=VALUE"},
      {{"-grep", "("}, "invalid value \"(\" for flag -grep: missing ): ("},
      {{"-since", "-10m"}, "-since and -until need -time-field: the field that holds each time"},
      {{"-time-field", "ts", "-until", "10m"},
       "invalid value \"10m\" for flag -until: a time is RFC 3339 (2006-01-02T15:04:05Z, any "
       "offset) or a time back from now (-30s, -10m, -2h, -3d)"},
      {{"-time-unit", "m"}, "invalid value \"m\" for flag -time-unit: it is s, ms, us or ns"},
      {{"-where", "id=1", "-n", "3"},
       "-n and -tail do not count only the messages that -where, -grep, -since and -until let "
       "through yet: give them without those"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.push_back(path);
    // Standard output stays empty: the options are refused before a message is written, and the
    // usage text follows the one line that names the cause.
    ExpectRun(Cat(args), 2, "", c.message + "\n" + usage);
  }
}

}  // namespace

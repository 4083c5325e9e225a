/*
 * Checks option parsing, the usage text and the two value parsers, mostly through tables of inputs
 * and exact results. Each row of the option table gets its own FlagSet and Values, so nothing
 * carries over between rows, and the targets are compared only after a successful parse. The
 * integer table also fixes which error is reported when one input has two faults.
 */
#include "platform/flags/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace platform {
namespace {

using Outcome = FlagSet::Outcome;

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// The parser's own small table: one option of each kind. The command's table is tested with the
// command (spq/cmd/spq-dump/options_test.cc).
struct Values {
  std::string text;
  int64_t number = 0;
  // Matches the default registered in the test, so that a row which does not name flag expects it
  // untouched.
  bool flag = true;
  std::vector<std::string> list;
};

TEST(FlagSetTest, ParsesEachKindOfOption) {
  // Order decides several rows. "-number -0x10 -number=7" ends at 7 because the later value
  // overwrites -16. "-nope -h" fails before the help request is reached, while "-help=x -nope"
  // stops at help and never sees the unknown option.
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    std::string error;
    Values want;                          // checked for kOk only
    std::vector<std::string> positional;  // checked for kOk only
  } cases[] = {
      {{"-text", "a"}, Outcome::kOk, "", {.text = "a"}, {}},
      {{"--text=a=b"}, Outcome::kOk, "", {.text = "a=b"}, {}},
      {{"-text", "-number"}, Outcome::kOk, "", {.text = "-number"}, {}},
      {{"-number", "-0x10", "-number=7"}, Outcome::kOk, "", {.number = 7}, {}},
      {{"-flag=false"}, Outcome::kOk, "", {.flag = false}, {}},
      {{"-flag=false", "-flag"}, Outcome::kOk, "", {.flag = true}, {}},
      {{"-flag", "false", "-text", "a"}, Outcome::kOk, "", {}, {"false", "-text", "a"}},
      {{"--", "-text", "a"}, Outcome::kOk, "", {}, {"-text", "a"}},
      {{"-", "-text", "a"}, Outcome::kOk, "", {}, {"-", "-text", "a"}},
      {{"-help=x", "-nope"}, Outcome::kHelp, "", {}, {}},
      {{"-text"}, Outcome::kError, "flag needs an argument: -text", {}, {}},
      {{"-number=x"}, Outcome::kError, "invalid value \"x\" for flag -number: parse error", {}, {}},
      {{"-flag=yes"},
       Outcome::kError,
       "invalid boolean value \"yes\" for -flag: parse error",
       {},
       {}},
      {{"-nope", "-h"}, Outcome::kError, "flag provided but not defined: -nope", {}, {}},
      {{"---text"}, Outcome::kError, "bad flag syntax: ---text", {}, {}},
      {{"-a\nok"}, Outcome::kError, "flag provided but not defined: \"-a\\nok\"", {}, {}},
      {{"-=\n"}, Outcome::kError, "bad flag syntax: \"-=\\n\"", {}, {}},
      {{"-list", "a", "-list=b=c", "--list", "-x"},
       Outcome::kOk,
       "",
       {.list = {"a", "b=c", "-x"}},
       {}},
      {{"-list"}, Outcome::kError, "flag needs an argument: -list", {}, {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += "[" + arg + "] ";
    SCOPED_TRACE(trace);
    Values got;
    FlagSet flags("prog");
    flags.String("text", &got.text, "", "T");
    flags.Int64("number", &got.number, 0, "N");
    // A default of true lets the table tell "-flag=false" from no option at all.
    flags.Bool("flag", &got.flag, true, "F");
    flags.Strings("list", &got.list, "L");
    const FlagSet::ParseResult result = flags.Parse(c.args);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.error, c.error);
    // Options read before the error or help request may already have set their targets, so those
    // rows check only the outcome and the message.
    if (c.outcome != Outcome::kOk) continue;
    EXPECT_EQ(got.text, c.want.text);
    EXPECT_EQ(got.number, c.want.number);
    EXPECT_EQ(got.flag, c.want.flag);
    EXPECT_EQ(got.list, c.want.list);
    EXPECT_EQ(std::vector<std::string>(flags.Positional().begin(), flags.Positional().end()),
              c.positional);
  }
}

TEST(FlagSetTest, UsageNotesOnlyNonZeroDefaults) {
  std::string text;
  std::string empty_text;
  int64_t number = 0;
  int64_t zero = 0;
  // Starts true, but registering it below writes the default false, so the usage shows no default
  // for it.
  bool off = true;
  std::vector<std::string> list;
  // The options are registered out of name order, so the expected text also proves the sorting.
  // The empty program name leaves "Usage of :".
  FlagSet flags("");
  flags.Strings("list", &list, "L");
  flags.String("text", &text, "a b", "T");
  flags.String("empty", &empty_text, "", "E");
  flags.Int64("number", &number, -5, "N");
  flags.Int64("zero", &zero, 0, "Z");
  flags.Bool("off", &off, false, "O");
  EXPECT_EQ(flags.Usage(),
            "Usage of :\n"
            "  -empty string\n    \tE\n"
            "  -list string\n    \tL\n"
            "  -number int\n    \tN (default -5)\n"
            "  -off\n    \tO\n"
            "  -text string\n    \tT (default a b)\n"
            "  -zero int\n    \tZ\n");
}

TEST(FlagSetTest, RegisteredHelpNameIsAnOrdinaryOption) {
  bool help = false;
  FlagSet flags("prog");
  flags.Bool("help", &help, false, "H");
  // The temporary vector may end with this statement, because Parse copies the positionals it
  // keeps.
  EXPECT_EQ(flags.Parse(std::vector<std::string>{"-help"}).outcome, Outcome::kOk);
  EXPECT_TRUE(help);
  // Only "help" was registered, so "-h" is still unknown to the set and asks for help.
  EXPECT_EQ(flags.Parse(std::vector<std::string>{"-h"}).outcome, Outcome::kHelp);
}

struct IntCase {
  std::string text;
  // Compared on success only; the error rows hold 0 to fill the place.
  int64_t value;
  const FixedError* err;  // nullptr for success
};

// Rows with two faults show the order of the checks. "99999999999999999999x" overflows at its
// twentieth digit before the x is read, while "x99999999999999999999" fails on its first byte.
// "9999999999999999999_" has nineteen digits, which still fit the unsigned range, so its last
// underscore is judged before the signed range is.
TEST(ParseInt64Test, Table) {
  // The range is checked in two places: 18446744073709551615 fits the unsigned magnitude and is
  // refused by ParseInt64, while 18446744073709551616 already fails in ParseMagnitude. "0x" is too
  // short for a prefix, so it is read in base 8 and fails on the x; "017" is 1 * 8 + 7 = 15.
  const std::vector<IntCase> cases = {
      {"0", 0, nullptr},
      {"00", 0, nullptr},
      {"7", 7, nullptr},
      {"017", 15, nullptr},
      {"0o17", 15, nullptr},
      {"0O17", 15, nullptr},
      {"0x10", 16, nullptr},
      {"0X1F", 31, nullptr},
      {"0xfF", 255, nullptr},
      {"0b101", 5, nullptr},
      {"0B1", 1, nullptr},
      {"1_000", 1000, nullptr},
      {"0x_ff", 255, nullptr},
      {"0b_1_0", 2, nullptr},
      {"0_7", 7, nullptr},
      {"+5", 5, nullptr},
      {"-5", -5, nullptr},
      {"-0", 0, nullptr},
      {"9223372036854775807", kInt64Max, nullptr},
      {"-9223372036854775808", kInt64Min, nullptr},
      {"-0x8000000000000000", kInt64Min, nullptr},
      {"0x7fffffffffffffff", kInt64Max, nullptr},
      {"", 0, &errParse},
      {"+", 0, &errParse},
      {"-", 0, &errParse},
      {"+-5", 0, &errParse},
      {"--5", 0, &errParse},
      {" 5", 0, &errParse},
      {"5 ", 0, &errParse},
      {"5.0", 0, &errParse},
      {"1e3", 0, &errParse},
      {"08", 0, &errParse},
      {"0x", 0, &errParse},
      {"0b", 0, &errParse},
      {"0o", 0, &errParse},
      {"-0x", 0, &errParse},
      {"00x1", 0, &errParse},
      {"0xg", 0, &errParse},
      {"0b2", 0, &errParse},
      {"0o8", 0, &errParse},
      {"12a", 0, &errParse},
      {"\xd9\xa3", 0, &errParse},
      {"0x_", 0, &errParse},
      {"1__0", 0, &errParse},
      {"_1", 0, &errParse},
      {"1_", 0, &errParse},
      {"0_", 0, &errParse},
      {"+_1", 0, &errParse},
      {"-_1", 0, &errParse},
      {"0x1_", 0, &errParse},
      {"0x__1", 0, &errParse},
      {"_", 0, &errParse},
      {"9223372036854775808", 0, &errRange},
      {"-9223372036854775809", 0, &errRange},
      {"18446744073709551615", 0, &errRange},
      {"18446744073709551616", 0, &errRange},
      {"0xffffffffffffffff", 0, &errRange},
      {"0x10000000000000000", 0, &errRange},
      {"0b1111111111111111111111111111111111111111111111111111111111111111", 0, &errRange},
      {"99999999999999999999x", 0, &errRange},
      {"x99999999999999999999", 0, &errParse},
      {"1__99999999999999999999", 0, &errRange},
      {"_99999999999999999999_", 0, &errRange},
      {"9999999999999999999_", 0, &errParse},
  };
  for (const IntCase& c : cases) {
    // The brackets make the spaces of " 5" and "5 " visible when a row fails.
    SCOPED_TRACE("[" + c.text + "]");
    const Result<int64_t> got = ParseInt64(c.text);
    if (c.err == nullptr) {
      EXPECT_FALSE(got.err()) << got.err().Message();
      // EXPECT_FALSE does not stop the test, so the value is read only when there is one.
      if (!got.err()) {
        EXPECT_EQ(got.value(), c.value);
      }
    } else {
      EXPECT_TRUE(got.err() == *c.err) << got.err().Message();
    }
  }
}

// These texts end the FlagSet's "invalid value" messages, so changing one changes what a user of
// any command sees.
TEST(ParseInt64Test, ReasonTexts) {
  EXPECT_EQ(errParse.message(), "parse error");
  EXPECT_EQ(errRange.message(), "value out of range");
}

TEST(ParseBoolTest, AcceptsExactlyTheListedWords) {
  for (const char* word : {"1", "t", "T", "TRUE", "true", "True"}) {
    SCOPED_TRACE(word);
    const Result<bool> got = ParseBool(word);
    EXPECT_TRUE(got.value());
    EXPECT_FALSE(got.err());
  }
  for (const char* word : {"0", "f", "F", "FALSE", "false", "False"}) {
    SCOPED_TRACE(word);
    const Result<bool> got = ParseBool(word);
    EXPECT_FALSE(got.value());
    EXPECT_FALSE(got.err());
  }
  // Whole words are compared, without trimming or case folding, so "TrUe" and " true" are refused
  // although "True" and "true" are accepted.
  for (const char* word : {"", "yes", "on", "tRUE", "fALSE", "2", " true", "true ", "TrUe"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(ParseBool(word).err() == errParse);
  }
}

}  // namespace
}  // namespace platform

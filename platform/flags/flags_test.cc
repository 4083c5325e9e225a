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

struct Options {
  std::string file;
  std::string pos;
  int64_t limit = 0;
  bool header = true;
  bool pretty = true;
};

// Registers the options the way the dump command does, in its order.
void Register(FlagSet& flags, Options& options) {
  flags.String("file", &options.file, "", "Absolute path to .log file (required)");
  flags.String("pos", &options.pos, "", "Optional path to .pos file for offset");
  flags.Int64("limit", &options.limit, 0, "Max number of messages to print (0=all)");
  flags.Bool("header", &options.header, true, "Print header and file metadata");
  flags.Bool("pretty", &options.pretty, true, "Pretty-print JSON payloads when possible");
}

struct ParseCase {
  std::vector<std::string> args;
  Outcome outcome;
  std::string error;
  Options want;                         // checked for kOk only
  std::vector<std::string> positional;  // checked for kOk only
};

void RunParseCases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += "[" + arg + "] ";
    SCOPED_TRACE(trace);
    Options got;
    FlagSet flags("spq-dump");
    Register(flags, got);
    const FlagSet::ParseResult result = flags.Parse(c.args);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.error, c.error);
    if (c.outcome != Outcome::kOk) continue;
    EXPECT_EQ(got.file, c.want.file);
    EXPECT_EQ(got.pos, c.want.pos);
    EXPECT_EQ(got.limit, c.want.limit);
    EXPECT_EQ(got.header, c.want.header);
    EXPECT_EQ(got.pretty, c.want.pretty);
    EXPECT_EQ(std::vector<std::string>(flags.Positional().begin(), flags.Positional().end()),
              c.positional);
  }
}

TEST(FlagSetTest, RegistrationSetsDefaults) {
  Options got{"x", "y", 9, false, false};
  FlagSet flags("spq-dump");
  Register(flags, got);
  EXPECT_EQ(got.file, "");
  EXPECT_EQ(got.pos, "");
  EXPECT_EQ(got.limit, 0);
  EXPECT_TRUE(got.header);
  EXPECT_TRUE(got.pretty);
}

TEST(FlagSetTest, ValuesInlineAndFromNextArgument) {
  RunParseCases({
      {{}, Outcome::kOk, "", {}, {}},
      {{"-file", "q.log"}, Outcome::kOk, "", {.file = "q.log"}, {}},
      {{"--file", "q.log"}, Outcome::kOk, "", {.file = "q.log"}, {}},
      {{"-file=q.log"}, Outcome::kOk, "", {.file = "q.log"}, {}},
      {{"--file=q.log"}, Outcome::kOk, "", {.file = "q.log"}, {}},
      {{"-file=a=b"}, Outcome::kOk, "", {.file = "a=b"}, {}},
      {{"-file="}, Outcome::kOk, "", {.file = ""}, {}},
      {{"-file= spaced "}, Outcome::kOk, "", {.file = " spaced "}, {}},
      {{"-file", "-pos"}, Outcome::kOk, "", {.file = "-pos"}, {}},
      {{"-file", "--"}, Outcome::kOk, "", {.file = "--"}, {}},
      {{"-file", ""}, Outcome::kOk, "", {.file = ""}, {}},
      {{"-file", "q.log", "-pos", "q.pos", "-limit", "3"},
       Outcome::kOk,
       "",
       {.file = "q.log", .pos = "q.pos", .limit = 3},
       {}},
      {{"-limit", "5", "-limit", "7"}, Outcome::kOk, "", {.limit = 7}, {}},
      {{"-file=a", "--file", "b"}, Outcome::kOk, "", {.file = "b"}, {}},
      {{"-limit", "-1"}, Outcome::kOk, "", {.limit = -1}, {}},
      {{"-limit=-9223372036854775808"}, Outcome::kOk, "", {.limit = kInt64Min}, {}},
      {{"-limit=0x10"}, Outcome::kOk, "", {.limit = 16}, {}},
      {{"-limit=1_000"}, Outcome::kOk, "", {.limit = 1000}, {}},
  });
}

TEST(FlagSetTest, BooleansAreBareOrInlineOnly) {
  RunParseCases({
      {{"-header=false"}, Outcome::kOk, "", {.header = false}, {}},
      {{"-header=false", "-header"}, Outcome::kOk, "", {.header = true}, {}},
      {{"--pretty=0", "-header=F"}, Outcome::kOk, "", {.header = false, .pretty = false}, {}},
      {{"-pretty=0", "-pretty=True"}, Outcome::kOk, "", {.pretty = true}, {}},
      {{"-pretty", "false", "-file", "q.log"},
       Outcome::kOk,
       "",
       {.pretty = true},
       {"false", "-file", "q.log"}},
      {{"-header="},
       Outcome::kError,
       "invalid boolean value \"\" for -header: parse error",
       {},
       {}},
      {{"-header=yes"},
       Outcome::kError,
       "invalid boolean value \"yes\" for -header: parse error",
       {},
       {}},
      {{"-pretty=tRUE"},
       Outcome::kError,
       "invalid boolean value \"tRUE\" for -pretty: parse error",
       {},
       {}},
  });
}

TEST(FlagSetTest, EndOfOptionProcessing) {
  RunParseCases({
      {{"--", "-file", "q.log"}, Outcome::kOk, "", {}, {"-file", "q.log"}},
      {{"-", "-file", "q.log"}, Outcome::kOk, "", {}, {"-", "-file", "q.log"}},
      {{"", "-file", "q.log"}, Outcome::kOk, "", {}, {"", "-file", "q.log"}},
      {{"-file", "q.log", "extra", "-h"}, Outcome::kOk, "", {.file = "q.log"}, {"extra", "-h"}},
      {{"-limit=2", "--", "--", "-x"}, Outcome::kOk, "", {.limit = 2}, {"--", "-x"}},
  });
}

TEST(FlagSetTest, HelpAndItsPrecedence) {
  RunParseCases({
      {{"-h"}, Outcome::kHelp, "", {}, {}},
      {{"--help"}, Outcome::kHelp, "", {}, {}},
      {{"-help=false"}, Outcome::kHelp, "", {}, {}},
      {{"--h=x"}, Outcome::kHelp, "", {}, {}},
      {{"-file", "q.log", "-h"}, Outcome::kHelp, "", {}, {}},
      {{"-h", "-x"}, Outcome::kHelp, "", {}, {}},
      {{"-x", "-h"}, Outcome::kError, "flag provided but not defined: -x", {}, {}},
      {{"-H"}, Outcome::kError, "flag provided but not defined: -H", {}, {}},
      {{"-Help"}, Outcome::kError, "flag provided but not defined: -Help", {}, {}},
  });
}

TEST(FlagSetTest, OptionErrors) {
  RunParseCases({
      {{"---file=q.log"}, Outcome::kError, "bad flag syntax: ---file=q.log", {}, {}},
      {{"-=x"}, Outcome::kError, "bad flag syntax: -=x", {}, {}},
      {{"--=x"}, Outcome::kError, "bad flag syntax: --=x", {}, {}},
      {{"---"}, Outcome::kError, "bad flag syntax: ---", {}, {}},
      {{"-File=q.log"}, Outcome::kError, "flag provided but not defined: -File", {}, {}},
      {{"-fil=q.log"}, Outcome::kError, "flag provided but not defined: -fil", {}, {}},
      {{"-f=x=y"}, Outcome::kError, "flag provided but not defined: -f", {}, {}},
      {{"-limit"}, Outcome::kError, "flag needs an argument: -limit", {}, {}},
      {{"-file"}, Outcome::kError, "flag needs an argument: -file", {}, {}},
      {{"-file", "q.log", "--pos"}, Outcome::kError, "flag needs an argument: -pos", {}, {}},
      {{"-limit=08"}, Outcome::kError, "invalid value \"08\" for flag -limit: parse error", {}, {}},
      {{"-limit", "1__0"},
       Outcome::kError,
       "invalid value \"1__0\" for flag -limit: parse error",
       {},
       {}},
      {{"-limit=9223372036854775808"},
       Outcome::kError,
       "invalid value \"9223372036854775808\" for flag -limit: value out of range",
       {},
       {}},
      {{"-limit=\t\xff\""},
       Outcome::kError,
       "invalid value \"\\t\\xff\\\"\" for flag -limit: parse error",
       {},
       {}},
      {{"-limit=z", "-bogus"},
       Outcome::kError,
       "invalid value \"z\" for flag -limit: parse error",
       {},
       {}},
      {{"-bogus", "-limit=z"}, Outcome::kError, "flag provided but not defined: -bogus", {}, {}},
  });
}

TEST(FlagSetTest, FirstErrorStopsBeforeLaterOptions) {
  Options got;
  FlagSet flags("spq-dump");
  Register(flags, got);
  EXPECT_EQ(flags.Parse(std::vector<std::string>{"-limit=4", "-x", "-file", "q.log"}).outcome,
            Outcome::kError);
  EXPECT_EQ(got.limit, 4);
  EXPECT_EQ(got.file, "");
}

TEST(FlagSetTest, UsageOfTheDumpCommand) {
  Options options;
  FlagSet flags("./tools/dump");
  Register(flags, options);
  EXPECT_EQ(flags.Usage(),
            "Usage of ./tools/dump:\n"
            "  -file string\n"
            "    \tAbsolute path to .log file (required)\n"
            "  -header\n"
            "    \tPrint header and file metadata (default true)\n"
            "  -limit int\n"
            "    \tMax number of messages to print (0=all)\n"
            "  -pos string\n"
            "    \tOptional path to .pos file for offset\n"
            "  -pretty\n"
            "    \tPretty-print JSON payloads when possible (default true)\n");
}

TEST(FlagSetTest, UsageNotesOnlyNonZeroDefaults) {
  std::string text;
  std::string empty_text;
  int64_t number = 0;
  int64_t zero = 0;
  bool off = true;
  FlagSet flags("");
  flags.String("text", &text, "a b", "T");
  flags.String("empty", &empty_text, "", "E");
  flags.Int64("number", &number, -5, "N");
  flags.Int64("zero", &zero, 0, "Z");
  flags.Bool("off", &off, false, "O");
  EXPECT_EQ(flags.Usage(),
            "Usage of :\n"
            "  -empty string\n    \tE\n"
            "  -number int\n    \tN (default -5)\n"
            "  -off\n    \tO\n"
            "  -text string\n    \tT (default a b)\n"
            "  -zero int\n    \tZ\n");
}

TEST(FlagSetTest, RegisteredHelpNameIsAnOrdinaryOption) {
  bool help = false;
  FlagSet flags("prog");
  flags.Bool("help", &help, false, "H");
  EXPECT_EQ(flags.Parse(std::vector<std::string>{"-help"}).outcome, Outcome::kOk);
  EXPECT_TRUE(help);
  EXPECT_EQ(flags.Parse(std::vector<std::string>{"-h"}).outcome, Outcome::kHelp);
}

struct IntCase {
  std::string text;
  int64_t value;
  const Error* err;  // nullptr for success
};

TEST(ParseInt64Test, Table) {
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
    SCOPED_TRACE("[" + c.text + "]");
    const Result<int64_t> got = ParseInt64(c.text);
    EXPECT_EQ(got.value, c.value);
    if (c.err == nullptr) {
      EXPECT_FALSE(got.err) << got.err.Message();
    } else {
      EXPECT_TRUE(got.err == *c.err) << got.err.Message();
    }
  }
}

TEST(ParseInt64Test, ReasonTexts) {
  EXPECT_EQ(errParse.Message(), "parse error");
  EXPECT_EQ(errRange.Message(), "value out of range");
}

TEST(ParseBoolTest, AcceptsExactlyTheListedWords) {
  for (const char* word : {"1", "t", "T", "TRUE", "true", "True"}) {
    SCOPED_TRACE(word);
    const Result<bool> got = ParseBool(word);
    EXPECT_TRUE(got.value);
    EXPECT_FALSE(got.err);
  }
  for (const char* word : {"0", "f", "F", "FALSE", "false", "False"}) {
    SCOPED_TRACE(word);
    const Result<bool> got = ParseBool(word);
    EXPECT_FALSE(got.value);
    EXPECT_FALSE(got.err);
  }
  for (const char* word : {"", "yes", "on", "tRUE", "fALSE", "2", " true", "true ", "TrUe"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(ParseBool(word).err == errParse);
  }
}

}  // namespace
}  // namespace platform

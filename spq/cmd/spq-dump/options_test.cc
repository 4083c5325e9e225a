/*
 * Checks how argument lists become option values, leftover arguments or exact error texts. Most
 * tests are tables run by RunParseCases, which parses on a FlagSet directly, so a missing -file
 * counts as success there. The others look at the defaults, the values left after an error, the
 * usage text and one full pass through ParseCommandLine.
 */
#include "spq/cmd/spq-dump/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace spq_dump {
namespace {

using Outcome = platform::FlagSet::Outcome;

// Named because the literal cannot be written directly: C++ reads a minus sign applied to
// 9223372036854775808, which does not fit in int64_t.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// One argument list, without the program name, and what parsing it must give.
struct ParseCase {
  std::vector<std::string> args;
  Outcome outcome;
  // The exact message, compared for every outcome; it is empty for kOk and kHelp.
  std::string error;
  // Fields a case does not name keep the defaults of Options, so a case states only what its
  // arguments change.
  Options want;                         // checked for kOk only
  std::vector<std::string> positional;  // checked for kOk only
};

// Each case gets its own Options and FlagSet, so no value carries over from one case to the next.
void RunParseCases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    std::string trace;
    // The brackets keep empty arguments and spaces visible in a failure message: {"-file", ""}
    // shows as [-file] [].
    for (const std::string& arg : c.args) trace += "[" + arg + "] ";
    SCOPED_TRACE(trace);
    Options got;
    platform::FlagSet flags("spq-dump");
    RegisterOptions(flags, got);
    const platform::FlagSet::ParseResult result = flags.Parse(c.args);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.error, c.error);
    // After help or an error the options may be partly set, so the values are compared only for a
    // parse that succeeded.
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

// Every field starts with a value other than its default, so the checks pass only if registration
// itself overwrites them, before any parsing.
TEST(OptionsTest, RegistrationSetsDefaults) {
  Options got{"x", "y", 9, false, false};
  platform::FlagSet flags("spq-dump");
  RegisterOptions(flags, got);
  EXPECT_EQ(got.file, "");
  EXPECT_EQ(got.pos, "");
  EXPECT_EQ(got.limit, 0);
  EXPECT_TRUE(got.header);
  EXPECT_TRUE(got.pretty);
}

// A string or integer option takes its value after the first "=", so -file=a=b gives "a=b", or
// else takes the next argument whatever it looks like, even "-pos" or "--". One dash or two make
// no difference, and the last of repeated options wins. Integers may be hexadecimal or have single
// underscores between digits: 0x10 gives 16 and 1_000 gives 1000.
TEST(OptionsTest, ValuesInlineAndFromNextArgument) {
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

// A boolean never takes the next argument. In "-pretty false -file q.log", pretty becomes true,
// "false" is the first positional argument and ends option parsing, and so -file is left over too.
// Inline values accept certain spellings only: "F" and "True" pass, while "tRUE", "yes" and an
// empty value are errors.
TEST(OptionsTest, BooleansAreBareOrInlineOnly) {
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

// Options end at the first argument that is not one. A "--" is dropped, but only the first, so a
// second one stays as a positional argument; a lone "-" and an empty argument end the options and
// are kept themselves.
TEST(OptionsTest, EndOfOptionProcessing) {
  RunParseCases({
      {{"--", "-file", "q.log"}, Outcome::kOk, "", {}, {"-file", "q.log"}},
      {{"-", "-file", "q.log"}, Outcome::kOk, "", {}, {"-", "-file", "q.log"}},
      {{"", "-file", "q.log"}, Outcome::kOk, "", {}, {"", "-file", "q.log"}},
      {{"-file", "q.log", "extra", "-h"}, Outcome::kOk, "", {.file = "q.log"}, {"extra", "-h"}},
      {{"-limit=2", "--", "--", "-x"}, Outcome::kOk, "", {.limit = 2}, {"--", "-x"}},
  });
}

// Arguments are taken from left to right, so whichever comes first decides: "-h -x" is help and
// "-x -h" is an error. A value given to help is ignored, even "false", and the names are
// case-sensitive.
TEST(OptionsTest, HelpAndItsPrecedence) {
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

// Messages show the option with one dash and without its inline value, so "--pos" is reported as
// -pos and "-f=x=y" as -f; only a syntax error repeats the whole argument. A rejected value is
// quoted with escapes, so a tab appears as \t and the byte 0xff as \xff. The number
// 9223372036854775808 is one above the int64_t maximum and is called out of range, not a parse
// error. With two bad options, the first is the one reported.
TEST(OptionsTest, OptionErrors) {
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

// Values are stored as parsing goes, with no rollback: -limit=4 comes before the unknown -x and
// stays, while -file comes after it and is never reached.
TEST(OptionsTest, FirstErrorStopsBeforeLaterOptions) {
  Options got;
  platform::FlagSet flags("spq-dump");
  RegisterOptions(flags, got);
  EXPECT_EQ(flags.Parse(std::vector<std::string>{"-limit=4", "-x", "-file", "q.log"}).outcome,
            Outcome::kError);
  EXPECT_EQ(got.limit, 4);
  EXPECT_EQ(got.file, "");
}

// Options are listed by name, not in the order RegisterOptions adds them. A default is shown only
// for the two booleans that are true; the empty strings and the zero limit get none.
TEST(OptionsTest, UsageText) {
  EXPECT_EQ(Usage("./tools/dump"),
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

// The leftover "extra" neither sets an exit status nor disturbs the options before it.
TEST(OptionsTest, CommandLineThatRunsWritesNothingAndEndsNothing) {
  // The arguments are writable arrays because ParseCommandLine takes a span of char*, to which a
  // string literal does not convert.
  char program[] = "spq-dump";
  char file[] = "-file=q.log";
  char limit[] = "-limit";
  char three[] = "3";
  char extra[] = "extra";
  char* argv[] = {program, file, limit, three, extra};
  CommandLine got = ParseCommandLine(argv);
  EXPECT_FALSE(got.exit_status.has_value());
  EXPECT_EQ(got.options.file, "q.log");
  EXPECT_EQ(got.options.limit, 3);
  EXPECT_TRUE(got.options.header);
  EXPECT_TRUE(got.options.pretty);
}

}  // namespace
}  // namespace spq_dump

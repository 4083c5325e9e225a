/*
 * Runs the command-line step against pipes and compares statuses and exact bytes. ParseInto builds
 * a FlagSet with one option, gives ParseArgv the write end and drains the read end into a Parsed
 * for the tests to look at. The positional cases go through the same parse, so that
 * RefusePositionals gets the split a command would give it.
 */
#include "platform/flags/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// Runs ParseArgv over `argv` with one text option, writing into a pipe, and returns the status
// and the bytes written.
struct Parsed {
  // nullopt when the parse succeeded and a command would go on.
  std::optional<int> status;
  std::string written;
  std::string text;
  std::vector<std::string> positional;
};

// argv holds pointers into the strings of argv_text, so these must not move or change until the
// parse is done.
Parsed ParseInto(std::vector<std::string> argv_text, std::string_view trailer) {
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  Parsed run;
  FlagSet flags(ProgramName(argv));
  flags.String("text", &run.text, "", "Some text");
  std::array<int, 2> ends{};
  EXPECT_EQ(pipe(ends.data()), 0);
  // Writing is over before reading starts, so the text must fit in the pipe's buffer, or the write
  // would block for good.
  run.status = ParseArgv(flags, argv, ends[1], trailer);
  // Closed before reading, or the loop below would wait for more data instead of seeing the end.
  close(ends[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
    run.written.append(buffer, static_cast<size_t>(got));
  }
  close(ends[0]);
  // Copied, because Positional() is a view into flags, which ends with this function.
  run.positional.assign(flags.Positional().begin(), flags.Positional().end());
  return run;
}

// The usage of the one option ParseInto registers; its empty default adds no "(default ...)".
constexpr std::string_view kUsage =
    "Usage of prog:\n"
    "  -text string\n"
    "    \tSome text\n";

TEST(CommandLineTest, EndsOnHelpAndErrorsWithTheUsageAndGoesOnOtherwise) {
  struct Case {
    std::vector<std::string> argv;
    std::string_view trailer;
    std::optional<int> status;
    std::string written;
  } cases[] = {
      {{"prog", "-text", "a", "file"}, "", std::nullopt, ""},
      {{"prog", "-h"}, "", kStatusHelp, std::string(kUsage)},
      {{"prog", "--help"}, "  FILE\n", kStatusHelp, std::string(kUsage) + "  FILE\n"},
      {{"prog", "-nope"},
       "  FILE\n",
       kStatusUsageError,
       "flag provided but not defined: -nope\n" + std::string(kUsage) + "  FILE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    Parsed run = ParseInto(c.argv, c.trailer);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.written, c.written);
  }
}

TEST(CommandLineTest, SuccessfulParseLeavesValuesAndPositionalArguments) {
  // The parse stops at "x", so "-y" is a second positional and not an unknown option.
  Parsed run = ParseInto({"prog", "-text=a", "x", "-y"}, "");
  EXPECT_EQ(run.text, "a");
  EXPECT_EQ(run.positional, (std::vector<std::string>{"x", "-y"}));
}

TEST(CommandLineTest, EmptyArgvHasAnEmptyProgramNameAndNoArguments) {
  std::vector<char*> none;
  EXPECT_EQ(ProgramName(none), "");
  Parsed run = ParseInto({}, "");
  EXPECT_EQ(run.status, std::nullopt);
  EXPECT_EQ(run.written, "");
}

TEST(CommandLineTest, ReportUsageErrorWritesTheMessageLineThenTheUsage) {
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  EXPECT_EQ(ReportUsageError(ends[1], "bad", "usage\n"), kStatusUsageError);
  close(ends[1]);
  char buffer[64];
  // One read gets both writes: they are already in the pipe and together fit the buffer.
  ssize_t got = read(ends[0], buffer, sizeof buffer);
  close(ends[0]);
  // A failed read returns -1, which as a size_t would be a huge length, so it counts as no bytes.
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got > 0 ? got : 0)), "bad\nusage\n");
}

TEST(CommandLineTest, RefusePositionalsNamesTheFirstBreachInTheCommandsWords) {
  // The lambdas must stay without captures, since PositionalWords holds plain function pointers.
  const PositionalWords words = {
      .missing = "none",
      .empty = [](size_t number) { return "empty " + std::to_string(number); },
      .option_after =
          [](std::string_view arg, std::string_view first) {
            return std::string(arg) + " after " + std::string(first);
          },
  };
  struct Case {
    std::vector<std::string> args;  // after argument zero
    std::optional<std::string> refusal;
  } cases[] = {
      {{"-text", "a", "f", "g"}, std::nullopt},
      {{"-text", "a"}, "none"},
      {{"f", ""}, "empty 2"},
      {{"f", "-", "g"}, std::nullopt},  // "-" alone is a name (standard input, say)
      {{"-text", "a", "f", "-x"}, "-x after f"},
      {{"f", "-x", ""}, "-x after f"},  // the first breach, in order
      {{"f", "", "-x"}, "empty 2"},
      {{"--", "-f", "-x"}, std::nullopt},
      {{"f", "--", "-x"}, "-- after f"},  // "--" after the first counts only before it
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv_text = {"prog"};
    argv_text.insert(argv_text.end(), c.args.begin(), c.args.end());
    const Parsed run = ParseInto(argv_text, "");
    ASSERT_EQ(run.status, std::nullopt) << c.args.front();
    // front() labels a failure, so a case must hold at least one argument.
    EXPECT_EQ(RefusePositionals(c.args, run.positional, words), c.refusal) << c.args.front();
  }
}

}  // namespace
}  // namespace platform

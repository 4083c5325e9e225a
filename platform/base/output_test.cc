#include "platform/base/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace platform {
namespace {

// A fake write(2): each call follows the next step of a script (-errno fails with that number, a
// number >= 0 accepts at most that many bytes); past the script every call accepts everything.
// Each call's accepted bytes are kept apart, so that tests see how the output was cut.
struct FakeWrite {
  static inline std::vector<int> script;
  static inline size_t calls = 0;
  static inline std::vector<std::string> accepted;

  static OutputSyscalls Table(std::vector<int> steps) {
    script = std::move(steps);
    calls = 0;
    accepted.clear();
    return OutputSyscalls{Write};
  }
  static ssize_t Write(int, const void* buf, size_t count) {
    if (calls < script.size()) {
      int step = script[calls++];
      if (step < 0) {
        errno = -step;
        return -1;
      }
      count = std::min<size_t>(count, static_cast<size_t>(step));
    } else {
      ++calls;
    }
    accepted.emplace_back(static_cast<const char*>(buf), count);
    return static_cast<ssize_t>(count);
  }
  static std::string All() {
    std::string all;
    for (const std::string& piece : accepted) all += piece;
    return all;
  }
};

TEST(WriteAllTest, ContinuesPartialWritesAndRetriesInterruptedOnes) {
  const std::string line = "#1 offset=8 length=9\n";
  struct Case {
    std::string name;
    std::vector<int> script;
    std::string want;
    size_t want_calls;
  } cases[] = {
      {"one write", {}, line, 1},
      {"partial writes", {1, 3, 5}, line, 4},
      {"interrupted", {-EINTR, -EINTR, 4, -EINTR}, line, 5},
      {"no progress gives up", {2, 0}, line.substr(0, 2), 2},
      {"other failures give up", {3, -EIO}, line.substr(0, 3), 2},
      {"full disk gives up", {-ENOSPC}, "", 1},
      {"bad descriptor gives up", {-EBADF}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputSyscalls sys = FakeWrite::Table(c.script);
    WriteAll(kStdout, line, sys);
    EXPECT_EQ(FakeWrite::All(), c.want);
    EXPECT_EQ(FakeWrite::calls, c.want_calls);
  }
}

TEST(WriteOutTest, ReportsFailuresThatWriteAllIgnores) {
  OutputSyscalls full{[](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  }};
  EXPECT_EQ(WriteOut(kStdout, "x\n", full).Message(),
            "write standard output: no space left on device");
  OutputSyscalls stuck{[](int, const void*, size_t) -> ssize_t { return 0; }};
  EXPECT_EQ(WriteOut(kStderr, "x\n", stuck).Message(), "write standard error: no bytes written");
  EXPECT_EQ(WriteOut(7, "", full).Message(), "");
  EXPECT_EQ(StreamName(7), "descriptor 7");
}

TEST(WriteAllTest, WriteLinesHandsOverOneLineAtATime) {
  OutputSyscalls sys = FakeWrite::Table({});
  WriteLines(kStderr, "Usage of x:\n  -file string\n\nlast", sys);
  EXPECT_EQ(FakeWrite::accepted,
            (std::vector<std::string>{"Usage of x:\n", "  -file string\n", "\n", "last"}));
}

TEST(WriteAllTest, WriteLinesOutStopsAtTheFirstFailureAndReturnsIt) {
  OutputSyscalls sys = FakeWrite::Table({});
  EXPECT_FALSE(WriteLinesOut(kStdout, "a\nb", sys));
  EXPECT_EQ(FakeWrite::accepted, (std::vector<std::string>{"a\n", "b"}));
  sys = FakeWrite::Table({2, -ENOSPC});
  EXPECT_EQ(WriteLinesOut(kStdout, "a\nb\nc\n", sys).Message(),
            "write standard output: no space left on device");
  EXPECT_EQ(FakeWrite::accepted, (std::vector<std::string>{"a\n"}));
}

// The process must end by SIGPIPE whatever disposition it was started with: a reader such as
// head that has gone away must stop the run, not leave it writing into nothing.
TEST(WriteAllDeathTest, BrokenPipeEndsTheProcessBySigpipe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool ignore;
    bool block;
  } cases[] = {{"default", false, false}, {"ignored", true, false}, {"blocked", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::signal(SIGPIPE, c.ignore ? SIG_IGN : SIG_DFL);
          sigset_t set;
          sigemptyset(&set);
          if (c.block) sigaddset(&set, SIGPIPE);
          sigprocmask(SIG_SETMASK, &set, nullptr);
          OutputSyscalls sys = FakeWrite::Table({2, -EINTR, -EPIPE});
          WriteAll(kStdout, "never whole\n", sys);
          std::exit(0);
        },
        ::testing::KilledBySignal(SIGPIPE), "");
  }
}

}  // namespace
}  // namespace platform

/*
 * Checks the text of FormatProgress on its own, then what ProgressLine writes and when. The line
 * writes into a pipe and reads its time from a clock that the test moves by hand, so intervals and
 * rates come out exact without sleeping. Each expectation drains the pipe and so sees only the
 * output since the one before.
 */
#include "spq/cmd/spq-check/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace spq_check {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressTest, Format) {
  struct Case {
    int64_t done;
    int64_t total;
    std::chrono::nanoseconds elapsed;
    std::string want;
  } cases[] = {
      {0, 300'000'000, seconds(0), "f.log: 0 of 300 MB (0%)"},
      {150'000'000, 300'000'000, milliseconds(50), "f.log: 150 of 300 MB (50%), 3000 MB/s"},
      {299'999'999, 300'000'000, seconds(2), "f.log: 299 of 300 MB (99%), 149 MB/s"},
      {300'000'000, 300'000'000, seconds(3), "f.log: 300 of 300 MB (100%), 100 MB/s"},
      {int64_t{1} << 62, int64_t{1} << 62, seconds(1),
       "f.log: 4611686018427 of 4611686018427 MB (100%), 4611686018427 MB/s"},
      {5, 0, seconds(0), "f.log: 0 of 0 MB (100%)"},
  };
  // Figures are cut, not rounded: 299,999,999 bytes in 2 seconds give 299 MB, 99% and 149 MB/s. In
  // the case of 2^62 bytes, done * 100 would not fit in an int64_t.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatProgress("f.log", c.done, c.total, c.elapsed), c.want);
  }
}

// What the line writes, through a pipe.
class ProgressLineTest : public ::testing::Test {
 protected:
  // Without O_NONBLOCK the read in Written() would wait forever on an empty pipe, since the write
  // end stays open.
  void SetUp() override { ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string Written() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }
  std::chrono::steady_clock::time_point Now() const { return now_; }

  int fds_[2];
  std::chrono::steady_clock::time_point now_;
};

TEST_F(ProgressLineTest, WritesAtOnceThenAtIntervalsAndBlanksTheLineAtTheEnd) {
  {
    ProgressLine line(fds_[1], "f.log", 400'000'000, [this] { return Now(); });
    now_ += milliseconds(50);
    line.Advance(1'000'000);
    EXPECT_EQ(Written(), "\rf.log: 1 of 400 MB (0%)");
    now_ += milliseconds(100);
    // Only 100 ms after the first write, so nothing is written and the interval still counts from
    // that write; the next call, at exactly 200 ms, writes.
    line.Advance(100'000'000);
    EXPECT_EQ(Written(), "");
    now_ += milliseconds(100);
    line.Advance(200'000'000);
    // The rate counts from construction, not from the first write: 200 MB in 250 ms is 800 MB/s.
    EXPECT_EQ(Written(), "\rf.log: 200 of 400 MB (50%), 800 MB/s");
    now_ += seconds(20);
    line.Advance(300'000'000);
    // Shorter than the line before: padded to cover it.
    EXPECT_EQ(Written(), "\rf.log: 300 of 400 MB (75%), 14 MB/s ");
  }
  // 36 is the width of the longest line, the one at 200 MB; the last line had 35 characters and
  // one space of padding.
  EXPECT_EQ(Written(), "\r" + std::string(36, ' ') + "\r");
}

TEST_F(ProgressLineTest, NothingWrittenNothingBlanked) {
  {
    ProgressLine line(fds_[1], "f.log", 400'000'000, [this] { return Now(); });
  }
  EXPECT_EQ(Written(), "");
}

}  // namespace
}  // namespace spq_check

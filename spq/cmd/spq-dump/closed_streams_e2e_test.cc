// End-to-end tests: a command started with standard input, output or error closed opens
// /dev/null in its place, so that the queue file it opens never becomes descriptor 0, 1 or 2 and
// nothing meant for a stream is written into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "testing/dump_fixture.h"

namespace {

using spq_testing::DumpTest;
using spq_testing::Frame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// Opens the FIFO at `path` for writing, which returns once a reader has opened it. A reader that
// has not come within a few seconds is stood in for, so that the test fails instead of hanging;
// -1 then.
int OpenWriterWhenReaderCame(const std::string& path) {
  std::mutex mu;
  std::condition_variable opened_cv;
  bool opened = false;
  bool stood_in = false;
  std::thread stand_in([&] {
    std::unique_lock lock(mu);
    if (opened_cv.wait_for(lock, std::chrono::seconds(10), [&] { return opened; })) return;
    stood_in = true;
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    lock.unlock();
    // The writer's open has returned once this reader came; it can go again.
    if (reader >= 0) close(reader);
  });
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  {
    std::lock_guard lock(mu);
    opened = true;
  }
  opened_cv.notify_one();
  stand_in.join();
  if (stood_in) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// What descriptor `fd` of process `pid` names, as /proc shows it.
std::string DescriptorTarget(pid_t pid, int fd) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
  return ec ? "(" + ec.message() + ")" : target.string();
}

class ClosedStreamsTest : public DumpTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc here";
    DumpTest::SetUp();
    fifo_ = dir_ + "/x.d.m.1.log";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }

  // Runs `binary` on the queue file, a FIFO fed with `bytes`, with the streams that `o` closes
  // closed. While the command holds the queue file open, looks at its descriptors 0 to 2: each
  // closed one must be /dev/null, and none the queue file.
  RunResult RunOnFifo(const std::string& binary, RunOptions o, const std::string& bytes) {
    const bool closed[3] = {o.close_stdin, o.close_stdout, o.close_stderr};
    o.on_start = [&](pid_t pid) {
      const int fd = OpenWriterWhenReaderCame(fifo_);
      ASSERT_GE(fd, 0) << "the command did not open the queue file";
      // The queue file's open has returned in the command, and its first read waits for these
      // bytes: the descriptors are settled.
      for (int stream = 0; stream < 3; ++stream) {
        SCOPED_TRACE("descriptor " + std::to_string(stream));
        const std::string target = DescriptorTarget(pid, stream);
        EXPECT_NE(target, fifo_);
        if (closed[stream]) {
          EXPECT_EQ(target, "/dev/null");
        }
      }
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(fd);
    };
    return spq_testing::RunBinary(binary, o);
  }

  std::string fifo_;
};

struct Closed {
  std::string name;
  bool in, out, err;
};

const Closed kClosedSets[] = {
    {"nothing", false, false, false},   {"<&-", true, false, false},
    {">&-", false, true, false},        {"2>&-", false, false, true},
    {"<&- >&- 2>&-", true, true, true},
};

TEST_F(ClosedStreamsTest, SpqDumpOpensDevNullOnEachClosedStream) {
  const std::string bytes =
      spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10})) +
      Frame("one") + std::string("~\0\0", 3);  // then a prefix cut short, which ends quietly
  const std::string out = HeaderBlock(fifo_, "d", "m") +
                          "#1 offset=8 length=9\none\n"
                          "Total messages: 1\n";
  for (const Closed& c : kClosedSets) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.argv = {"spq-dump", "-file", fifo_, "-pos", dir_ + "/none.pos"};
    o.env = {{"TZ", "UTC"}};
    o.close_stdin = c.in;
    o.close_stdout = c.out;
    o.close_stderr = c.err;
    spq_testing::ExpectRun(RunOnFifo(spq_testing::DumpBinary(), o, bytes), 0, c.out ? "" : out,
                           c.err ? ""
                                 : "warning: failed to read pos file: open " + dir_ +
                                       "/none.pos: no such file or directory\n");
  }
}

TEST_F(ClosedStreamsTest, SpqCheckOpensDevNullOnEachClosedStream) {
  // A file cut short, so that the summary holds a finding, and status 1.
  const std::string bytes =
      spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10})) +
      Frame("one") + std::string("~\0", 2);
  RunOptions o;
  o.argv = {"spq-check", fifo_};
  o.env = {{"TZ", "UTC"}};
  const RunResult open_streams = RunOnFifo(spq_testing::CheckBinary(), o, bytes);
  ASSERT_EQ(open_streams.exit_code, 1);
  ASSERT_NE(open_streams.out.find("ok: false\n"), std::string::npos) << open_streams.out;
  for (const Closed& c : kClosedSets) {
    SCOPED_TRACE(c.name);
    o.close_stdin = c.in;
    o.close_stdout = c.out;
    o.close_stderr = c.err;
    spq_testing::ExpectRun(RunOnFifo(spq_testing::CheckBinary(), o, bytes), 1,
                           c.out ? "" : open_streams.out, c.err ? "" : open_streams.err);
  }
}

}  // namespace

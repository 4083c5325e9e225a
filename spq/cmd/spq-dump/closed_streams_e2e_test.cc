// End-to-end tests: a command started with standard input, output or error closed opens
// /dev/null in its place, so that the queue file it opens never becomes descriptor 0, 1 or 2 and
// nothing meant for a stream is written into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testing/dump_fixture.h"

namespace {

using spq_testing::DumpTest;
using spq_testing::Frame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// Opens the FIFO at `path` for writing before any command has it open, so that a command that
// opens it without waiting (and would read a FIFO with no writer as empty) finds the writer there.
// A reader of its own lets the open return at once; -1 on failure.
int OpenWriterAhead(const std::string& path) {
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return -1;
  const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  close(reader);
  return writer;
}

// What descriptor `fd` of process `pid` names, as /proc shows it.
std::string DescriptorTarget(pid_t pid, int fd) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
  return ec ? "(" + ec.message() + ")" : target.string();
}

// Tells when the FIFO at `path` is next opened: by the command, once the test's own writer is
// open, for nothing else opens it.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Whether an open came within a few seconds.
  bool WaitForOpen() const {
    pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
    return poll(&p, 1, 10'000) == 1;
  }

 private:
  int fd_;
};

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
    // The writer is there before the command starts: spq-check opens the queue file without
    // waiting, and one with no writer yet would read as empty.
    const int fd = OpenWriterAhead(fifo_);
    EXPECT_GE(fd, 0) << "the FIFO could not be opened for writing";
    const OpenWatch watch(fifo_);
    EXPECT_TRUE(watch.ok());
    o.on_start = [&](pid_t pid) {
      if (fd < 0) return;
      if (!watch.ok() || !watch.WaitForOpen()) {
        ADD_FAILURE() << "the command did not open the queue file";
        close(fd);
        return;
      }
      // The command is opening the queue file, after its streams, and its first read waits for
      // these bytes: the descriptors are settled.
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

// spq-check's report to a closed standard output is lost, which its status (3) and standard
// error say, as for a full disk.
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
    const std::string lost =
        "failed to write the report: write standard output: bad file descriptor\n";
    spq_testing::ExpectRun(RunOnFifo(spq_testing::CheckBinary(), o, bytes), c.out ? 3 : 1,
                           c.out ? "" : open_streams.out,
                           c.err ? "" : (c.out ? lost : open_streams.err));
  }
}

}  // namespace

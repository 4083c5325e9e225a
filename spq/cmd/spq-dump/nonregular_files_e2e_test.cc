// End-to-end tests: FIFOs, devices and directories where files are expected. Nothing waits that
// the user did not ask to read, and what the user asked to read is read as the system gives it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/dump_fixture.h"

namespace {

using spq_testing::DumpTest;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

class SpecialFilesTest : public DumpTest {
 protected:
  RunResult DumpWithTz(const std::string& file, const std::string& tz) {
    RunOptions o;
    o.argv = {"spq-dump", "-file", file};
    o.env = {{"TZ", tz}};
    o.timeout = std::chrono::seconds(5);
    return spq_testing::RunBinary(spq_testing::DumpBinary(), o);
  }
};

TEST_F(SpecialFilesTest, ZoneLookupPassesOverFifosDevicesAndDirectories) {
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ + "/zones");
  std::string path = Queue("t.d.m.y.log", "");
  for (std::string tz : {fifo, ":" + fifo, "../../../.." + fifo, std::string("/dev/zero"),
                         std::string("/dev/null"), dir_ + "/zones"}) {
    SCOPED_TRACE("TZ=" + tz);
    RunResult r = DumpWithTz(path, tz);
    EXPECT_FALSE(r.timed_out);
    ExpectRun(r, 0, HeaderBlock(path, "d", "m") + "Total messages: 0\n", "");
  }
}

// Feeds `bytes` to the FIFO at `path` once a reader has opened it, giving up after a few seconds
// so that a reader that never comes cannot hang the test.
void FeedFifo(const std::string& path, const std::string& bytes) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int fd = -1;
  while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(fd, 0) << "no reader opened the FIFO";
  ASSERT_EQ(fcntl(fd, F_SETFL, 0), 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST_F(SpecialFilesTest, AQueueFileThatIsAFifoIsListed) {
  std::string path = dir_ + "/x.d.m.y.log";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string bytes =
      spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10})) +
      Frame("one") + Frame("two");
  std::thread writer(FeedFifo, path, bytes);
  RunResult r = Dump({"-file", path});
  writer.join();
  ExpectRun(r, 0,
            HeaderBlock(path, "d", "m") +
                "#1 offset=8 length=9\none\n#2 offset=17 length=9\ntwo\nTotal messages: 2\n",
            "");
}

}  // namespace

#include "spq/cmd/spq-dump/listing.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/base/os_file.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq_dump {
namespace {

using spq_testing::Faults;
using spq_testing::Frame;

// An unnamed temporary file standing in for one of the listing's streams.
class CapturedStream {
 public:
  CapturedStream() {
    std::string path = ::testing::TempDir() + "spq_listing_test_XXXXXX";
    fd_ = mkstemp(path.data());
    EXPECT_GE(fd_, 0);
    unlink(path.c_str());
  }
  ~CapturedStream() { close(fd_); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  int fd() const { return fd_; }
  std::string Contents() const {
    std::string text(static_cast<size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    return text;
  }

 private:
  int fd_ = -1;
};

TEST(ListMessagesTest, EndsAtTheLimitTheEndOrAFailure) {
  const std::string three = Frame("one") + Frame("{\"b\":1,\"a\":[]}") + Frame("three");
  const std::string first = "#1 offset=0 length=9\none\n";
  const std::string second = "#2 offset=9 length=20\n{\n  \"a\": [],\n  \"b\": 1\n}\n";
  const std::string all = first + second + "#3 offset=29 length=11\nthree\n";
  struct Case {
    std::string name;
    Faults faults;
    int64_t limit;
    int64_t want_listed;
    std::string want_out;
    std::string want_err;
  } cases[] = {
      {"all", {}, 0, 3, all, ""},
      {"limit", {}, 2, 2, first + second, ""},
      {"read error",
       {.fail_read_at = 12},
       0,
       1,
       first,
       "read error at offset 9: read /q/x.d.m.y.log: input/output error\n"},
      // The position is asked for once, where the listing starts: the frame reader knows every
      // offset after it...
      {"position asked once", {.fail_seek_at = 9}, 0, 3, all, ""},
      // ...and -1 is named when it cannot be had, since the listing knows no offset yet.
      {"position unknown at once",
       {.fail_seek_at = 0},
       0,
       0,
       "",
       "read error at offset -1: seek /q/x.d.m.y.log: input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spq_testing::MemoryFileSystem fs;
    fs.AddFile("/q/x.d.m.y.log", three, c.faults);
    auto file = fs.Open("/q/x.d.m.y.log");
    ASSERT_FALSE(file.err());
    Options options;
    options.limit = c.limit;
    CapturedStream out;
    CapturedStream err;
    EXPECT_EQ(ListMessages(*file.value(), options, {out.fd(), err.fd()}), c.want_listed);
    EXPECT_EQ(out.Contents(), c.want_out);
    EXPECT_EQ(err.Contents(), c.want_err);
  }
}

// read(2) on a real file that is interrupted on every other call, gives at most three bytes at a
// time, and fails with EIO from byte fail_at on.
struct FlakyRead {
  static inline off_t fail_at = 0;
  static inline int calls = 0;
  static ssize_t Read(int fd, void* buf, size_t count) {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos >= fail_at) {
      errno = EIO;
      return -1;
    }
    return read(fd, buf, std::min<size_t>({count, 3, static_cast<size_t>(fail_at - pos)}));
  }
};

TEST(ListMessagesTest, ReadErrorOfTheOsFileInTheMiddleOfAFrame) {
  std::string path = ::testing::TempDir() + "spq_listing_test_x.d.m.y.log";
  ASSERT_TRUE(
      spq_testing::WriteFile(path, Frame("one") + Frame("{\"b\":1,\"a\":[]}") + Frame("x")));
  FlakyRead::fail_at = 20;  // inside the second payload
  platform::Syscalls sys = platform::RealSyscalls();
  sys.read = FlakyRead::Read;
  platform::OsFileSystem fs(sys, 8);
  auto file = fs.Open(path);
  ASSERT_FALSE(file.err());
  CapturedStream out;
  CapturedStream err;
  EXPECT_EQ(ListMessages(*file.value(), Options{}, {out.fd(), err.fd()}), 1);
  EXPECT_EQ(out.Contents(), "#1 offset=0 length=9\none\n");
  EXPECT_EQ(err.Contents(), "read error at offset 9: read " + path + ": input/output error\n");
  unlink(path.c_str());
}

}  // namespace
}  // namespace spq_dump

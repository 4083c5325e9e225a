/*
 * Checks when BufferedOutput writes and with which bytes, through a fake system call that records
 * each successful call separately. The record is static, shared by the tests, so each test resets
 * it through Table before writing.
 */
#include "platform/base/buffered_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// A fake write(2) that keeps each call's bytes apart and fails with `fail_errno` from call
// `fail_at` (counted from 0) on.
struct FakeWrite {
  static inline std::vector<std::string> writes;
  static inline size_t fail_at = SIZE_MAX;
  static inline int fail_errno = 0;
  static ssize_t Write(int, const void* buf, size_t count) {
    // Failed calls are not recorded, so once the count reaches fail_at it stays there and later
    // calls fail too.
    if (writes.size() >= fail_at) {
      errno = fail_errno;
      return -1;
    }
    writes.emplace_back(static_cast<const char*>(buf), count);
    return static_cast<ssize_t>(count);
  }
  static OutputSyscalls Table(size_t fail_from = SIZE_MAX, int err = 0) {
    writes.clear();
    fail_at = fail_from;
    fail_errno = err;
    return OutputSyscalls{Write};
  }
};

void Put(BufferedOutput& out, std::string_view bytes) {
  char* at = out.Reserve(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  out.Commit(at + bytes.size());
  out.FlushIfFull();
}

TEST(BufferedOutputTest, GathersSmallPiecesAndWritesLargeOnesOnTheirOwn) {
  // BufferedOutput keeps a reference to this table, so it must outlive out.
  const OutputSyscalls sys = FakeWrite::Table();
  BufferedOutput out(kStdout, 8, sys);
  out.Append("abc");
  Put(out, "def");
  EXPECT_TRUE(FakeWrite::writes.empty());
  out.Append("gh");  // reaches the capacity
  Put(out, "ij");
  out.Append("0123456789");
  // These 31 bytes exceed the 10 allocated (8 + 8 / 4), so Reserve grows the buffer and
  // FlushIfFull writes them at once.
  Put(out, "a record larger than the buffer");
  out.Append("k");
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(FakeWrite::writes, (std::vector<std::string>{"abcdefgh", "ij", "0123456789",
                                                         "a record larger than the buffer", "k"}));
}

TEST(BufferedOutputTest, KeepsTheFirstFailureAndWritesNothingAfterIt) {
  const OutputSyscalls sys = FakeWrite::Table(1, ENOSPC);
  BufferedOutput out(kStdout, 4, sys);
  out.Append("1234");
  // This is call 1, the first to fail; the later 9 is buffered, but Flush then skips its write.
  out.Append("5678");
  out.Append("9");
  const Error err = out.Flush();
  EXPECT_EQ(err.Message(), "write standard output: no space left on device");
  EXPECT_EQ(out.error(), err);
  EXPECT_EQ(FakeWrite::writes, (std::vector<std::string>{"1234"}));
}

}  // namespace
}  // namespace platform

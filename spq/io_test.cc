/*
 * Checks how frames are read from in-memory files that can return short reads or fail at a chosen
 * position. The prefix parser is tested alone first, then ReadFqueueData through a fixture that
 * keeps one open file and one prefix buffer, so that successive reads walk along the file.
 * ReadFqueueFrame is then held to the same counts, errors and payloads by running both readers in
 * step over equal files. A last test follows PayloadBuffer alone through a series of sizes to see
 * when its storage is kept.
 */
#include "spq/io.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq {
namespace {

using spq_testing::Faults;
using spq_testing::Frame;
using spq_testing::RawFrame;

class ReadFqueueDataTest : public ::testing::Test {
 protected:
  // Replaces the open file, so the next Read starts at the first byte of the new content. A test
  // calls this before its first Read, as file_ is null until then.
  platform::File& Source(std::string content, Faults faults = {}) {
    fs_.AddFile("/f", std::move(content), faults);
    file_ = std::move(fs_.Open("/f").value());
    return *file_;
  }

  // Reads from where the previous call left the file; the position is not rewound between calls.
  ReadFqueueDataResult Read(std::string data = "") {
    return ReadFqueueData(*file_, prefix_, std::move(data));
  }

  // Declared before file_, so that it is destroyed after the file opened from it.
  spq_testing::MemoryFileSystem fs_;
  std::unique_ptr<platform::File> file_;
  std::array<char, FqueuePrefixSize> prefix_{};
};

// The markers are judged before the limit: a length of 0xffffffff with a bad end marker gives
// "unexpected EOF" and size 0, while 10485761 between good markers is reported with its size.
TEST(ParseFqueuePrefixTest, MarkersAndLimit) {
  struct Case {
    std::string prefix;
    uint32_t size;
    std::string err;  // empty: accepted
  } cases[] = {
      {RawFrame('~', 0, '~', ""), 0, ""},
      {RawFrame('~', 10485760, '~', ""), 10485760, ""},
      {RawFrame('~', 10485761, '~', ""), 10485761,
       "size 10485761 exceeds the limit 10485760: invalid message size"},
      {RawFrame('x', 3, '~', ""), 0, "unexpected EOF"},
      {RawFrame('~', 0xffffffff, '\0', ""), 0, "unexpected EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    FqueuePrefix got = ParseFqueuePrefix(std::span<const char, 6>(c.prefix.data(), 6));
    EXPECT_EQ(got.size, c.size);
    EXPECT_EQ(got.err.Message(), c.err);
  }
  // The temporary string lives until the end of the full expression, so the span into it stays
  // valid during the call.
  EXPECT_TRUE(
      ParseFqueuePrefix(std::span<const char, 6>(RawFrame('~', 10485761, '~', "").data(), 6))
          .err.Is(errInvalidMessageSize));
}

// The count is what the call consumed: "hello" takes 6 + 5 = 11, and any refused prefix takes 6. A
// read error inside the prefix gives 0 even when some of its bytes had arrived, but one at
// position 8 gives 8, the prefix and two payload bytes.
TEST_F(ReadFqueueDataTest, Frames) {
  const std::string too_large = "size 10485761 exceeds the limit 10485760: invalid message size";
  struct Case {
    const char* name;
    std::string content;
    Faults faults;
    std::string want_data;
    int64_t want_n;
    std::string want_err;  // empty: success
  } cases[] = {
      {"payload", Frame("hello") + Frame("next"), {}, "hello", 11, ""},
      {"empty payload", Frame(""), {}, "", 6, ""},
      {"one byte reads", Frame("hello"), {.max_read = 1}, "hello", 11, ""},
      {"bad start marker", RawFrame('x', 3, '~', "abc"), {}, "", 6, "unexpected EOF"},
      {"bad end marker", RawFrame('~', 3, '!', "abc"), {}, "", 6, "unexpected EOF"},
      {"bad marker before size", RawFrame('~', 0xffffffff, '\0', ""), {}, "", 6, "unexpected EOF"},
      {"too large", RawFrame('~', 10485761, '~', "abc"), {}, "", 6, too_large},
      {"largest length field",
       RawFrame('~', 0xffffffff, '~', ""),
       {},
       "",
       6,
       "size 4294967295 exceeds the limit 10485760: invalid message size"},
      {"error before prefix",
       Frame("abc"),
       {.fail_read_at = 0},
       "",
       0,
       "read /f: input/output error"},
      {"error inside prefix",
       Frame("abc"),
       {.fail_read_at = 3},
       "",
       0,
       "read /f: input/output error"},
      {"error inside payload",
       Frame("abcdef"),
       {.max_read = 1, .fail_read_at = 8},
       "",
       8,
       "read /f: input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source(c.content, c.faults);
    ReadFqueueDataResult got = Read();
    EXPECT_EQ(got.err.Message(), c.want_err);
    EXPECT_EQ(got.data, c.want_data);
    EXPECT_EQ(got.n, c.want_n);
  }
}

TEST_F(ReadFqueueDataTest, TooLargeKeepsItsCause) {
  Source(RawFrame('~', 10485761, '~', ""));
  EXPECT_TRUE(Read().err.Is(errInvalidMessageSize));
  EXPECT_EQ(errInvalidMessageSize.message(), "invalid message size");
}

TEST_F(ReadFqueueDataTest, LengthLimitIsTenMebibytes) {
  const std::string payload(10485760, 'x');
  Source(Frame(payload));
  ReadFqueueDataResult got = Read();
  EXPECT_FALSE(got.err);
  // 10485760 payload bytes plus the 6 of the prefix: the limit itself is still accepted.
  EXPECT_EQ(got.n, 10485766);
  EXPECT_EQ(got.data, payload);
}

TEST_F(ReadFqueueDataTest, EveryTruncationReportsItsCount) {
  const std::string frame = Frame("payload");
  for (size_t cut = 0; cut < frame.size(); ++cut) {
    SCOPED_TRACE(cut);
    Source(frame.substr(0, cut));
    ReadFqueueDataResult got = Read();
    const bool prefix_done = cut >= FqueuePrefixSize;
    // A cut at 0 or 6 leaves nothing for the prefix read or the payload read, which gives errEOF;
    // other cuts stop a read midway and give errUnexpectedEOF. Cutting the 13-byte frame at 9
    // gives n = 9, but cutting it at 4 gives 0, since a partial prefix is not counted.
    const bool nothing = cut == 0 || cut == FqueuePrefixSize;
    EXPECT_EQ(got.err, nothing ? platform::errEOF : platform::errUnexpectedEOF);
    EXPECT_EQ(got.n, prefix_done ? static_cast<int64_t>(cut) : 0);
    EXPECT_EQ(got.data, "");
  }
}

TEST_F(ReadFqueueDataTest, AppendsToDataAndReusesThePrefix) {
  Source(Frame("de") + Frame("") + Frame("fgh"));
  ReadFqueueDataResult got = Read("abc");
  EXPECT_EQ(got.data, "abcde");
  EXPECT_EQ(got.n, 8);
  // Handing the result back in carries the earlier payload along, and the empty frame adds nothing
  // to it.
  got = Read(std::move(got.data));
  EXPECT_EQ(got.data, "abcde");
  EXPECT_EQ(got.n, 6);
  got = Read();
  EXPECT_EQ(got.data, "fgh");
  // The file is used up, so the read fails, and the text passed in is lost rather than returned.
  got = Read("kept only on success");
  EXPECT_EQ(got.err, platform::errEOF);
  EXPECT_EQ(got.data, "");
  EXPECT_EQ(got.n, 0);
}

TEST_F(ReadFqueueDataTest, WrongPrefixSizeReadsNothing) {
  Source(Frame("abc"));
  for (size_t size : {size_t{0}, FqueuePrefixSize - 1, FqueuePrefixSize + 1}) {
    SCOPED_TRACE(size);
    std::array<char, FqueuePrefixSize + 1> buf{};
    ReadFqueueDataResult got = ReadFqueueData(*file_, std::span<char>(buf.data(), size), "");
    EXPECT_EQ(got.err.Message(), "invalid prefix buffer size " + std::to_string(size));
    EXPECT_EQ(got.n, 0);
  }
  // The refused calls left the file at its start, so the first frame can still be read.
  EXPECT_EQ(Read().data, "abc");
}

// ReadFqueueFrame reads every file, whole or cut short anywhere, damaged or failing, as
// ReadFqueueData does, into one buffer reused from frame to frame.
TEST(ReadFqueueFrameTest, ReadsAsReadFqueueData) {
  // The 70000-byte payload needs 70001 bytes of storage, more than the smallest buffer of 65536,
  // so it takes the mapped pages instead of the heap.
  const std::string file = Frame("hello") + Frame("") + Frame(std::string(70000, 'y')) +
                           Frame("abc") + RawFrame('~', 10485761, '~', "abc");
  struct Source {
    const char* name;
    std::string content;
    Faults faults;
  };
  std::vector<Source> sources = {
      {"bad marker", Frame("ab") + RawFrame('~', 3, '!', "abc"), {}},
      {"error inside payload", Frame("abcdef"), {.max_read = 1, .fail_read_at = 8}},
  };
  for (size_t cut = 0; cut <= file.size(); cut += cut < 100 || file.size() - cut < 100 ? 1 : 997) {
    sources.push_back({"cut", file.substr(0, cut), {}});
  }
  for (const Source& source : sources) {
    SCOPED_TRACE(testing::Message() << source.name << " " << source.content.size());
    // Each reader gets its own file with the same faults, so that neither moves the other's
    // position.
    spq_testing::MemoryFileSystem fs_a;
    spq_testing::MemoryFileSystem fs_b;
    fs_a.AddFile("/f", source.content, source.faults);
    fs_b.AddFile("/f", source.content, source.faults);
    std::unique_ptr<platform::File> a = std::move(fs_a.Open("/f").value());
    std::unique_ptr<platform::File> b = std::move(fs_b.Open("/f").value());
    std::array<char, FqueuePrefixSize> prefix{};
    PayloadBuffer payload;
    for (;;) {
      // Both readers can share the prefix buffer, since it is scratch space that carries nothing
      // from call to call.
      ReadFqueueDataResult want = ReadFqueueData(*a, prefix, "");
      ReadFqueueFrameResult got = ReadFqueueFrame(*b, prefix, payload);
      ASSERT_EQ(got.n, want.n);
      ASSERT_EQ(got.err.Message(), want.err.Message());
      ASSERT_EQ(payload.view(), want.data);
      // Leaves before the capacity check: after a failure the buffer may never have had storage,
      // and 0 is not greater than 0.
      if (want.err) break;
      ASSERT_GT(payload.capacity(), payload.size());
    }
  }
}

// A large buffer serves the next payload that needs about as much, and is let go before a small
// one; small payloads share the smallest buffer.
TEST(ReadFqueueFrameTest, BufferKeptForPayloadsOfItsSize) {
  PayloadBuffer payload;
  ASSERT_TRUE(payload.Resize(100));
  const char* small = payload.data();
  // Needs 3001 bytes, which the 65536-byte buffer from the first call already holds, so the
  // address must not change.
  ASSERT_TRUE(payload.Resize(3000));
  EXPECT_EQ(payload.data(), small);
  ASSERT_TRUE(payload.Resize(4 << 20));
  const size_t large = payload.capacity();
  // 7 << 19 is 3670016. The buffer made for 4 << 20 has a capacity of 4194305, three quarters of
  // which is 3145728 by the integer division used, so a need of 3670017 keeps it.
  ASSERT_TRUE(payload.Resize(7 << 19));
  EXPECT_EQ(payload.capacity(), large);
  // A need of 101 is far below that threshold, so the large buffer is released and one of the
  // smallest size takes its place.
  ASSERT_TRUE(payload.Resize(100));
  EXPECT_LT(payload.capacity(), large);
}

}  // namespace
}  // namespace spq

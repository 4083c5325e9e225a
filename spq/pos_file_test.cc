/*
 * Runs readPosFile on an in-memory file system and checks both numbers, the error text and that no
 * handle stays open. The first test varies the length of the content, given as a regular file or
 * through a pipe. The second makes the open, the stat and the reads fail in turn, and checks that
 * the cause survives in the wrapped error.
 */
#include "spq/pos_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_fs.h"

namespace spq {
namespace {

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

TEST(ReadPosFileTest, Table) {
  // Eight bytes of offset ending in 23, then four of count ending in 1. Cutting it at 8 leaves a
  // whole offset and no count.
  const std::string twelve = Bytes({0, 0, 0, 0, 0, 0, 0, 23, 0, 0, 0, 1});
  struct Case {
    std::string name;
    std::string content;
    // The "high bits" row pins the signedness: ff..fe must read as offset -2, while four ff bytes
    // must read as count 4294967295.
    int64_t want_offset;
    uint32_t want_count;
    // A field that finds no bytes at all fails with "EOF", one cut partway with "unexpected EOF":
    // 8 bytes end right before the count, 11 bytes end inside it.
    std::string want_err;
    bool pipe = false;  // read through a pipe, whose size says nothing
  } cases[] = {
      {"twelve", twelve, 23, 1, ""},
      {"longer", twelve + "trailing bytes", 23, 1, ""},
      {"empty", "", 0, 0, ""},
      {"high bits", Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xff}),
       -2, 4294967295u, ""},
      {"one byte", "x", 0, 0, "failed to read current offset: unexpected EOF"},
      {"five bytes", "12345", 0, 0, "failed to read current offset: unexpected EOF"},
      {"eight bytes", twelve.substr(0, 8), 0, 0, "failed to read processed events count: EOF"},
      {"eleven bytes", twelve.substr(0, 11), 0, 0,
       "failed to read processed events count: unexpected EOF"},
      {"pipe", twelve, 23, 1, "", true},
      {"pipe, longer", twelve + "more", 23, 1, "", true},
      {"empty pipe", "", 0, 0, "failed to read current offset: EOF", true},
      {"pipe of five bytes", "12345", 0, 0, "failed to read current offset: unexpected EOF", true},
      {"pipe of eight bytes", twelve.substr(0, 8), 0, 0,
       "failed to read processed events count: EOF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spq_testing::MemoryFileSystem fs;
    if (c.pipe) {
      // The limit of 5 is below the eight bytes of the offset, so one read of that size cannot
      // fill the field.
      fs.AddPipe("q.pos", c.content, {.max_read = 5});
    } else {
      fs.AddFile("q.pos", c.content);
    }
    PosFile got = readPosFile(fs, "q.pos");
    EXPECT_EQ(got.offset, c.want_offset);
    EXPECT_EQ(got.processed_events, c.want_count);
    EXPECT_EQ(got.err.Message(), c.want_err);
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

TEST(ReadPosFileTest, FailuresKeepTheirCausesAndCloseTheFile) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile("/p/stat.pos", "x", {.stat_errno = 5});
  // Position 9 lies in the count (bytes 8 to 11), so the offset has already been read when the
  // failure comes; it must still be returned as 0.
  fs.AddFile("/p/eio.pos", "0123456789ab", {.fail_read_at = 9});
  fs.AddDirectory("/p/dir");

  PosFile missing = readPosFile(fs, "/p/none.pos");
  EXPECT_EQ(missing.err.Message(), "open /p/none.pos: no such file or directory");

  PosFile stat = readPosFile(fs, "/p/stat.pos");
  EXPECT_EQ(stat.err.Message(), "failed to stat pos file: stat /p/stat.pos: input/output error");

  PosFile eio = readPosFile(fs, "/p/eio.pos");
  EXPECT_EQ(eio.err.Message(),
            "failed to read processed events count: read /p/eio.pos: input/output error");
  EXPECT_EQ(eio.offset, 0);

  PosFile dir = readPosFile(fs, "/p/dir");
  EXPECT_EQ(dir.err.Message(), "failed to read current offset: read /p/dir: is a directory");

  PosFile eight = [&] {
    fs.AddFile("/p/eight.pos", std::string(8, '\0'));
    return readPosFile(fs, "/p/eight.pos");
  }();
  // The end-of-data cause must stay recognisable by code through the wrapping, not just in the
  // text.
  EXPECT_TRUE(eight.err.Is(platform::errEOF));
  EXPECT_EQ(fs.open_handles(), 0);
}

}  // namespace
}  // namespace spq

// End-to-end tests of -pos: where the listing starts, and what an unusable position file does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "testing/dump_fixture.h"

namespace {

using spq_testing::DumpTest;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::PosBytes;
using spq_testing::RunOptions;

// Gives each test a queue file of three frames, so that the output shows where the listing began.
class PosTest : public DumpTest {
 protected:
  void SetUp() override {
    DumpTest::SetUp();
    // Frames at 8 ("one"), 17 ("two") and 26 ("six").
    queue_ = Queue("x.d.m.y.log", Frame("one") + Frame("two") + Frame("six"));
  }

  // Writes `bytes` as a position file in the test directory and returns its full path. The check
  // is EXPECT_TRUE because the ASSERT macros return without a value and so cannot be used in a
  // function that returns a string.
  std::string Pos(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    EXPECT_TRUE(spq_testing::WriteFile(path, bytes));
    return path;
  }

  std::string queue_;
};

// A usable position file gives a line on standard output and a listing from its offset; an
// unusable one gives a warning and the full listing. All cases end with status 0. An empty file is
// usable and means offset 0, which is before the first frame at 8, so nothing is listed, whereas a
// missing file leaves the start at 8 and lists all three.
TEST_F(PosTest, ListingStartsAtTheRecordedOffset) {
  const std::string all =
      "#1 offset=8 length=9\none\n#2 offset=17 length=9\ntwo\n#3 offset=26 length=9\nsix\n"
      "Total messages: 3\n";
  // Numbering starts again at 1 with the first message listed, so the frame at 17 is #1 here and
  // #2 in the full listing.
  const std::string from_second =
      "#1 offset=17 length=9\ntwo\n#2 offset=26 length=9\nsix\nTotal messages: 2\n";
  // A directory can be opened but not read, so its case fails at the first read and not at the
  // open.
  std::filesystem::create_directory(dir_ + "/dir.pos");
  // The count 4000000000 is above the signed 32-bit maximum, so it prints correctly only as an
  // unsigned value. The short files stop at different points: five bytes end inside the offset,
  // eight end just before the count and eleven end inside it. With eight bytes the offset 17 is
  // complete, yet it is not used, and the listing still starts at 8.
  struct Case {
    std::string name;
    std::string pos;  // path given to -pos
    std::string out;
    std::string err;
  } cases[] = {
      {"twelve bytes", Pos("a.pos", PosBytes(17, 1)),
       "Using pos file " + dir_ + "/a.pos: offset=17, processed_events=1\n" + from_second, ""},
      {"longer", Pos("b.pos", PosBytes(17, 4000000000u) + "ignored"),
       "Using pos file " + dir_ + "/b.pos: offset=17, processed_events=4000000000\n" + from_second,
       ""},
      {"empty", Pos("c.pos", ""),
       "Using pos file " + dir_ + "/c.pos: offset=0, processed_events=0\nTotal messages: 0\n", ""},
      {"past the end", Pos("d.pos", PosBytes(1000, 3)),
       "Using pos file " + dir_ + "/d.pos: offset=1000, processed_events=3\nTotal messages: 0\n",
       ""},
      {"inside a frame", Pos("e.pos", PosBytes(20, 1)),
       "Using pos file " + dir_ + "/e.pos: offset=20, processed_events=1\nTotal messages: 0\n", ""},
      {"missing", dir_ + "/none.pos", all,
       "warning: failed to read pos file: open " + dir_ + "/none.pos: no such file or directory\n"},
      {"five bytes", Pos("f.pos", "12345"), all,
       "warning: failed to read pos file: failed to read current offset: unexpected EOF\n"},
      {"eight bytes", Pos("g.pos", PosBytes(17, 1).substr(0, 8)), all,
       "warning: failed to read pos file: failed to read processed events count: EOF\n"},
      {"eleven bytes", Pos("h.pos", PosBytes(17, 1).substr(0, 11)), all,
       "warning: failed to read pos file: failed to read processed events count: unexpected EOF\n"},
      {"directory", dir_ + "/dir.pos", all,
       "warning: failed to read pos file: failed to read current offset: read " + dir_ +
           "/dir.pos: is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRun(Dump({"-header=false", "-file", queue_, "-pos", c.pos}), 0, c.out, c.err);
  }
}

// For a pipe or a device, having no bytes is a failed read with a warning and the full listing,
// unlike an empty regular file, which means offset 0.
TEST_F(PosTest, PipesAndDevicesAreReadWhateverSizeTheyReport) {
  const std::string all =
      "#1 offset=8 length=9\none\n#2 offset=17 length=9\ntwo\n#3 offset=26 length=9\nsix\n"
      "Total messages: 3\n";
  struct Case {
    std::string name;
    std::string pos;
    // What the command gets on standard input, which /dev/stdin then names as the position file.
    // The short pipe's nine bytes are a whole offset and one byte of the count.
    std::string stdin_data;
    std::string out;
    std::string err;
  } cases[] = {
      {"pipe", "/dev/stdin", PosBytes(26, 2),
       "Using pos file /dev/stdin: offset=26, processed_events=2\n"
       "#1 offset=26 length=9\nsix\nTotal messages: 1\n",
       ""},
      {"empty pipe", "/dev/stdin", "", all,
       "warning: failed to read pos file: failed to read current offset: EOF\n"},
      {"short pipe", "/dev/stdin", PosBytes(26, 2).substr(0, 9), all,
       "warning: failed to read pos file: failed to read processed events count: unexpected "
       "EOF\n"},
      {"device", "/dev/null", "", all,
       "warning: failed to read pos file: failed to read current offset: EOF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run is set up by hand so that it can be given standard input; argv must then include the
    // program name.
    RunOptions o;
    o.argv = {"spq-dump", "-header=false", "-file", queue_, "-pos", c.pos};
    o.env = {{"TZ", "UTC"}};
    o.stdin_data = c.stdin_data;
    ExpectRun(spq_testing::RunBinary(spq_testing::DumpBinary(), o), 0, c.out, c.err);
  }
}

// The command runs in dir_, where "./rel.pos" is found, and the output must keep the "./" instead
// of a resolved path.
TEST_F(PosTest, RelativePathIsShownAsTyped) {
  Pos("rel.pos", PosBytes(26, 2));
  ExpectRun(Dump({"-header=false", "-file", queue_, "-pos", "./rel.pos"}, {{"TZ", "UTC"}}, dir_), 0,
            "Using pos file ./rel.pos: offset=26, processed_events=2\n"
            "#1 offset=26 length=9\nsix\nTotal messages: 1\n",
            "");
}

// The header block is written before the move is tried, so it is on standard output even though
// the run ends with status 1. No "Using pos file" line and no total follow.
TEST_F(PosTest, NegativeOffsetIsFatalAfterTheHeaderBlock) {
  std::string pos = Pos("neg.pos", PosBytes(-5, 0));
  ExpectRun(Dump({"-file", queue_, "-pos", pos}), 1, HeaderBlock(queue_, "d", "m"),
            "failed to seek to offset -5: seek " + queue_ + ": invalid argument\n");
}

TEST_F(PosTest, NeverWritesThePositionFileOrItsDirectory) {
  std::string pos_dir = dir_ + "/ro";
  std::filesystem::create_directory(pos_dir);
  std::string pos = pos_dir + "/q.pos";
  ASSERT_TRUE(spq_testing::WriteFile(pos, PosBytes(17, 1)));
  ASSERT_EQ(chmod(pos.c_str(), 0444), 0);
  // The directory becomes read-only only after the file is in it, since creating a file needs
  // write permission there.
  ASSERT_EQ(chmod(pos_dir.c_str(), 0555), 0);
  struct stat before {};
  ASSERT_EQ(stat(pos.c_str(), &before), 0);

  // One message from offset 17 is a complete, successful run, so the checks below compare the
  // state after real use of the file.
  ExpectRun(Dump({"-header=false", "-file", queue_, "-pos", pos, "-limit", "1"}), 0,
            "Using pos file " + pos +
                ": offset=17, processed_events=1\n"
                "#1 offset=17 length=9\ntwo\nTotal messages: 1\n",
            "");

  struct stat after {};
  ASSERT_EQ(stat(pos.c_str(), &after), 0);
  // Eight bytes of offset and four of count, as written above.
  EXPECT_EQ(after.st_size, 12);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // The nanoseconds are compared as well, since a rewrite within the same second would leave
  // tv_sec unchanged.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // Only q.pos may be in the directory, so a temporary or lock file left beside it would fail the
  // test.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pos_dir),
                          std::filesystem::directory_iterator()),
            1);
  // Write permission is given back so that the directory's contents can be removed after the test.
  chmod(pos_dir.c_str(), 0755);
}

}  // namespace

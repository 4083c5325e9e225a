// End-to-end tests of damage as spq-check and spq-cat both see it: the built binaries on the same
// files, where a check's resume point is a start for spq-cat and the same damage reads the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/str_cat.h"
#include "testing/dump_fixture.h"

namespace {

using platform::StrCat;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::PosBytes;
using spq_testing::RawFrame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// Frames start at 8: the default header of Queue() is 4 bytes long, after its length.
constexpr int64_t kFirstFrame = 8;

class DamageTest : public spq_testing::DumpTest {
 protected:
  RunResult Cat(std::vector<std::string> args) {
    RunOptions o;
    o.argv = {"spq-cat", "-format=raw"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = {{"TZ", "UTC"}};
    return spq_testing::RunBinary(spq_testing::CatBinary(), o);
  }

  // The value of spq-check's text line `key: ` for `path`.
  std::string CheckLine(const std::string& path, const std::string& key,
                        std::vector<std::string> args = {}) {
    args.push_back(path);
    const RunResult r = Check(args);
    const size_t at = r.out.find("\n" + key + ": ");
    if (at == std::string::npos) return "(no " + key + " line in: " + r.out + ")";
    const size_t from = at + key.size() + 3;
    return r.out.substr(from, r.out.find('\n', from) - from);
  }
};

// After a hole, spq-check names the offset where the frames resume; spq-cat starts there with
// -offset and -from-pos, spq-check's -pos places it on a boundary, and an offset in the hole is
// between the damaged frame and that point.
TEST_F(DamageTest, TheResumePointACheckReportsIsAStartForSpqCat) {
  const std::string before = Frame("a") + Frame("b");
  const std::string hole = RawFrame('~', 2, 'X', "zz") + "~~~~ junk ~~";
  std::string after;
  for (int i = 1; i <= 5; ++i) after += Frame("c" + std::to_string(i));
  const std::string path = Queue("q.d.m.1.log", before + hole + after);
  const int64_t damaged = kFirstFrame + static_cast<int64_t>(before.size());
  const int64_t resume = damaged + static_cast<int64_t>(hole.size());
  EXPECT_EQ(CheckLine(path, "damage"), StrCat("bytes ", damaged, " to ", resume, " (", hole.size(),
                                              " bytes) are damaged; 5 frames (", after.size(),
                                              " bytes) follow from offset ", resume));

  const std::string resumed = "c1\nc2\nc3\nc4\nc5\n";
  ExpectRun(Cat({"-offset", std::to_string(resume), path}), 0, resumed, "");
  const std::string pos = File("at-resume.pos", PosBytes(resume, 2));
  ExpectRun(Cat({"-from-pos", pos, path}), 0, resumed, "");
  EXPECT_EQ(CheckLine(path, "pos.on_boundary", {"-pos", pos}), "true");
  EXPECT_EQ(CheckLine(path, "pos.frames_after", {"-pos", pos}), "5");

  ExpectRun(
      Cat({"-offset", std::to_string(damaged + 3), path}), 1, "",
      StrCat("spq-cat: ", path, ": -offset ", damaged + 3,
             " is not on a frame boundary: the nearest are ", damaged, " and ", resume, "\n"));
}

TEST_F(DamageTest, BothCommandsWordTheSameDamageTheSameWay) {
  struct Case {
    std::string name;
    std::string body;
    std::string want;
  } cases[] = {
      {"start marker", Frame("ok") + RawFrame('A', 1, '~', "z"),
       "bad marker at offset 16: the start marker is 0x41, not '~'"},
      {"end marker", Frame("ok") + RawFrame('~', 2, 'X', "zz"),
       "bad marker at offset 16: the end marker is 0x58, not '~'"},
      {"length", Frame("ok") + RawFrame('~', 0xFFFFFFFF, '~', ""),
       "length over the limit at offset 16: size 4294967295 exceeds the limit 10485760: invalid "
       "message size"},
      {"cut in the payload", Frame("ok") + Frame("cut").substr(0, 7),
       "cut short at offset 16 in the payload: 1 of 3 declared bytes are there"},
      {"cut in the prefix", Frame("ok") + Frame("cut").substr(0, 4),
       "cut short at offset 16 in the frame prefix: 4 of 6 bytes are there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An older segment: a frame cut short there is damage, not a write in progress.
    const std::string older = Queue("q." + c.name.substr(0, 3) + ".m.1.log", c.body);
    Queue("q." + c.name.substr(0, 3) + ".m.2.log", Frame("next"));
    EXPECT_EQ(CheckLine(older, "end"), c.want);
    ExpectRun(Cat({older, older.substr(0, older.size() - 5) + "2.log"}), 1, "ok\nnext\n",
              StrCat("spq-cat: ", older, ": ", c.want, "\n"));
  }
}

// The last frame is far larger than the chunk the reader reads, and the small frames before it
// lie across chunk ends: -tail 1 writes that one frame, whole, once.
TEST_F(DamageTest, TailOneWritesALastFrameOfMegabytesOnce) {
  std::string body;
  for (char c = 'a'; body.size() < (3u << 20); c = c == 'z' ? 'a' : static_cast<char>(c + 1)) {
    body += Frame(std::string(100'003, c));
  }
  const std::string big(2 << 20, 'L');
  body += Frame(big);
  const std::string path = Queue("q.d.m.1.log", body);
  ExpectRun(Cat({"-tail", "1", path}), 0, big + "\n", "");
  const RunResult two = Cat({"-tail", "2", path});
  EXPECT_EQ(two.exit_code, 0);
  EXPECT_EQ(two.out.size(), 100'004 + big.size() + 1);
  EXPECT_TRUE(two.out.ends_with("\n" + big + "\n"));
}

}  // namespace

// -follow and -tail over the in-memory file system, with a watcher whose every wait makes the
// next change of the test's script: what the writer does between two looks is exact, and no test
// waits on time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/buffered_output.h"
#include "platform/base/str_cat.h"
#include "platform/watch/watcher.h"
#include "spq/cmd/spq-cat/cat_run.h"
#include "spq/cmd/spq-cat/options.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace {

using platform::StrCat;
using spq_testing::Frame;

const std::string kFolder = "/q";
const std::string kFirst = "/q/q.d.m.1.log";
const std::string kSecond = "/q/q.d.m.2.log";

std::string Header() {
  return spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10}));
}

std::string Frames(const std::string& prefix, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += Frame(StrCat(prefix, i));
  return bytes;
}

std::string Lines(const std::string& prefix, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += StrCat(prefix, i, "\n");
  return lines;
}

// A change the writer makes while the reader waits, and what the wait then says happened.
struct Step {
  std::function<void()> change;
  bool folder = true;  // entries may have come (else only the file was written)
};

// Each wait makes the next change; once they are all made, the wait is a stop request.
class ScriptedWatcher final : public platform::Watcher {
 public:
  explicit ScriptedWatcher(std::vector<Step> steps) : steps_(std::move(steps)) {}
  void WatchFile(const std::string& file) override { watched_.push_back(file); }
  Wake Wait() override {
    if (next_ == steps_.size()) return {.stop = true};
    const Step& step = steps_[next_++];
    step.change();
    return {.file = true, .folder = step.folder};
  }
  const std::vector<std::string>& watched() const { return watched_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::vector<std::string> watched_;
};

// A descriptor on an anonymous file, read back whole.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  int fd() const { return ::fileno(file_); }
  std::string Text() const {
    std::string text;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(fd(), buf, sizeof buf, at)) > 0; at += n) {
      text.append(buf, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  std::FILE* file_;
};

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> watched;
};

Ran RunCat(spq_testing::MemoryFileSystem& fs, spq_cat::Options options, std::vector<Step> steps,
           const std::vector<std::string>& paths = {kFolder}) {
  options.form = spq_cat::Format::kRaw;
  ScriptedWatcher watcher(std::move(steps));
  Capture out_file;
  Capture err_file;
  spq_cat::RunSettings settings;
  settings.watcher = &watcher;
  settings.stderr_fd = err_file.fd();
  Ran ran;
  {
    platform::BufferedOutput out(out_file.fd());
    ran.status = spq_cat::RunCat(fs, options, paths, settings, out);
  }
  ran.out = out_file.Text();
  ran.err = err_file.Text();
  ran.watched = watcher.watched();
  return ran;
}

spq_cat::Options Following() {
  spq_cat::Options options;
  options.follow = true;
  return options;
}

std::string Note(const std::string& path, const std::string& what) {
  return StrCat("spq-cat: note: ", path, ": ", what, "\n");
}

// Where the reader stands after the header and `count` frames of five-byte payloads.
int64_t After(int count) {
  return static_cast<int64_t>(Header().size()) +
         count * static_cast<int64_t>(Frame("old-0").size());
}

// What the writer does to the followed segment, and what comes out: every message of the new
// content once, in order, and a note with the file and the offsets. The segment starts with five
// frames and `torn`, the start of a frame being written.
struct Rewrite {
  const char* name;
  std::vector<std::function<void(spq_testing::MemoryFileSystem&)>> changes;
  std::string out;
  std::string err;
  std::string torn = "";
};

void PrintTo(const Rewrite& rewrite, std::ostream* os) { *os << rewrite.name; }

class FollowRewriteTest : public ::testing::TestWithParam<Rewrite> {};

TEST_P(FollowRewriteTest, ReadsTheNewContentFromItsFirstFrame) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kFirst, Header() + Frames("old-", 5) + GetParam().torn);
  std::vector<Step> steps;
  for (const auto& change : GetParam().changes) steps.push_back({[&fs, change] { change(fs); }});
  const Ran ran = RunCat(fs, Following(), steps);
  EXPECT_EQ(ran.out, Lines("old-", 5) + GetParam().out);
  EXPECT_EQ(ran.err, GetParam().err);
  EXPECT_EQ(ran.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FollowRewriteTest,
    ::testing::Values(
        // Same lengths as the old frames: read on from the old offset, the first five would be
        // lost without a word.
        Rewrite{"RewrittenInPlaceLonger",
                {[](auto& fs) { fs.Rewrite(kFirst, Header() + Frames("new-", 8)); }},
                Lines("new-", 8),
                Note(kFirst, StrCat("rewritten in place before the read offset ", After(5),
                                    ": read again from its first frame"))},
        Rewrite{"RewrittenInPlaceShorter",
                {[](auto& fs) { fs.Rewrite(kFirst, Header() + Frames("new-", 2)); }},
                Lines("new-", 2),
                Note(kFirst, StrCat("shrank to ", After(2), " bytes, below the read offset ",
                                    After(5), ": read again from its first frame"))},
        // Truncated, then written anew: its header first, alone, then the frames; the offset
        // 47 of the old file is no frame boundary of the new one.
        Rewrite{"TruncatedThenAppended",
                {[](auto& fs) { fs.Rewrite(kFirst, ""); },
                 [](auto& fs) { fs.Append(kFirst, Header().substr(0, 3)); },
                 [](auto& fs) { fs.Append(kFirst, Header().substr(3) + Frame("a-much-longer-0")); },
                 [](auto& fs) { fs.Append(kFirst, Frame("a-much-longer-1")); }},
                "a-much-longer-0\na-much-longer-1\n",
                Note(kFirst, StrCat("shrank to 0 bytes, below the read offset ", After(5),
                                    ": read again from its first frame"))},
        Rewrite{"DeletedAndCreatedAgain",
                {[](auto& fs) { fs.Remove(kFirst); },
                 [](auto& fs) { fs.AddFile(kFirst, Header() + Frames("new-", 3)); }},
                Lines("new-", 3),
                Note(kFirst, StrCat("removed at the read offset ", After(5),
                                    ": waiting for a file under its name or a later segment")) +
                    Note(kFirst, StrCat("replaced by another file at the read offset ", After(5),
                                        ": the new one is read from its first frame"))},
        // The new file comes whole, with the same bytes at the old offset's place.
        Rewrite{"RenamedOver",
                {[](auto& fs) { fs.AddFile(kFirst, Header() + Frames("old-", 5) + Frame("x")); }},
                Lines("old-", 5) + "x\n",
                Note(kFirst, StrCat("replaced by another file at the read offset ", After(5),
                                    ": the new one is read from its first frame"))},
        // Growing as before: nothing to say.
        Rewrite{"Appended", {[](auto& fs) { fs.Append(kFirst, Frame("more")); }}, "more\n", ""},
        // A torn write rolled back by its writer (truncated to the last frame boundary), then
        // the frame written whole: the bytes read past the read offset are no shrink.
        Rewrite{"TornFrameTruncatedAway",
                {[](auto& fs) { fs.Rewrite(kFirst, Header() + Frames("old-", 5)); },
                 [](auto& fs) { fs.Append(kFirst, Frame("new-0")); }},
                "new-0\n",
                "",
                Frame("torn").substr(0, 8)},
        // The same between two looks: the torn frame's bytes held from the last read are not
        // the file's any more, and are not glued to the new frame's.
        Rewrite{"TornFrameReplacedBetweenTwoLooks",
                {[](auto& fs) {
                  fs.Rewrite(kFirst, Header() + Frames("old-", 5) + Frame("a-new-and-longer"));
                }},
                "a-new-and-longer\n",
                "",
                Frame("torn-torn-torn").substr(0, 9)},
        // Shorter than the frames read: the note gives the read offset, not the end of the torn
        // frame's bytes.
        Rewrite{"ShorterWithATornFrame",
                {[](auto& fs) { fs.Rewrite(kFirst, Header() + Frames("new-", 2)); }},
                Lines("new-", 2),
                Note(kFirst, StrCat("shrank to ", After(2), " bytes, below the read offset ",
                                    After(5), ": read again from its first frame")),
                Frame("torn").substr(0, 8)}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(FollowTest, ASegmentReplacedIsWatchedAgainUnderItsName) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kFirst, Header() + Frame("a"));
  const Ran ran = RunCat(fs, Following(), {{[&fs] { fs.AddFile(kFirst, Header() + Frame("b")); }}});
  EXPECT_EQ(ran.out, "a\nb\n");
  EXPECT_EQ(ran.watched, (std::vector<std::string>{kFirst, kFirst}));
}

TEST(FollowTest, ASegmentRemovedForGoodWithALaterOneMovesOnWithoutANote) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kFirst, Header() + Frame("a"));
  // The removal alone is heard on the file; the later segment is looked for all the same.
  const Ran ran = RunCat(fs, Following(),
                         {{[&fs] {
                             fs.AddFile(kSecond, Header() + Frame("b"));
                             fs.Remove(kFirst);
                           },
                           false}});
  EXPECT_EQ(ran.out, "a\nb\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.status, 0);
}

TEST(FollowTest, ADamagedSegmentReplacedIsReadAgain) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kFirst, Header() + Frame("a") + spq_testing::RawFrame('x', 1, '~', "b"));
  const Ran ran = RunCat(fs, Following(), {{[&fs] { fs.AddFile(kFirst, Header() + Frame("c")); }}});
  EXPECT_EQ(ran.out, "a\nc\n");
  EXPECT_EQ(ran.err,
            StrCat("spq-cat: ", kFirst, ": bad marker at offset ", After(0) + 7,
                   ": the start marker is 0x78, not '~'\n") +
                Note(kFirst, StrCat("replaced by another file at the read offset ", After(0) + 7,
                                    ": the new one is read from its first frame")));
  EXPECT_EQ(ran.status, 1);
}

// The writer moves on while the followed segment's header is still cut short: the segment is
// opened once more, its failure said, and the next one read.
TEST(FollowTest, ASegmentNeverOpenedIsOpenedOnceMoreWhenTheWriterMovesOn) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kFirst, Header().substr(0, 2));
  const Ran ran =
      RunCat(fs, Following(), {{[&fs] { fs.AddFile(kSecond, Header() + Frame("b")); }}});
  EXPECT_EQ(ran.out, "b\n");
  EXPECT_NE(ran.err.find(StrCat("spq-cat: ", kFirst, ": ")), std::string::npos) << ran.err;
  EXPECT_EQ(ran.status, 1);
}

// More frames before the last than one checkpoint holds: passing them seeks, and that seek fails,
// where the walk that counted them did not seek.
TEST(FollowTest, UnderTailASegmentWhoseFramesCannotBePassedWaitsForTheNextSegment) {
  spq_testing::MemoryFileSystem fs;
  spq_testing::Faults faults;
  faults.fail_seek_at = After(0);
  fs.AddFile(kFirst, Header() + Frames("m", 5000), faults);
  spq_cat::Options options = Following();
  options.tail = 1;
  const Ran ran = RunCat(fs, options, {{[&fs] { fs.AddFile(kSecond, Header() + Frame("b")); }}});
  EXPECT_EQ(ran.out, "b\n");
  EXPECT_EQ(ran.err, StrCat("spq-cat: ", kFirst, ": seek ", kFirst, ": input/output error\n"));
  EXPECT_EQ(ran.status, 1);
}

TEST(TailTest, AStartThatCannotBeSoughtToIsReportedNotCountedFromTheFirstFrame) {
  spq_testing::MemoryFileSystem fs;
  spq_testing::Faults faults;
  faults.fail_seek_at = After(0);
  fs.AddFile(kFirst, Header() + Frame("1") + Frame("2") + Frame("3"), faults);
  spq_cat::Options options;
  options.offset = After(0) + static_cast<int64_t>(Frame("1").size());
  options.tail = 1;
  const Ran ran = RunCat(fs, options, {}, {kFirst});
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, StrCat("spq-cat: ", kFirst, ": seek ", kFirst, ": input/output error\n"));
  EXPECT_EQ(ran.status, 1);
}

}  // namespace

namespace {

// Several queues: what each wait brings out comes queue by queue, in the order of the queues
// followed (those of the PATHs first, then those that appeared, as they appeared).
TEST(FollowTest, SeveralQueuesAndOneThatAppearsAreAllFollowed) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile("/q/q.a.m.1.log", Header() + Frame("a1"));
  fs.AddFile("/q/q.b.m.1.log", Header() + Frame("b1"));
  const Ran ran = RunCat(fs, Following(),
                         {{[&fs] { fs.Append("/q/q.b.m.1.log", Frame("b2")); }, false},
                          {[&fs] { fs.Append("/q/q.a.m.1.log", Frame("a2")); }, false},
                          // Entries that appear go unseen until a wait says so.
                          {[&fs] { fs.AddFile("/q/q.c.m.1.log", Header() + Frame("c1")); }, false},
                          {[&fs] { fs.Append("/q/q.b.m.1.log", Frame("b3")); }, true},
                          {[&fs] {
                             fs.Append("/q/q.c.m.1.log", Frame("c2"));
                             fs.AddFile("/q/q.a.m.2.log", Header() + Frame("a3"));
                           },
                           true}});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "a1\nb1\nb2\na2\nb3\nc1\na3\nc2\n");
  EXPECT_EQ(ran.err, "");
}

}  // namespace

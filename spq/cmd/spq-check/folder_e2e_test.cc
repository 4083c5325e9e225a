// End-to-end tests of spq-check over whole queues: folders looked into (and their sub-folders
// with -r), groups of segments summed up, files checked on several threads with the same output
// as on one, the live segment, the backlog of a position across segments, and a report that
// cannot be written. The built binary on folders written by the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/json.h"
#include "spq/cmd/spq-check/options.h"
#include "testing/dump_fixture.h"

namespace {

using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::PosBytes;
using spq_testing::RawFrame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// Every "path: " and "group: " line of a text report, in order.
std::vector<std::string> Heads(const std::string& out) {
  // Text after the last line feed is left out, so a report that ends without one would lose its
  // last line here.
  std::vector<std::string> heads;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end - start);
    // Missing-segment findings are kept beside the heads, so that one list shows both the order of
    // the report and the gap found in a group.
    if (line.starts_with("path: ") || line.starts_with("group: ") ||
        line.starts_with("finding: sequence")) {
      heads.push_back(line);
    }
  }
  return heads;
}

class FolderTest : public spq_testing::DumpTest {
 protected:
  // Makes the parents too and accepts a folder that is there already. The path returned starts
  // with dir_, ready to be an argument of Check.
  std::string Folder(const std::string& name) {
    std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }

  // A folder of two queues: o.c with segments 1, 2 (damaged) and 4, and a sub-folder with
  // segment 3 of o.c and a queue x.y of its own; a file whose name fits no pattern, a FIFO and a
  // misnamed sub-folder beside them.
  void MixedFolder() {
    Folder("q/sub");
    Queue("q/a.o.c.000001.log", Frame("one") + Frame("two"));
    // Size and payload of the second frame are right and only its start marker is wrong, so the
    // file counts one frame ("three") and is damaged. With "one", "two" and "four" that makes the
    // 4 frames and 3 + 3 + 5 + 4 = 15 payload bytes the tests expect.
    Queue("q/a.o.c.000002.log", Frame("three") + RawFrame('x', 2, '~', "ok"));
    // The first part of the name differs from that of segments 1 and 2, yet the file belongs to
    // the same group: a group is one folder, "o" and "c".
    Queue("q/b.o.c.000004.log", Frame("four"));
    Queue("q/notes.txt", Frame("not a queue"));
    // The name fits the pattern, so the FIFO can only be skipped for not being a regular file.
    // ASSERT_EQ returns from the function it stands in, so this helper has to stay void.
    ASSERT_EQ(mkfifo((dir_ + "/q/fifo.o.c.5.log").c_str(), 0600), 0);
    Queue("q/sub/a.o.c.000003.log", Frame("nested"));
    Queue("q/sub/a.x.y.7.log", "");
  }
};

TEST_F(FolderTest, AFolderStandsForItsQueueFilesGroupedAndInSequenceOrder) {
  MixedFolder();
  const std::string q = dir_ + "/q";
  // A file named on the command line is checked even when its name fits no pattern, while
  // notes.txt, found in a folder, is only listed as skipped.
  const std::string misnamed = Queue("odd.log", Frame("x"));
  RunResult flat = Check({q, misnamed});
  EXPECT_EQ(flat.exit_code, 1);
  EXPECT_EQ(Heads(flat.out),
            (std::vector<std::string>{
                "path: " + q + "/a.o.c.000001.log",
                "path: " + q + "/a.o.c.000002.log",
                "path: " + q + "/b.o.c.000004.log",
                "path: " + misnamed,
                "group: " + q +
                    "/*.o.c.*.log: 3 segments, sequence 000001 to 000004, "
                    "4 frames, 15 payload bytes, 1 damaged file (a.o.c.000002.log)",
                "finding: sequence: 1 segment missing between 000002 and 000004",
            }));
  // The misnamed file is the last one before the group, so this "ok: false" is its own: the name
  // alone fails it, as its one frame is whole.
  EXPECT_NE(flat.out.find("ok: false\n\ngroup: "), std::string::npos) << flat.out;
  EXPECT_EQ(flat.err, "skipped: " + q + "/fifo.o.c.5.log: not a regular file\nskipped: " + q +
                          "/notes.txt: name does not fit the pattern\nskipped: " + q +
                          "/sub: folder\n3 entries skipped: not queue files\n");

  // With -r the sub-folder is looked into and no longer listed, so 2 entries are skipped instead
  // of 3. Its segment 000003 does not fill the gap in the parent's group, because each folder has
  // groups of its own.
  RunResult deep = Check({"-r", q});
  EXPECT_EQ(deep.exit_code, 1);
  EXPECT_EQ(Heads(deep.out),
            (std::vector<std::string>{
                "path: " + q + "/a.o.c.000001.log",
                "path: " + q + "/a.o.c.000002.log",
                "path: " + q + "/b.o.c.000004.log",
                "path: " + q + "/sub/a.o.c.000003.log",
                "path: " + q + "/sub/a.x.y.7.log",
                "group: " + q +
                    "/*.o.c.*.log: 3 segments, sequence 000001 to 000004, "
                    "4 frames, 15 payload bytes, 1 damaged file (a.o.c.000002.log)",
                "finding: sequence: 1 segment missing between 000002 and 000004",
                "group: " + q +
                    "/sub/*.o.c.*.log: 1 segment, sequence 000003, 1 frame, 6 "
                    "payload bytes, 0 damaged files",
                "group: " + q +
                    "/sub/*.x.y.*.log: 1 segment, sequence 7, 0 frames, 0 "
                    "payload bytes, 0 damaged files",
            }));
  EXPECT_EQ(deep.err, "skipped: " + q + "/fifo.o.c.5.log: not a regular file\nskipped: " + q +
                          "/notes.txt: name does not fit the pattern\n2 entries skipped: not "
                          "queue files\n");

  // A group object follows its files' objects; every object says what it is.
  RunResult json = Check({"-json", "-r", q});
  EXPECT_EQ(json.exit_code, 1);
  std::vector<std::string> types;
  size_t start = 0;
  for (size_t end; (end = json.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = json.out.substr(start, end - start);
    platform::json::Document doc;
    // Parse returns an error, so false means that the line is a whole JSON document by itself.
    EXPECT_FALSE(doc.Parse(line)) << line;
    const std::string lead = "{\"type\":\"";
    ASSERT_TRUE(line.starts_with(lead)) << line;
    // Takes what stands between the lead and the next quote. In {"type":"file", the lead is 9
    // bytes and the quote is at 13, which leaves the 4 bytes of "file".
    types.push_back(line.substr(lead.size(), line.find('"', lead.size()) - lead.size()));
  }
  // Unlike the text form, which puts every group after all the files, JSON puts each group right
  // after its own files: three and their group, then one and its group, twice.
  EXPECT_EQ(types, (std::vector<std::string>{"file", "file", "file", "group", "file", "group",
                                             "file", "group"}));
  // The smallest payload is "one" (3 bytes) and the largest "three" (5), taken across files. The
  // offsets are null in a group of several segments.
  EXPECT_NE(json.out.find("{\"type\":\"group\",\"folder\":\"" + q +
                          "\",\"dest\":\"o\",\"method\":\"c\",\"segments\":3,"
                          "\"first_sequence\":\"000001\",\"last_sequence\":\"000004\","
                          "\"frames\":{\"count\":4,\"payload_bytes\":15,\"min_payload\":3,"
                          "\"max_payload\":5,\"first_offset\":null,\"last_offset\":null},"
                          "\"damaged_files\":1,"
                          "\"damaged_paths\":[\"" +
                          q +
                          "/a.o.c.000002.log\"],"
                          "\"gaps\":[{\"after\":\"000002\",\"before\":\"000004\",\"missing\":1}],"
                          "\"backlog\":null,\"findings\":[{\"kind\":\"sequence\",\"message\":"
                          "\"1 segment missing between 000002 and 000004\",\"detail\":{"
                          "\"after\":\"000002\",\"before\":\"000004\",\"missing\":1}}],"
                          "\"ok\":false}\n"),
            std::string::npos)
      << json.out;
}

TEST_F(FolderTest, SkippedNamesCannotDriveATerminalOrForgeALine) {
  Queue("q/a.o.c.1.log", Frame("x"));
  // The name holds an escape sequence that sets a terminal's title, and a line feed after which
  // "ok: true" would pass for a line of the report.
  Queue("q/\x1b]2;title\x07\nok: true", Frame("x"));
  const std::string listed = "skipped: \"" + dir_ +
                             "/q/\\x1b]2;title\\a\\nok: true\": name does not fit the pattern\n1 "
                             "entry skipped: not queue files\n";
  EXPECT_EQ(Check({dir_ + "/q"}).err, listed);
  // The check without a terminal has already run, so a machine with no pseudo-terminals skips only
  // the second half. On a terminal the same escaped bytes are expected.
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  RunOptions terminal;
  terminal.stderr_terminal = true;
  EXPECT_EQ(Check({dir_ + "/q"}, terminal).err, listed);
}

TEST_F(FolderTest, SoundQueuesInAFolderAreStatusZeroAndAnEmptyFolderTooWithNothingToSay) {
  Queue("q/a.o.c.1.log", Frame("x"));
  Queue("q/a.o.c.2.log", Frame("y"));
  RunResult r = Check({dir_ + "/q"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  ExpectRun(Check({Folder("empty")}), 0, "", "");
}

TEST_F(FolderTest, AFolderThatCannotBeReadIsAFinding) {
  // Permission bits do not stop root, so the folder would be read and there would be no finding to
  // expect.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const std::string locked = Folder("locked");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  RunResult r = Check({locked});
  // Put back before any expectation, so that the folder can be listed and removed again whatever
  // the results are.
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("path: " + locked + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("permission denied\nok: false\n"), std::string::npos) << r.out;
}

TEST_F(FolderTest, ManyThreadsWriteTheSameBytesAsOne) {
  // The seed is fixed and the numbers are taken straight from the generator, whose sequence the
  // standard lays down, so every run checks the same files.
  std::mt19937 rng(17);
  for (int f = 0; f < 60; ++f) {
    std::string body;
    const int frames = static_cast<int>(rng() % 50);
    for (int i = 0; i < frames; ++i) body += Frame(std::string(rng() % 3000, 'p'));
    switch (rng() % 4) {
      case 0:
        // The + 1 lets the cut keep the whole body, and keeps the modulus from being zero when the
        // body has no frames.
        body = body.substr(0, rng() % (body.size() + 1));
        break;
      case 1:
        body += std::string(rng() % 5000, '\0') + Frame("after a hole");
        break;
      default:
        break;
    }
    // Groups of a few segments each, some with gaps.
    const std::string name = "s.d" + std::to_string(f / 7) + ".m." + std::to_string(f * 2 % 9) +
                             std::to_string(f) + ".log";
    // Seven files in a row share a queue. The sequence is one digit, 2f mod 9, followed by f: f =
    // 5 gives "15" and f = 1 gives "21", so the order of the segments is not the order of writing,
    // and the f at the end keeps sequences apart within a queue.
    Queue(name, body);
  }
  // Found in a folder, this file is skipped, which gives the comparison of standard error
  // something to compare.
  Queue("misnamed", Frame("z"));
  for (const char* form : {"-json=false", "-json"}) {
    SCOPED_TRACE(form);
    RunResult one = Check({form, "-j", "1", dir_});
    RunResult eight = Check({form, "-j", "8", dir_});
    RunResult all = Check({form, dir_});
    EXPECT_EQ(one.exit_code, 1);
    // Keeps the comparison from passing on reports too short for the threads to get in each
    // other's way.
    EXPECT_GT(one.out.size(), 20000u);
    for (const RunResult* r : {&eight, &all}) {
      EXPECT_EQ(r->exit_code, one.exit_code);
      EXPECT_EQ(r->out, one.out);
      EXPECT_EQ(r->err, one.err);
    }
  }
}

TEST_F(FolderTest, BacklogOfAPositionAcrossThreeSegments) {
  // Segments 1, 2 (no frames), 3 and 4, with payloads of random sizes; the position stands after
  // the third frame of segment 1.
  std::mt19937 rng(3);
  int64_t want_frames = 0;
  int64_t want_bytes = 0;
  int64_t offset = 0;
  for (int seg : {1, 2, 3, 4}) {
    std::string body;
    // Gives 6, 0, 8 and 9 frames. Past the third frame of segment 1 there are 3 + 0 + 8 + 9 = 20
    // frames of backlog.
    const int frames = seg == 2 ? 0 : 5 + seg;
    for (int i = 0; i < frames; ++i) {
      const std::string frame = Frame(std::string(rng() % 200, 'b'));
      body += frame;
      // Offsets count from the start of the file, so the 8 bytes of header that come before the
      // frames are added. The frame is already in the body, so the offset is its end.
      if (seg == 1 && i == 2) offset = 8 + static_cast<int64_t>(body.size());
      if (seg > 1 || i > 2) {
        ++want_frames;
        // The backlog counts whole frames, so the 6 bytes of each prefix are in it, not the
        // payload alone.
        want_bytes += static_cast<int64_t>(frame.size());
      }
    }
    Queue("q/a.o.c." + std::to_string(seg) + ".log", body);
  }
  File("c.pos", PosBytes(offset, 3));
  // The segments counted are 1, 3 and 4: segment 2 has no frames and so adds nothing to the
  // backlog.
  const std::string backlog = "backlog " + std::to_string(want_frames) + " frames (" +
                              std::to_string(want_bytes) + " bytes) in 3 segments";

  RunResult text = Check({"-pos", dir_ + "/c.pos", dir_ + "/q"});
  EXPECT_EQ(text.exit_code, 0) << text.out;
  EXPECT_TRUE(text.out.ends_with(", 0 damaged files, " + backlog + "\n")) << text.out;
  // The position belongs to the first segment only.
  EXPECT_EQ(text.out.find("pos.path: "), text.out.rfind("pos.path: "));
  // Also shows that the position is reported at all: two searches that both found nothing would
  // satisfy the check above, but not this one.
  EXPECT_LT(text.out.find("pos.path: "), text.out.find("path: " + dir_ + "/q/a.o.c.2.log"));

  RunResult json = Check({"-json", "-pos", dir_ + "/c.pos", dir_ + "/q"});
  EXPECT_NE(json.out.find("\"backlog\":{\"frames\":" + std::to_string(want_frames) + ",\"bytes\":" +
                          std::to_string(want_bytes) + ",\"segments\":3,\"note\":null}"),
            std::string::npos)
      << json.out;
}

// The lines of `text`, each without its line feed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST_F(FolderTest, ASummaryIsOneLinePerQueueThenOnePerFileWithFindings) {
  // Segments 1 and 5 sound, 2 cut short, 3 with a bad marker and 4 missing; the position
  // stands after the first frame of segment 1.
  Queue("q/a.o.c.1.log", Frame("one") + Frame("two"));
  // The first frame takes 6 + 5 = 11 bytes after the header of 8, so the cut one starts at offset
  // 19, with 4 of the 6 bytes of its prefix.
  Queue("q/a.o.c.2.log", Frame("three") + Frame("cut").substr(0, 4));
  Queue("q/a.o.c.3.log", Frame("x") + RawFrame('x', 2, '~', "ok"));
  Queue("q/a.o.c.5.log", Frame("five"));
  // The header's 8 bytes and the 9 of the frame "one". What is left is "two" (9), "three" (11),
  // "x" (7) and "five" (10): the 4 frames and 37 bytes of the backlog below.
  File("c.pos", PosBytes(8 + 9, 1));
  const std::string q = dir_ + "/q";
  const std::vector<std::string> args = {"-pos", dir_ + "/c.pos", q};

  std::vector<std::string> text_args = args;
  text_args.insert(text_args.begin(), "-summary");
  ExpectRun(Check(text_args), 1,
            "group: " + q +
                "/*.o.c.*.log: 4 segments, sequence 1 to 5, 5 frames, 16 payload bytes, 2 damaged "
                "files (a.o.c.2.log and a.o.c.3.log), 1 segment missing between 3 and 5, backlog "
                "4 frames (37 bytes) in 4 segments\n"
                "file: " +
                q +
                "/a.o.c.2.log: end: cut short at offset 19 in the frame prefix: 4 of 6 bytes are "
                "there\n"
                "file: " +
                q +
                "/a.o.c.3.log: end: bad marker at offset 15: the start marker is 0x78, not '~'\n",
            "");

  // The JSON summary is the full JSON form less the objects of sound files.
  std::vector<std::string> json_args = args;
  json_args.insert(json_args.begin(), {"-summary", "-json"});
  RunResult summary = Check(json_args);
  // Drops "-summary" and leaves "-json", so the two runs differ in that one option.
  json_args.erase(json_args.begin());
  RunResult full = Check(json_args);
  EXPECT_EQ(summary.exit_code, 1);
  EXPECT_EQ(full.exit_code, 1);
  std::vector<std::string> kept;
  for (const std::string& line : Lines(full.out)) {
    // An object of a damaged file ends in "ok":false, and a group is kept whatever its state. Here
    // that leaves the files of segments 2 and 3 and the one group.
    if (line.ends_with(",\"ok\":false}") || line.starts_with("{\"type\":\"group\"")) {
      kept.push_back(line);
    }
  }
  ASSERT_EQ(kept.size(), 3u) << full.out;
  EXPECT_EQ(Lines(summary.out), kept);

  // A sound queue is its one line, with the status of the full report.
  std::filesystem::remove_all(q);
  Queue("q/a.o.c.1.log", Frame("one"));
  ExpectRun(Check({"-summary", q}), 0,
            "group: " + q +
                "/*.o.c.*.log: 1 segment, sequence 1, 1 frame, 3 payload bytes, 0 damaged files\n",
            "");
  RunResult sound_json = Check({"-summary", "-json", q});
  EXPECT_EQ(sound_json.exit_code, 0);
  EXPECT_EQ(Lines(sound_json.out).size(), 1u) << sound_json.out;
  EXPECT_TRUE(sound_json.out.starts_with("{\"type\":\"group\",")) << sound_json.out;
}

// The type of every value under `value`, by its path ("frames.count", "findings[].detail"),
// nulls left out: a null stands for a fact that does not apply, whatever its type. An object's
// type is its keys, but for the top level and a finding's detail, whose keys are its kind's.
void CollectTypes(const platform::json::Value& value, const std::string& path,
                  std::map<std::string, std::set<std::string>>& types) {
  using platform::json::Kind;
  switch (value.kind()) {
    case Kind::kNull:
      return;
    case Kind::kFalse:
    case Kind::kTrue:
      // True and false are one type, so a field that is true in one object and false in another
      // still agrees with itself.
      types[path].insert("boolean");
      return;
    case Kind::kNumber:
      types[path].insert("number");
      return;
    case Kind::kString:
      types[path].insert("string");
      return;
    case Kind::kArray:
      types[path].insert("array");
      // All elements share one path, so an array that mixes types shows up as several types under
      // "[]".
      for (size_t i = 0; i < value.size(); ++i) CollectTypes(value.At(i), path + "[]", types);
      return;
    case Kind::kObject: {
      // An object's type is its keys.
      std::string keys = "object:";
      for (size_t i = 0; i < value.size(); ++i) keys += " " + std::string(value.KeyAt(i));
      // The keys are joined in the order they appear, so two objects at the same path agree only
      // when they have the same keys in the same order.
      types[path].insert(path.empty() || path.ends_with(".detail") ? "object" : keys);
      for (size_t i = 0; i < value.size(); ++i) {
        CollectTypes(value.At(i), path + (path.empty() ? "" : ".") + std::string(value.KeyAt(i)),
                     types);
      }
      return;
    }
  }
}

TEST_F(FolderTest, AJsonFieldHasOneTypeInFileAndGroupObjects) {
  MixedFolder();
  Queue("odd.log", Frame("x"));
  RunResult r = Check({"-json", "-r", dir_ + "/q", dir_ + "/odd.log"});
  EXPECT_EQ(r.exit_code, 1);
  // One map for all the lines: a path used by both file and group objects gathers the types of
  // both in one set.
  std::map<std::string, std::set<std::string>> types;
  for (const std::string& line : Lines(r.out)) {
    platform::json::Document doc;
    ASSERT_FALSE(doc.Parse(line)) << line;
    CollectTypes(doc.root(), "", types);
  }
  for (const auto& [path, kinds] : types) {
    EXPECT_EQ(kinds.size(), 1u) << path << " has several types";
  }
  // The fields that once differed are there, so the check above looked at them.
  for (const char* path : {"frames.count", "frames.payload_bytes", "findings[].detail"}) {
    // A path that never turned up would have no set to fail on, so the loop above would pass
    // without having looked at it.
    EXPECT_TRUE(types.contains(path)) << path;
  }
}

TEST_F(FolderTest, APositionOverSeveralQueuesIsAUsageError) {
  Queue("q/a.o.c.1.log", Frame("x"));
  Queue("q/a.x.y.1.log", Frame("x"));
  const std::string odd = Queue("odd.log", Frame("x"));
  // The file c.pos is never written: the number of queues is settled before the position file
  // matters. The misnamed file counts as a queue of its own and is listed by its path, which makes
  // three.
  ExpectRun(Check({"-pos", dir_ + "/c.pos", dir_ + "/q", odd}), 2, "",
            "-pos belongs to the segments of one queue, but the files are of 3 queues: " + dir_ +
                "/q/*.o.c.*.log, " + dir_ + "/q/*.x.y.*.log, " + odd + "\n" +
                spq_check::Usage("spq-check"));
}

TEST_F(FolderTest, OnlyTheNewestSegmentMayEndInAWriteInProgress) {
  // The second frame keeps its 6 bytes of prefix and 3 of its 9 payload bytes, and starts at 8 +
  // 11 = 19. Both segments get the same bytes, so only their sequence can make the results differ.
  const std::string cut = Frame("older") + Frame("cut short").substr(0, 9);
  Queue("q/a.o.c.1.log", cut);
  Queue("q/a.o.c.2.log", cut);
  RunResult live = Check({"-live", dir_ + "/q"});
  EXPECT_EQ(live.exit_code, 1);
  const size_t newest = live.out.find("path: " + dir_ + "/q/a.o.c.2.log\n");
  ASSERT_NE(newest, std::string::npos);
  EXPECT_LT(live.out.find("finding: end: cut short at offset 19"), newest) << live.out;
  EXPECT_EQ(live.out.find("finding:", newest), std::string::npos) << live.out;
  EXPECT_NE(live.out.find("end: a write in progress at offset 19", newest), std::string::npos)
      << live.out;
  EXPECT_TRUE(live.out.ends_with(", 1 damaged file (a.o.c.1.log)\n")) << live.out;

  RunResult still = Check({dir_ + "/q"});
  // The search starts at the name of segment 2, so the same finding in segment 1 cannot satisfy
  // it.
  EXPECT_NE(still.out.find("finding: end: cut short at offset 19", still.out.find("a.o.c.2.log")),
            std::string::npos)
      << still.out;

  // Fewer bytes than a prefix that do not begin with its marker are no frame being written.
  const std::string zeros = Queue("z.o.c.1.log", Frame("older") + std::string(5, '\0'));
  RunResult zero_tail = Check({"-live", zeros});
  EXPECT_EQ(zero_tail.exit_code, 1);
  EXPECT_NE(zero_tail.out.find("finding: end: bad marker at offset 19: the start marker is 0x00, "
                               "not '~'\n"),
            std::string::npos)
      << zero_tail.out;
}

TEST_F(FolderTest, ANewSegmentWhoseHeaderIsBeingWrittenIsAWriteInProgressUnderLive) {
  File("q/a.o.c.1.log", "");
  // The length has to be given: built from the literal alone, the string would end at the first
  // zero byte and be empty. File is used in place of Queue because the header itself is what is
  // incomplete.
  const std::string newest = File("q/a.o.c.2.log", std::string("\0\0\0", 3));
  RunResult live = Check({"-live", dir_ + "/q"});
  EXPECT_EQ(live.exit_code, 1);
  // The older segment, empty, is a finding even so; the newest is being begun.
  const std::string header_finding = "finding: header: failed to read header size from file '";
  EXPECT_LT(live.out.find(header_finding), live.out.find("path: " + newest)) << live.out;
  EXPECT_NE(live.out.find("path: " + newest +
                          "\nname_ok: true\ndest: o\nmethod: c\nbytes_read: 3\nfile_size: 3\n"
                          "end: a write in progress at offset 0, in the header: 3 of 4 bytes are "
                          "there\nok: true\n"),
            std::string::npos)
      << live.out;

  RunResult sealed = Check({dir_ + "/q"});
  EXPECT_NE(sealed.out.find(header_finding + newest + "': unexpected EOF\n"), std::string::npos)
      << sealed.out;
}

// Appends frames to a file in pieces, one piece each time it is asked, while the test runs the
// command on the file: the command reads the file at any moment of a write.
class PieceWriter {
 public:
  explicit PieceWriter(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_APPEND)), thread_([this] { Loop(); }) {}
  // The thread is joined before the descriptor is closed, so no write can reach a closed one. The
  // stop flag is set under the mutex, so the thread cannot miss it between its test and its wait.
  ~PieceWriter() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    asked_.notify_one();
    thread_.join();
    close(fd_);
  }

  // Starts the next piece's write and returns at once.
  void Next() {
    std::lock_guard lock(mutex_);
    // A count and not a flag, so requests made while a piece is being written add up and each
    // still gets its piece.
    ++wanted_;
    asked_.notify_one();
  }

 private:
  void Loop() {
    std::mt19937 rng(11);
    std::string pending;
    for (int written = 0;; ++written) {
      {
        // The lock covers only the wait. The write below runs without it, so Next does not wait
        // for the file and the command can read in the middle of a write.
        std::unique_lock lock(mutex_);
        asked_.wait(lock, [&] { return stop_ || wanted_ > written; });
        // Stopping comes before pieces still asked for, so the file may be left with part of a
        // frame at its end.
        if (stop_) return;
      }
      // A new frame begins only when the last one is fully written, so what is in the file is
      // always whole frames and at most one unfinished frame. Pieces of 1 to 120 bytes can end
      // inside the prefix as well as the payload.
      if (pending.empty()) pending = Frame(std::string(1 + rng() % 300, 'w'));
      const size_t piece = std::min<size_t>(pending.size(), 1 + rng() % 120);
      EXPECT_EQ(write(fd_, pending.data(), piece), static_cast<ssize_t>(piece));
      pending.erase(0, piece);
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable asked_;
  int wanted_ = 0;
  bool stop_ = false;
  // Declared last because members are set up in this order: the thread starts using the
  // descriptor, the mutex and the counters as soon as it is made.
  std::thread thread_;
};

TEST_F(FolderTest, ALiveSegmentBeingWrittenIsNeverAFinding) {
  Queue("q/a.o.c.1.log", Frame("sealed"));
  const std::string live = Queue("q/a.o.c.2.log", Frame("first"));
  // If an ASSERT below leaves the test early, the destructor still stops and joins the thread.
  PieceWriter writer(live);
  int in_progress = 0;
  for (int run = 0; run < 200; ++run) {
    writer.Next();
    RunResult r = Check({"-live", "-json", dir_ + "/q"});
    ASSERT_EQ(r.exit_code, 0) << "run " << run << ":\n" << r.out;
    if (r.out.find("\"kind\":\"in_progress\"") != std::string::npos) ++in_progress;
  }
  // Most runs catch a frame part way through.
  EXPECT_GT(in_progress, 0);
}

TEST_F(FolderTest, AReportThatCannotBeWrittenIsAStatusOfItsOwn) {
  // More than a pipe holds, so that a write comes after the reader has gone.
  for (int i = 0; i < 200; ++i) Queue("q/a.o.c." + std::to_string(i) + ".log", Frame("x"));
  for (const char* form : {"-json=false", "-json"}) {
    SCOPED_TRACE(form);
    // Every write to this device fails for lack of space. Systems without it skip this part and
    // still run the closed pipe below.
    if (access("/dev/full", W_OK) == 0) {
      RunOptions full;
      full.stdout_path = "/dev/full";
      ExpectRun(Check({form, dir_ + "/q"}, full), spq_check::kStatusOutputFailed, "",
                "failed to write the report: write standard output: no space left on device\n");
      ExpectRun(Check({form, "-h"}, full), spq_check::kStatusOutputFailed, "",
                "failed to write the usage text: write standard output: no space left on "
                "device\n");
      ExpectRun(Check({form, "-version"}, full), spq_check::kStatusOutputFailed, "",
                "failed to write the version: write standard output: no space left on device\n");
    }
    for (bool ignore : {false, true}) {
      RunOptions closed;
      closed.close_stdout_after = 1;
      closed.ignore_sigpipe = ignore;
      RunResult r = Check({form, "-j", "4", dir_ + "/q"}, closed);
      // A reader that goes away ends the command by the signal and without a message, not with
      // kStatusOutputFailed, and does so even when the command was started with SIGPIPE ignored.
      EXPECT_EQ(r.term_signal, SIGPIPE);
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace

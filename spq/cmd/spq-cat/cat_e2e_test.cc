// End-to-end tests: the built spq-cat binary on queue files and folders written by the test,
// comparing stdout, stderr and the exit status byte for byte, and reading every JSON line back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/str_cat.h"
#include "platform/json/json.h"
#include "spq/cmd/spq-cat/base64.h"
#include "spq/cmd/spq-cat/options.h"
#include "testing/dump_fixture.h"
#include "testing/json_reference.h"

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

// The head every line of a message of `path` begins with, up to the payload's field.
std::string Head(const std::string& path, const std::string& dest, const std::string& method,
                 int64_t n, int64_t offset, int64_t length) {
  // The values are pasted in without JSON escaping, so this suits only paths and names that need
  // none. The trailing comma leaves the caller to add the payload's field.
  return StrCat("{\"file\":\"", path, "\",\"dest\":\"", dest, "\",\"method\":\"", method,
                "\",\"n\":", n, ",\"offset\":", offset, ",\"length\":", length, ",");
}

// Adds two ways to run the binary to the shared fixture, which supplies the temporary folder and
// writes the queue files. Cat runs it with the arguments as given, and Raw asks for the bare
// payloads, which keeps the expected output short where only the choice and order of messages
// matter.
class CatTest : public spq_testing::DumpTest {
 protected:
  RunResult Cat(std::vector<std::string> args, RunOptions o = {}) {
    o.argv = {"spq-cat"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    // UTC unless a test brings its own environment, so times in the messages do not depend on the
    // machine's zone.
    if (o.env.empty()) o.env = {{"TZ", "UTC"}};
    return spq_testing::RunBinary(spq_testing::CatBinary(), o);
  }

  // The raw output of a run over `args`: the payloads, one per line.
  RunResult Raw(std::vector<std::string> args) {
    // Put in front because options must come before the PATHs.
    args.insert(args.begin(), "-format=raw");
    return Cat(args);
  }
};

// A segment whose header decodes but breaks a rule that says nothing of its frames leaves no
// hole in the stream: it is read whole, with one note, and the status stays 0. One whose header
// cannot be decoded is still a problem.
TEST_F(CatTest, ASegmentBreakingAHeaderRuleIsStreamedWithANote) {
  // Twice the 3600 s limit, so the time that passes before the binary reads its own clock cannot
  // bring the header back within the rule.
  const int64_t ahead = static_cast<int64_t>(::time(nullptr)) + 7200;
  const std::string a = Queue("q.d.m.1.log", Frame("a1"));
  const std::string b =
      Queue("q.d.m.2.log", Frame("b1") + Frame("b2"), {.version = 1, .outdate_time = ahead});
  const std::string c = Queue("q.d.m.3.log", Frame("c1"), {.version = 1, .max_count = 1001});
  const std::string c_note = StrCat("spq-cat: note: ", c,
                                    ": the header's maxCount 1001 is over the limit 1000: invalid "
                                    "maxCount; its frames are read all the same\n");
  const RunResult whole = Raw({dir_});
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_EQ(whole.out, "a1\nb1\nb2\nc1\n");
  // The note also shows the time in a form the test does not rebuild, so its beginning and its
  // end, with the seconds, are matched separately.
  EXPECT_TRUE(whole.err.starts_with(StrCat("spq-cat: note: ", b, ": the header's outdate time ")))
      << whole.err;
  EXPECT_NE(whole.err.find(StrCat(" (", ahead,
                                  ") is more than 3600 s ahead of now: invalid ttl; its frames "
                                  "are read all the same\n")),
            std::string::npos)
      << whole.err;
  EXPECT_TRUE(whole.err.ends_with(c_note)) << whole.err;
  // One note for b and one for c; the valid first segment gets none.
  EXPECT_EQ(std::count(whole.err.begin(), whole.err.end(), '\n'), 2);
  // -tail walks the segments before writing them: still one note each, said as each is first
  // read (with a filter, from the newest back).
  ExpectRun(Raw({"-tail=2", c}), 0, "c1\n", c_note);
  // The first line of the earlier run is b's note, time included. It is reused whole, since the
  // same header should give the same words again.
  const std::string b_note = whole.err.substr(0, whole.err.find('\n') + 1);
  // The filter means messages must be matched to be counted, so c is read before b and its note
  // comes first. The messages themselves still come out in queue order.
  ExpectRun(Raw({"-tail=3", "-grep", "[bc]", b, c}), 0, "b1\nb2\nc1\n", c_note + b_note);

  // The header declares a length of 1 and its one byte, 0xFF, does not decode. The good frame
  // after it is not written.
  const std::string bad = File("q.d.m.4.log", std::string("\0\0\0\1\xff", 5) + Frame("d1"));
  const RunResult refused = Raw({bad});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
}

// A payload and the name of the one field its line should carry it in.
struct PayloadCase {
  std::string payload;
  std::string field;  // json, text or base64
};

TEST_F(CatTest, EveryPayloadGoesIntoOneFieldAndRebuildsFromItsLine) {
  // Objects and arrays that parse go in as json, other valid UTF-8 as text, and the rest as
  // base64. Nesting of 255 is still json and 256 is text; the line's own object adds one level, so
  // the deepest json line has 256. A lone surrogate escape is plain ASCII in the payload, so it
  // ends up as text, unless a stray 0xFF byte forces base64.
  const std::vector<PayloadCase> cases = {
      {"{\"id\":1,\"tags\":[\"a\",\"b\"]}", "json"},
      {"[1,2,3]", "json"},
      {"{}", "json"},
      {" \xEF\xBB\xBF\n{ \"b\" : 1 ,\r\n \"a\" : [ true , null ] }\n", "json"},
      {"{\"dup\":1,\"dup\":2,\"id\":1234567890123456789,\"x\":1.50e+2}", "json"},
      {"{\"s\":\"tab\\t and \\u00e9 and \\ud83d\\ude00 and < > &\"}", "json"},
      {"{\"k\":\"raw \xC3\xA9 and a DEL \x7F and C1 \xC2\x9B\"}", "json"},
      {std::string(255, '[') + std::string(255, ']'), "json"},
      {std::string(256, '[') + std::string(256, ']'), "text"},
      {std::string(10000, '[') + std::string(10000, ']'), "text"},
      {"{\"a\":\"\\ud800\"}", "text"},
      {"[\"\\udc00 and \xFF\"]", "base64"},
      {"\"a top-level string\"", "text"},
      {"42", "text"},
      {"null", "text"},
      {"[1e400]", "text"},
      {"{\"bad\":\"\xFF\"}", "base64"},
      {std::string(10001, '[') + std::string(10001, ']'), "text"},
      {"multi\nline\n#2 offset=999 length=10\nspoofed", "text"},
      {"controls \x1b[2J \x07 \r and \"quotes\" and \\ backslash", "text"},
      {"", "text"},
      {std::string("\0\x01\x02\xFF\xFE", 5), "base64"},
      {"\xC3\x28", "base64"},
      {std::string(200000, 'x') + "\xFF", "base64"},
      {"[\"" + std::string(200000, 'y') + "\", \"\xC3\xA9\"]", "json"},
      {std::string(100000, 'z') + "\n\xE2\x82\xAC", "text"},
  };
  std::string body;
  for (const PayloadCase& c : cases) body += Frame(c.payload);
  const std::string path = Queue("q.orders.create.1.log", body);

  const RunResult r = Cat({path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Follows the frames as the binary should. The first payload has 25 bytes, so its frame is 31
  // long and the second starts at 8 + 31 = 39.
  int64_t offset = kFirstFrame;
  size_t at = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const PayloadCase& c = cases[i];
    const size_t end = r.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = r.out.substr(at, end - at);
    at = end + 1;
    // Six bytes stand before each payload: the start marker, a four-byte length and the end
    // marker.
    const auto length = static_cast<int64_t>(6 + c.payload.size());
    const std::string head =
        Head(path, "orders", "create", static_cast<int64_t>(i) + 1, offset, length) + "\"" +
        c.field + "\":";
    offset += length;
    ASSERT_EQ(line.substr(0, head.size()), head);
    platform::json::Document doc;
    // Parse returns an error that tests false when there is none. Parsing the whole line also
    // proves that the text around the payload is sound JSON.
    ASSERT_FALSE(doc.Parse(line)) << line.substr(0, 200);
    const std::string_view value = std::string_view(line).substr(head.size());
    ASSERT_EQ(value.back(), '}');
    if (c.field == "json") {
      // A json payload is compared as text, less the line's closing brace, and not as parsed
      // values. That way a changed number spelling, a dropped duplicate key or a new key order
      // would show.
      EXPECT_EQ(value.substr(0, value.size() - 1),
                spq_testing::ReferenceWithoutWhitespace(c.payload));
      continue;
    }
    const platform::json::Value root = doc.root();
    std::optional<std::string> rebuilt;
    // The payload's field is found by its key, and the string read there has its escapes already
    // undone.
    for (size_t k = 0; k < root.size(); ++k) {
      if (root.KeyAt(k) == c.field) rebuilt = root.At(k).string();
    }
    ASSERT_TRUE(rebuilt.has_value());
    // Text that is not valid Base64 decodes to nothing, which equals no payload, so the comparison
    // below fails.
    if (c.field == "base64") rebuilt = spq_cat::DecodeBase64(*rebuilt);
    EXPECT_EQ(rebuilt, c.payload);
  }
  // Nothing may follow the last case's line.
  EXPECT_EQ(at, r.out.size());

  std::string raw;
  std::string nul_ended;
  for (const PayloadCase& c : cases) {
    raw += c.payload + "\n";
    // The NUL is built by count, because the literal "\0" would be taken as an empty C string and
    // add nothing.
    nul_ended += c.payload + std::string(1, '\0');
  }
  ExpectRun(Raw({path}), 0, raw, "");
  ExpectRun(Raw({"-0", path}), 0, nul_ended, "");
}

// The sequence is compared as a number, so 000001, 2 and 10 come in that order, and x1, which is
// not a number, comes after them. Queue a comes before queue d.
TEST_F(CatTest, FoldersStandForTheirQueueFilesInSequenceOrder) {
  const std::string second = Queue("q.d.m.2.log", Frame("d2"));
  Queue("q.d.m.10.log", Frame("d10a") + Frame("d10b"));
  Queue("q.d.m.000001.log", Frame("d1"));
  Queue("q.d.m.x1.log", Frame("dx1"));
  Queue("q.a.m.5.log", Frame("a5"));
  ASSERT_TRUE(spq_testing::WriteFile(dir_ + "/notes.txt", "not a queue"));
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
  Queue("sub/q.d.m.3.log", Frame("in a sub-folder"));

  // The second segment is reached through the folder and by its own name, yet d2 is written once.
  // The sub-folder is reported as skipped and the queue file inside it is not read.
  ExpectRun(Raw({dir_, second}), 0, "a5\nd1\nd2\nd10a\nd10b\ndx1\n",
            StrCat("spq-cat: note: ", dir_,
                   ": skipped 2 entries that are not queue files: notes.txt (name does not fit "
                   "the pattern), sub (folder)\n"));
  // Files named one by one are grouped and ordered all the same.
  ExpectRun(Raw({dir_ + "/q.d.m.10.log", dir_ + "/q.a.m.5.log", second}), 0, "a5\nd2\nd10a\nd10b\n",
            "");
}

TEST_F(CatTest, OffsetStartsAtAFrameBoundaryAndNamesTheNearestOnesOtherwise) {
  // Frames at 8 (length 7), 15 (length 8) and 23 (length 9); the data ends at 32.
  const std::string path = Queue("q.d.m.1.log", Frame("a") + Frame("bb") + Frame("ccc"));
  Queue("q.d.m.2.log", Frame("next"));
  const std::string head = StrCat(path, ": -offset ");
  // The end of the data, 32, counts as a boundary and leads straight into the next segment. An
  // offset inside a frame is refused with the boundaries on either side, so 16 names 15 and 23,
  // and nothing is written, not even from the second file.
  struct Case {
    std::string offset;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"8", 0, "a\nbb\nccc\nnext\n", ""},
      {"15", 0, "bb\nccc\nnext\n", ""},
      {"32", 0, "next\n", ""},
      {"16", 1, "", StrCat(head, "16 is not on a frame boundary: the nearest are 15 and 23\n")},
      {"31", 1, "", StrCat(head, "31 is not on a frame boundary: the nearest are 23 and 32\n")},
      {"4", 1, "", StrCat(head, "4 lies before the first frame, at 8\n")},
      {"33", 1, "", StrCat(head, "33 lies past the last whole frame, which ends at 32\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    ExpectRun(Raw({"-offset", c.offset, dir_}), c.status, c.out,
              c.err.empty() ? "" : "spq-cat: " + c.err);
  }
  // The numbers go on counting from the file's first frame.
  const RunResult r = Cat({"-offset=23", path});
  // The frame at 23 is the third in the file, so its n is 3 although it is the first one written.
  EXPECT_EQ(r.out.substr(0, Head(path, "d", "m", 3, 23, 9).size()), Head(path, "d", "m", 3, 23, 9));
}

TEST_F(CatTest, FromPosReadsTheConsumersBacklog) {
  const std::string first = Queue("q.d.m.1.log", Frame("done") + Frame("pending"));
  Queue("q.d.m.2.log", Frame("later"));
  const std::string pos = dir_ + "/consumer.pos";
  // The frame of "done" is 6 + 4 = 10 bytes long, so this position, 18, is where "pending" starts.
  ASSERT_TRUE(spq_testing::WriteFile(pos, PosBytes(kFirstFrame + 10, 1)));
  ExpectRun(Raw({"-from-pos", pos, dir_ + "/q.d.m.1.log", dir_ + "/q.d.m.2.log"}), 0,
            "pending\nlater\n", "");

  // Position 11 falls inside the first frame, which runs from 8 to 18, so both ends are named and
  // nothing is written.
  ASSERT_TRUE(spq_testing::WriteFile(pos, PosBytes(kFirstFrame + 3, 1)));
  ExpectRun(Raw({"-from-pos", pos, first}), 1, "",
            StrCat("spq-cat: ", first, ": the offset 11 of ", pos,
                   " is not on a frame boundary: the nearest are 8 and 18\n"));
  ExpectRun(Raw({"-from-pos", dir_ + "/missing.pos", first}), 1, "",
            StrCat("spq-cat: ", dir_, "/missing.pos: failed to read pos file: open ", dir_,
                   "/missing.pos: no such file or directory\n"));
}

TEST_F(CatTest, LimitAndTailCountMessagesAcrossSegments) {
  Queue("q.d.m.1.log", Frame("1") + Frame("2") + Frame("3"));
  Queue("q.d.m.2.log", Frame("4") + Frame("5"));
  // With both options, -tail picks the messages first and -n then cuts from their front: the last
  // three are 3, 4 and 5, and -n 1 keeps 3. An -offset bounds how far back -tail can go: offset 15
  // is the second frame, so -tail 9 finds only four messages.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-n", "0"}, ""},
      {{"-n", "2"}, "1\n2\n"},
      {{"-n", "4"}, "1\n2\n3\n4\n"},
      {{"-n", "9"}, "1\n2\n3\n4\n5\n"},
      {{"-tail", "0"}, ""},
      {{"-tail", "1"}, "5\n"},
      {{"-tail", "3"}, "3\n4\n5\n"},
      {{"-tail", "5"}, "1\n2\n3\n4\n5\n"},
      {{"-tail", "9"}, "1\n2\n3\n4\n5\n"},
      {{"-tail", "3", "-n", "1"}, "3\n"},
      {{"-tail", "2", "-offset", "8"}, "4\n5\n"},
      {{"-tail", "9", "-offset", "15"}, "2\n3\n4\n5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    args.push_back(dir_);
    ExpectRun(Raw(args), 0, c.out, "");
  }
}

TEST_F(CatTest, TailPassesOverManyFramesByTheirLengths) {
  std::string body;
  // Small frames, one of 3 MiB and five more small ones. A tail of 4 leaves out t0, so an error of
  // one in either direction would show.
  for (int i = 0; i < 10000; ++i) body += Frame(std::to_string(i));
  // A frame far larger than the read chunk, passed over by a seek.
  body += Frame(std::string(3 << 20, 'L'));
  for (int i = 0; i < 5; ++i) body += Frame("t" + std::to_string(i));
  const std::string path = Queue("q.d.m.1.log", body);
  ExpectRun(Raw({"-tail", "4", path}), 0, "t1\nt2\nt3\nt4\n", "");
  // The last message is number 10000 + 1 + 5 = 10006, so frames passed over without being written
  // must still be counted.
  const RunResult r = Cat({"-tail", "1", path});
  EXPECT_NE(r.out.find(",\"n\":10006,"), std::string::npos) << r.out;
}

// Each queue holds one kind of damage, and where there is a next segment, its message must still
// come out. The expected standard error is matched whole, so the order of the reports is tested
// too.
TEST_F(CatTest, DamageEndsAFileAndTheRunGoesOn) {
  // The "ok" frame takes 8 bytes from offset 8, which puts the damaged frame at 16. Its start
  // marker and length are good, and only the end marker is wrong.
  const std::string marker = Queue("q.a.m.1.log", Frame("ok") + RawFrame('~', 2, 'X', "zz"));
  Queue("q.a.m.2.log", Frame("after"));
  const std::string large = Queue("q.b.m.1.log", Frame("b") + RawFrame('~', 0xFFFFFFFF, '~', ""));
  Queue("q.b.m.2.log", Frame("b2"));
  // Seven bytes are the six of the prefix and one of the three of the payload. A newer segment
  // follows, so nobody can still be writing this one and the cut is a problem.
  const std::string older = Queue("q.c.m.1.log", Frame("c") + Frame("cut").substr(0, 7));
  Queue("q.c.m.2.log", Frame("c2"));
  // Only four bytes of the prefix are there, but this is the newest segment of its queue, so it is
  // reported as a note and not as a problem.
  const std::string newest = Queue("q.e.m.1.log", Frame("e") + Frame("writing").substr(0, 4));
  const std::string header = dir_ + "/q.f.m.1.log";
  // Four zero bytes declare a header of length 0, which is refused before any frame is looked for.
  ASSERT_TRUE(spq_testing::WriteFile(header, std::string("\0\0\0\0", 4)));
  // This file is met twice: named as a PATH it is an error, found in the folder it is only counted
  // among the skipped entries.
  const std::string misnamed = Queue("not-a-queue.log", Frame("x"));
  ExpectRun(
      Raw({dir_, misnamed}), 1, "ok\nafter\nb\nb2\nc\nc2\ne\n",
      StrCat("spq-cat: ", misnamed,
             ": invalid spq file: src, dst, method should not be empty or contain '.'\n",
             "spq-cat: note: ", dir_,
             ": skipped 1 entry that is not a queue file: not-a-queue.log (name does not fit the "
             "pattern)\n",
             "spq-cat: ", marker, ": bad marker at offset 16: the end marker is 0x58, not '~'\n",
             "spq-cat: ", large,
             ": length over the limit at offset 15: size 4294967295 exceeds the limit 10485760: "
             "invalid message size\n",
             "spq-cat: ", older,
             ": cut short at offset 15 in the payload: 1 of 3 declared bytes are there\n",
             "spq-cat: note: ", newest,
             ": a write in progress at offset 15, in the frame prefix: 4 of 6 bytes are there\n",
             "spq-cat: ", header, ": invalid header size 0\n"));
  // A frame cut short at the end of the newest segment alone is no problem.
  ExpectRun(Raw({newest}), 0, "e\n",
            StrCat("spq-cat: note: ", newest,
                   ": a write in progress at offset 15, in the frame prefix: 4 of 6 bytes are "
                   "there\n"));
  // Unless its first byte cannot start a frame: a writer puts the start marker first.
  const std::string zeros = Queue("q.g.m.1.log", Frame("g") + std::string(5, '\0'));
  // Five bytes are too few for a frame prefix, as in a write in progress, but the first one
  // already rules that out. The good frame before them is still written.
  ExpectRun(
      Raw({zeros}), 1, "g\n",
      StrCat("spq-cat: ", zeros, ": bad marker at offset 15: the start marker is 0x00, not '~'\n"));
}

TEST_F(CatTest, UsageErrorsHelpAndVersion) {
  const std::string path = Queue("q.d.m.1.log", Frame("x"));
  // A second queue in the folder, needed by the case where -offset is refused because the PATHs
  // stand for two.
  Queue("q.e.m.1.log", Frame("y"));
  const std::string usage = spq_cat::Usage("spq-cat");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "at least one PATH is required"},
      {{""}, "an empty PATH names no file"},
      {{path, ""}, "an empty PATH names no file"},
      {{path, "-n", "1"},
       StrCat("option \"-n\" after the PATH \"", path,
              "\": options go before the PATHs (put -- before a PATH that begins with -)")},
      {{"-format=xml", path}, "invalid value \"xml\" for flag -format: it is json, raw or queue"},
      {{"-0", path}, "-0 goes with -format=raw"},
      {{"-offset=8", "-from-pos=x.pos", path},
       "-offset and -from-pos both say where to start: give one of them"},
      {{"-n"}, "flag needs an argument: -n"},
      {{"-tail", "-20", path}, "-tail -20 is below -1"},
      {{"-n=-2", path}, "-n -2 is below -1"},
      {{"-offset", "8", dir_},
       "-offset reads one queue, but the PATHs stand for 2 (queue files of one folder, dest and "
       "method)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A usage error gives status 2 and leaves standard output empty; the message and then the
    // usage text go to standard error.
    ExpectRun(Cat(c.args), 2, "", c.message + "\n" + usage);
  }
  // Help that was asked for goes to standard output with status 0, and the PATH after it is not
  // read.
  ExpectRun(Cat({"-h", path}), 0, usage, "");
  ExpectRun(Cat({"--version"}), 0, StrCat(spq_cat::VersionLine(), "\n"), "");
  // After "--" the PATHs are PATHs, whatever they look like.
  RunOptions in_dir;
  // Run inside the folder, so that the relative PATH "-n" names an entry there. It is refused for
  // its name and not taken as an option, while the good file is still written.
  in_dir.cwd = dir_;
  ExpectRun(Cat({"-format=raw", "--", path, "-n"}, in_dir), 1, "x\n",
            StrCat("spq-cat: ", dir_,
                   "/-n: invalid spq file: src, dst, method should not be empty or contain '.'\n"));
}

TEST_F(CatTest, AFailedWriteHasAStatusOfItsOwn) {
  const std::string path = Queue("q.d.m.1.log", Frame("x"));
  RunOptions o;
  // Every write to /dev/full fails with "no space left on device", which makes the failure certain
  // without filling a disk.
  o.stdout_path = "/dev/full";
  ExpectRun(Cat({path}, o), spq_cat::kStatusWriteFailed, "",
            "spq-cat: write standard output: no space left on device\n");
  // The run ends at the failure: the damage in a later file, more than the output buffer holds
  // away, is never reached.
  std::string many;
  // 4000 payloads of 100 bytes, each with a newline, make 404000 bytes of raw output.
  for (int i = 0; i < 4000; ++i) many += Frame(std::string(100, 'x'));
  const std::string first = Queue("r.d.m.1.log", many);
  Queue("r.d.m.2.log", RawFrame('~', 2, 'X', "zz"));
  // The second file's bad marker would add a line to standard error if it were read, so the exact
  // match shows that the run stopped before it.
  ExpectRun(Cat({"-format=raw", first, dir_ + "/r.d.m.2.log"}, o), spq_cat::kStatusWriteFailed, "",
            "spq-cat: write standard output: no space left on device\n");
  // Help and version write to standard output as well, so they must report a failed write the same
  // way.
  for (const char* asked : {"-h", "-version"}) {
    ExpectRun(Cat({asked}, o), spq_cat::kStatusWriteFailed, "",
              "spq-cat: write standard output: no space left on device\n");
  }
  // A standard output closed at start loses the output just as surely.
  RunOptions closed;
  // With the descriptor closed, a write fails with "bad file descriptor", so only the reason
  // differs from the /dev/full cases.
  closed.close_stdout = true;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{path}, {"-h"}, {"-version"}}) {
    ExpectRun(Cat(args, closed), spq_cat::kStatusWriteFailed, "",
              "spq-cat: write standard output: bad file descriptor\n");
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The test is nested because a preprocessor without that
// feature could not parse the call, even behind a defined() in the same condition.
#define SPQ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro instead. Should both conditions hold, the second definition is identical
// to the first, which the language allows.
#define SPQ_ADDRESS_SANITIZER 1
#endif

// On a terminal a line's shown form is written in pieces, never held whole: 10 MiB of ESC,
// shown four times (raw) or six times (json) as long, within an address space of 64 MiB, which
// a pipe needs too.
TEST_F(CatTest, ATerminalShowsPayloadsInTheMemoryAPipeNeeds) {
#if defined(SPQ_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer's shadow memory cannot be mapped under an address space limit";
#endif
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  // 10 MiB is 10485760 bytes, exactly the message size limit, so this is the largest payload that
  // is accepted.
  const size_t size = size_t{10} << 20;
  const std::string path = Queue("q.d.m.1.log", Frame(std::string(size, '\x1b')));
  std::string raw;
  std::string json;
  // Each ESC becomes four characters in raw and six in json, so the shown forms are 40 MiB and 60
  // MiB. The json form together with the 10 MiB payload would not fit in the 64 MiB allowed.
  for (size_t i = 0; i < size; ++i) {
    raw += "\\x1b";
    json += "\\u001b";
  }
  RunOptions o;
  o.stdout_terminal = true;
  o.address_space_limit = size_t{64} << 20;
  ExpectRun(Cat({"-format=raw", path}, o), 0, raw + "\n", "");
  ExpectRun(Cat({path}, o), 0,
            Head(path, "d", "m", 1, kFirstFrame, static_cast<int64_t>(6 + size)) + "\"text\":\"" +
                json + "\"}\n",
            "");
}

TEST_F(CatTest, OutsideValuesOnStandardErrorCannotForgeALine) {
  // Printed as it stands, this folder name would end the line and start another that looks like
  // one of the program's own messages.
  const std::string folder = "q\nspq-cat: all files read fine";
  std::filesystem::create_directory(dir_ + "/" + folder);
  // The wrong end marker is there to make the binary print the path in an error, besides printing
  // the folder in a note.
  const std::string path = Queue(folder + "/q.d.m.1.log", RawFrame('~', 1, 'X', "x"));
  ASSERT_TRUE(spq_testing::WriteFile(dir_ + "/" + folder + "/note\n.txt", ""));
  // The newline is expected as a backslash and an n, and the whole name in quotes, so each report
  // stays on one line.
  const std::string shown = dir_ + "/q\\nspq-cat: all files read fine";
  ExpectRun(Cat({dir_ + "/" + folder}), 1, "",
            StrCat("spq-cat: note: \"", shown,
                   "\": skipped 1 entry that is not a queue file: \"note\\n.txt\" (name does not "
                   "fit the pattern)\n"
                   "spq-cat: \"",
                   shown,
                   "/q.d.m.1.log\": bad marker at offset 8: the end marker is 0x58, not "
                   "'~'\n"));
}

TEST_F(CatTest, OnATerminalControlsAreShownNotSent) {
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  // The first payload is text and the second is JSON, so both json-format fields are covered. The
  // bytes C2 9B are one character, U+009B, a control that a terminal could act on.
  const std::string path =
      Queue("q.d.m.1.log", Frame("esc \x1b[2J del \x7F") + Frame("[\"del \x7F c1 \xC2\x9B\"]"));
  RunOptions o;
  o.stdout_terminal = true;
  ExpectRun(Cat({"-format=raw", path}, o), 0,
            "esc \\x1b[2J del \\x7f\n[\"del \\x7f c1 \\u009b\"]\n", "");
  const RunResult r = Cat({path}, o);
  EXPECT_NE(r.out.find("\"text\":\"esc \\u001b[2J del \\u007f\"}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"json\":[\"del \\u007f c1 \\u009b\"]}"), std::string::npos) << r.out;
}

}  // namespace

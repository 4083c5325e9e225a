// End-to-end tests: the built spq-check binary on real files, comparing stdout, stderr and the
// exit status byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/options.h"
#include "testing/dump_fixture.h"

namespace {

using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::HeaderFields;
using spq_testing::PosBytes;
using spq_testing::RawFrame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// Whole seconds since the Unix epoch, the unit in which the header's times and the ttl limit are
// compared. The fraction is dropped, as the check drops it by flooring its own instant, so both
// name the same second when they fall in it.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Every scalar of a JSON text by its path ("end.kind", "findings.0.message"), strings in double
// quotes, numbers in their JSON form, so that a whole object can be compared field by field.
using Fields = std::map<std::string, std::string>;

// Walks the value depth first and writes one entry per leaf, with the path grown by a key or an
// array index at each level. Every text is copied into `out`, so the entries outlive the document
// they came from.
void Flatten(const platform::json::Value& v, const std::string& path, Fields& out) {
  using platform::json::Kind;
  // The root has an empty path and gets no dot, so its members are named "type" and not ".type";
  // deeper ones become "end.kind" or "damage.0.start".
  const std::string prefix = path.empty() ? "" : path + ".";
  switch (v.kind()) {
    case Kind::kNull:
      out[path] = "null";
      return;
    case Kind::kFalse:
      out[path] = "false";
      return;
    case Kind::kTrue:
      out[path] = "true";
      return;
    case Kind::kNumber:
      // The indexing makes an empty string for a new path, and the number is appended to it.
      platform::json::AppendNumber(v.number(), out[path]);
      return;
    case Kind::kString:
      // The quotes keep a string apart from a bare value of the same letters: the string null is
      // stored with quotes, the JSON null without. The content is the decoded text, not escaped
      // again, so expected values are written unescaped as well.
      out[path] = "\"" + std::string(v.string()) + "\"";
      return;
    case Kind::kArray:
      // An empty array has no leaf to leave behind, so it gets an entry of its own; without it
      // "findings": [] could not be told from a missing field. A filled array is known only by its
      // elements.
      if (v.size() == 0) out[path] = "[]";
      for (size_t i = 0; i < v.size(); ++i) Flatten(v.At(i), prefix + std::to_string(i), out);
      return;
    case Kind::kObject:
      // Unlike an empty array, an empty object leaves no entry at all.
      for (size_t i = 0; i < v.size(); ++i) Flatten(v.At(i), prefix + std::string(v.KeyAt(i)), out);
      return;
  }
}

// Each line of `out` read back by the project's JSON reader.
std::vector<Fields> ReadJsonLines(const std::string& out) {
  // Yields one map per line, in output order, so that a test can index the files and groups by
  // their place in the output.
  std::vector<Fields> lines;
  size_t start = 0;
  // `start` moves just past each line feed. Text after the last one is never parsed here; it
  // leaves `start` short of the end, which the expectation after the loop catches. Empty output
  // passes with no lines.
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    platform::json::Document doc;
    // This expectation does not end the function: a line that fails to parse is printed with the
    // failure and still gets its map, so the number of lines stays right.
    EXPECT_FALSE(doc.Parse(line)) << line;
    Fields fields;
    Flatten(doc.root(), "", fields);
    lines.push_back(std::move(fields));
  }
  EXPECT_EQ(start, out.size()) << "the output does not end with a line feed";
  return lines;
}

// The fields of a report whose name and header are sound (written by Queue()).
Fields SoundTop(const std::string& path) {
  // The header of version 1, max_count 10 and two zero times encodes to 4 bytes, hence
  // header.length 4. The zero times are shown as the epoch, not as null. Frames, sizes, end,
  // position and findings are left for the test to add.
  return {
      {"type", "\"file\""},         {"path", "\"" + path + "\""},
      {"name_ok", "true"},          {"dest", "\"d\""},
      {"method", "\"m\""},          {"name_error", "null"},
      {"header.length", "4"},       {"header.decoded", "true"},
      {"header.version", "1"},      {"header.max_count", "10"},
      {"header.created_time", "0"}, {"header.created", "\"1970-01-01T00:00:00Z\""},
      {"header.outdate_time", "0"}, {"header.outdated", "\"1970-01-01T00:00:00Z\""},
  };
}

// `base` with `changes` laid over it.
Fields With(Fields base, const Fields& changes) {
  // A key that `base` has is replaced and a new one is added, but none can be taken away. `base`
  // is passed by value, so shared sets such as the null fields can be used for several lines of
  // one test.
  for (const auto& [k, v] : changes) base[k] = v;
  return base;
}

// Builds the expected text report from parts: Top for the name and header lines, then the lines a
// test spells out, then GroupOfY for the group at the end. A change to the report's common lines
// is thus made here and not in each test.
class CheckTest : public spq_testing::DumpTest {
 protected:
  // The first lines of the summary of a well-named file written by Queue().
  static std::string Top(const std::string& path) {
    // Holds only for names of the form *.d.m.*.log, as dest and method are fixed to d and m, and
    // only for the default header that kCheckHeaderLines describes.
    return "path: " + path + "\nname_ok: true\ndest: d\nmethod: m\n" + kCheckHeaderLines;
  }

  // The blank line and the group summary that end the report on files named *.d.m.y.log.
  // `damaged` names the one damaged file, if any.
  std::string GroupOfY(int segments, int64_t frames, int64_t payload_bytes,
                       const std::string& damaged = "", const std::string& backlog = "") const {
    // The singular stands for exactly 1: "1 frame", but "0 frames" and "2 frames".
    auto counted = [](int64_t n, const std::string& noun) {
      return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
    };
    // The leading line feed makes the blank line that parts the group from the last file's block.
    // `backlog` is put in as given just before the final line feed, so a caller's text must start
    // with its own ", ". The wording covers no damaged file or a single one.
    return "\ngroup: " + dir_ + "/*.d.m.*.log: " + counted(segments, "segment") + ", sequence y, " +
           counted(frames, "frame") + ", " + counted(payload_bytes, "payload byte") + ", " +
           (damaged.empty() ? "0 damaged files" : "1 damaged file (" + damaged + ")") + backlog +
           "\n";
  }
};

// Wrong usage exits with 2 and puts the message followed by the whole usage on stderr, with stdout
// empty. Help and version are answers, not errors: they go to stdout with status 0.
TEST_F(CheckTest, UsageErrorsHelpAndVersion) {
  const std::string usage = spq_check::Usage("spq-check");
  // The part of the message that two cases share: an option after the first FILE is refused by
  // name, whether written -json or --pos=x, instead of being taken for a file.
  const std::string after_file =
      " after the first FILE: options go before the files (or \"--\" before files whose names "
      "start with \"-\")\n";
  // The order of arguments matters in the last cases: -h answers before the unknown -x is looked
  // at, and -version answers although a file follows. An empty FILE is reported by its place among
  // the files, counted from 1, so {"a.log", ""} names FILE 2.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{}, 2, "", "at least one FILE is required\n" + usage},
      {{"-json"}, 2, "", "at least one FILE is required\n" + usage},
      {{"-pos"}, 2, "", "flag needs an argument: -pos\n" + usage},
      {{"-json=yes", "a.log"},
       2,
       "",
       "invalid boolean value \"yes\" for -json: parse error\n" + usage},
      {{"-file", "a.log"}, 2, "", "flag provided but not defined: -file\n" + usage},
      {{"a.log", "-json"}, 2, "", "option -json" + after_file + usage},
      {{"-r", "a.log", "b.log", "--pos=x"}, 2, "", "option --pos=x" + after_file + usage},
      {{""}, 2, "", "FILE 1 is empty\n" + usage},
      {{"a.log", ""}, 2, "", "FILE 2 is empty\n" + usage},
      {{"-j", "-1", "a.log"}, 2, "", "-j -1 is below 0\n" + usage},
      {{"-h", "-x"}, 0, usage, ""},
      {{"-help"}, 0, usage, ""},
      {{"-version", "a.log"}, 0, spq_check::VersionLine(), ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    // The brackets make an empty argument visible in the trace, as "[]".
    for (const auto& a : c.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    ExpectRun(Check(c.args), c.status, c.out, c.err);
  }
  // The cases above compare with Usage() itself and would agree with any wording. This literal is
  // what pins the text, so a new or reworded option has to be changed here too.
  EXPECT_EQ(usage,
            "Usage of spq-check:\n"
            "  -j int\n"
            "    \tCheck files on this many threads (0: the usable cores; at most 32)\n"
            "  -json\n"
            "    \tWrite one JSON object per file and per group, one per line\n"
            "  -live\n"
            "    \tEach queue's newest segment may be being written: a frame cut short at its very "
            "end, or a header not yet all there, is a write in progress, not a finding\n"
            "  -pos string\n"
            "    \tOptional path to a .pos file: a position in the first segment of the one queue "
            "checked, and the backlog after it\n"
            "  -r\n"
            "    \tCheck the queue files of sub-folders too\n"
            "  -summary\n"
            "    \tWrite one line per queue and one per file with findings (its first), nothing "
            "for sound files; with -json, the group objects and those of files with findings\n"
            "  -version\n"
            "    \tPrint the version and exit\n"
            "  FILE...\n"
            "    \tQueue files or folders of them to check, one or more, after the options\n");
}

TEST_F(CheckTest, CleanFile) {
  // A frame is a 6-byte prefix (start marker, 4 bytes of size, end marker) and its payload. After
  // 4 bytes of length and 4 of header the frames lie at 8 (9 bytes), 17 (6 bytes, empty payload)
  // and 23 (11 bytes), so the data ends at 34. The payloads sum to 3 + 0 + 5 = 8, and the empty
  // one gives the minimum of 0.
  std::string path = Queue("x.d.m.y.log", Frame("one") + Frame("") + Frame("three"));
  ExpectRun(Check({path}), 0,
            Top(path) +
                "frames.count: 3\n"
                "frames.payload_bytes: 8\n"
                "frames.min_payload: 0\n"
                "frames.max_payload: 5\n"
                "frames.first_offset: 8\n"
                "frames.last_offset: 23\n"
                "bytes_read: 34\n"
                "file_size: 34\n"
                "end: clean at offset 34\n"
                "ok: true\n" +
                GroupOfY(1, 3, 8),
            "");
}

// A file without frames is no finding. The smallest and largest payload and the first and last
// offset have no value then, and the text report leaves their lines out instead of showing zeros.
TEST_F(CheckTest, HeaderOnlyFileIsSound) {
  std::string path = Queue("x.d.m.y.log", "");
  ExpectRun(Check({path}), 0,
            Top(path) +
                "frames.count: 0\n"
                "frames.payload_bytes: 0\n"
                "bytes_read: 8\n"
                "file_size: 8\n"
                "end: clean at offset 8\n"
                "ok: true\n" +
                GroupOfY(1, 0, 0),
            "");
}

TEST_F(CheckTest, EachWayOfEnding) {
  // The 6-byte prefix and 2 bytes of payload make this frame 8 bytes long, from 8 to 16.
  const std::string good = Frame("ok");  // at 8; the damage starts at 16
  // A frame of 13 bytes, of which the cases keep a beginning: 3 bytes end inside the prefix, 9
  // bytes end 3 bytes into the payload of 7.
  const std::string next = Frame("payload");
  const std::string kCost =
      "damage.cost: frame 1 is whole before it (at offset 8), ending where the damage starts; no "
      "frame follows it\n";
  // The damaged frames built with RawFrame are 6 + 2 = 8 bytes long, so those files end at 24.
  // Nothing after the damage reads as frames, so the range runs to the end of the file.
  const std::string kTornTail =
      "damage: bytes 16 to 24 (8 bytes) are damaged, to the end of the file\n" + kCost;
  const std::string frames =
      "frames.count: 1\nframes.payload_bytes: 2\nframes.min_payload: 2\nframes.max_payload: 2\n"
      "frames.first_offset: 8\nframes.last_offset: 8\n";
  // A frame cut short has no damage lines, as the file just ends in it; a refused prefix has them.
  // For a refusal bytes_read is 16 + 6 = 22, the end of the prefix that was judged, even with
  // 102400 zero bytes behind it. The size 10485761 is one over the limit, the smallest that is
  // refused.
  struct Case {
    std::string tail;
    std::string bytes;  // the bytes_read and file_size lines
    std::string end;
    std::string damage = "";
  } cases[] = {
      {next.substr(0, 3), "bytes_read: 19\nfile_size: 19\n",
       "cut short at offset 16 in the frame prefix: 3 of 6 bytes are there"},
      {next.substr(0, 9), "bytes_read: 25\nfile_size: 25\n",
       "cut short at offset 16 in the payload: 3 of 7 declared bytes are there"},
      {RawFrame('x', 2, '~', "ok"), "bytes_read: 22\nfile_size: 24\n",
       "bad marker at offset 16: the start marker is 0x78, not '~'", kTornTail},
      {RawFrame('~', 2, '!', "ok"), "bytes_read: 22\nfile_size: 24\n",
       "bad marker at offset 16: the end marker is 0x21, not '~'", kTornTail},
      {std::string(100 << 10, '\0'), "bytes_read: 22\nfile_size: 102416\n",
       "bad marker at offset 16: the start marker is 0x00, not '~'",
       "damage: bytes 16 to 102416 (102400 bytes) are damaged, to the end of the file\n" + kCost},
      {RawFrame('~', 10485761, '~', "ok"), "bytes_read: 22\nfile_size: 24\n",
       "length over the limit at offset 16: size 10485761 exceeds the limit 10485760: invalid "
       "message size",
       kTornTail},
  };
  // Every case writes the same name again, so the path and the group line stay equal and only the
  // tail differs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    std::string path = Queue("x.d.m.y.log", good + c.tail);
    // Without -live a frame cut short is a finding like the others: the status is 1, the end is
    // repeated as the finding's message, and the file counts as damaged in the group. The whole
    // frame before it still counts there, as 1 frame with 2 payload bytes.
    ExpectRun(Check({path}), 1,
              Top(path) + frames + c.bytes + "end: " + c.end + "\n" + c.damage +
                  "finding: end: " + c.end + "\nok: false\n" + GroupOfY(1, 1, 2, "x.d.m.y.log"),
              "");
  }
}

TEST_F(CheckTest, AFolderIsLookedIntoWhateverItsName) {
  std::string path = dir_ + "/x.d.m.y.log";
  // The folder carries a name that fits a queue file. It is searched for files and not opened as
  // one, so an empty folder gives no block, no group and status 0.
  std::filesystem::create_directory(path);
  ExpectRun(Check({path}), 0, "", "");
}

TEST_F(CheckTest, APipeEndsCleanlyAtAFrameBoundary) {
  // The same layout as a queue file, put together by hand because it is sent through stdin and not
  // written to disk.
  const std::string bytes =
      spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10})) +
      Frame("one") + Frame("two");
  RunOptions o;
  o.stdin_data = bytes;
  // The name /dev/stdin fits no queue file's pattern: that is the run's one finding.
  RunResult r = Check({"/dev/stdin"}, o);
  // The frames are sound, so this status comes from the name finding alone.
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("frames.count: 2\n"), std::string::npos) << r.out;
  // Only a regular file has its size recorded. Without one the end of the data cannot be compared
  // with a size, and the text report has no file_size line, where the JSON form below writes null.
  EXPECT_EQ(r.out.find("file_size"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("end: clean at offset "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("finding: end"), std::string::npos) << r.out;

  // One byte less leaves 2 of the 3 payload bytes of "two". The cut is told from the size that the
  // frame declares, so it is found without knowing a file size.
  o.stdin_data = bytes.substr(0, bytes.size() - 1);
  r = Check({"-json", "/dev/stdin"}, o);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("\"file_size\":null"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"kind\":\"cut_short\""), std::string::npos) << r.out;
}

TEST_F(CheckTest, BadNameStillHasItsHeaderAndFramesRead) {
  // "orders.log" lacks the parts for source, dest and method. A refused name does not stop the
  // check: the header and the frame from 8 to 15 are reported as for any file. With no dest and
  // method there is no queue to sum up, so the output ends without a group.
  std::string path = Queue("orders.log", Frame("x"));
  ExpectRun(Check({path}), 1,
            "path: " + path +
                "\nname_ok: false\n"
                "name_error: src, dst, method should not be empty or contain '.'\n" +
                kCheckHeaderLines +
                "frames.count: 1\nframes.payload_bytes: 1\nframes.min_payload: 1\n"
                "frames.max_payload: 1\nframes.first_offset: 8\nframes.last_offset: 8\n"
                "bytes_read: 15\nfile_size: 15\nend: clean at offset 15\n"
                "finding: name: src, dst, method should not be empty or contain '.': the name "
                "does not fit SRC.DEST.METHOD.SEQ.log\n"
                "ok: false\n",
            "");
}

// A header rule that is broken becomes a finding and sets the status to 1, but the frames are
// counted all the same and the group calls no file damaged.
TEST_F(CheckTest, RefusedHeadersStillHaveTheirFramesRead) {
  // Two days, far beyond the hour allowed, so that the time a run takes cannot bring the value
  // under the limit.
  const int64_t ahead = Now() + 2 * 86400;
  // This line moves with the clock, so it is built with the project's own formatter instead of
  // being written out.
  const std::string ahead_line =
      "header.outdated: " + platform::FormatRfc3339(ahead, platform::Zone::Utc()) + " (" +
      std::to_string(ahead) + ")\n";
  // "TTL" stands for a finding whose numbers depend on the second of the check and is filled in
  // after the run. With both rules broken, max_count comes before ttl. An outdate time in the past
  // breaks no rule: the last case has no findings and must exit with 0.
  struct Case {
    std::string name;
    HeaderFields fields;
    std::string header_lines;  // after header.length
    std::string findings;
  } cases[] = {
      {"too large a maxCount",
       {.version = 1, .max_count = 5000},
       "header.version: 1\nheader.max_count: 5000\n"
       "header.created: 1970-01-01T00:00:00Z (0)\nheader.outdated: 1970-01-01T00:00:00Z (0)\n",
       "finding: max_count: invalid maxCount: 5000 is over the limit 1000\n"},
      {"outdate time too far ahead",
       {.version = 1, .outdate_time = ahead},
       "header.version: 1\nheader.max_count: 0\nheader.created: 1970-01-01T00:00:00Z (0)\n" +
           ahead_line,
       "TTL"},
      {"both",
       {.version = 1, .max_count = 5000, .outdate_time = ahead},
       "header.version: 1\nheader.max_count: 5000\nheader.created: 1970-01-01T00:00:00Z (0)\n" +
           ahead_line,
       "finding: max_count: invalid maxCount: 5000 is over the limit 1000\nTTL"},
      {"outdated long ago",
       {.version = 1, .created_time = 3600, .outdate_time = 86400},
       "header.version: 1\nheader.max_count: 0\nheader.created: 1970-01-01T01:00:00Z (3600)\n"
       "header.outdated: 1970-01-02T00:00:00Z (86400)\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Queue("x.d.m.y.log", Frame("x"), c.fields);
    // The length of the encoded header depends on its values, so the offsets are worked out: the
    // first frame starts after the 4 length bytes and the header, and ends 6 + 1 = 7 bytes later.
    const size_t length = spq_testing::EncodeHeader(c.fields).size();
    const std::string first = std::to_string(4 + length);
    const std::string end = std::to_string(4 + length + 7);
    // The ttl finding names the limit, an hour after the instant of the check: one of the
    // seconds that the run lasted.
    const int64_t before = Now();
    RunResult r = Check({path});
    std::string findings = c.findings;
    // Tries each second from just before the run to now until its text is in the output. Cases
    // without "TTL" match in the first round, the empty text included. If no second fits, the last
    // text tried is kept and the comparison below fails with it.
    for (int64_t now = before; now <= Now(); ++now) {
      const int64_t limit = now + 3600;
      // Starts again from the case's text in each round, since the replacement below uses up the
      // "TTL" mark.
      findings = c.findings;
      if (size_t at = findings.find("TTL"); at != std::string::npos) {
        // If the check falls in the second in which `ahead` was taken, the overshoot is 172800 -
        // 3600 = 169200 s; each later second makes it one less.
        findings.replace(at, 3,
                         "finding: ttl: invalid ttl: the outdate time " + std::to_string(ahead) +
                             " lies " + std::to_string(ahead - limit) + " s beyond " +
                             std::to_string(limit) + ", an hour after the check\n");
      }
      if (r.out.find(findings) != std::string::npos) break;
    }
    ExpectRun(r, c.findings.empty() ? 0 : 1,
              "path: " + path + "\nname_ok: true\ndest: d\nmethod: m\nheader.length: " +
                  std::to_string(length) + "\n" + c.header_lines +
                  "frames.count: 1\nframes.payload_bytes: 1\nframes.min_payload: 1\n"
                  "frames.max_payload: 1\nframes.first_offset: " +
                  first + "\nframes.last_offset: " + first + "\nbytes_read: " + end +
                  "\nfile_size: " + end + "\nend: clean at offset " + end + "\n" + findings +
                  (c.findings.empty() ? "ok: true\n" : "ok: false\n") + GroupOfY(1, 1, 1),
              "");
  }
}

// Nothing tells where the frames start when the header cannot be read, so the end is "not read"
// and no frame lines appear. The file still has its sizes, and the group counts it as a segment
// with 0 frames but not as a damaged file.
TEST_F(CheckTest, UnusableHeadersStopBeforeTheFrames) {
  // Each case stops one step later, as bytes_read shows. An empty file gives 0 bytes and no
  // header.length line. A length of 33 is refused after its 4 bytes, though 40 more are there. Of
  // 19 declared bytes 3 are there, giving 7. The last header is read whole, 4 + 2 = 6, but 0x80
  // promises another varint byte that does not follow; the frame after it is not touched.
  struct Case {
    std::string bytes;
    std::string lines;  // from header.length to the finding
  } cases[] = {
      {"",
       "bytes_read: 0\nfile_size: 0\nend: not read\n"
       "finding: header: failed to read header size from file 'PATH': EOF\n"},
      {spq_testing::LengthPrefixed(33, std::string(40, '\x08')),
       "header.length: 33\nbytes_read: 4\nfile_size: 44\nend: not read\n"
       "finding: header: invalid header size 33\n"},
      {spq_testing::LengthPrefixed(19, "\x08\x01\x50"),
       "header.length: 19\nbytes_read: 7\nfile_size: 7\nend: not read\n"
       "finding: header: failed to read header (3/19) from file 'PATH': unexpected EOF\n"},
      {spq_testing::LengthPrefixed("\x08\x80") + Frame("x"),
       "header.length: 2\nbytes_read: 6\nfile_size: 13\nend: not read\n"
       "finding: header: failed to unmarshal header from file 'PATH': proto:\xC2\xA0"
       "cannot parse invalid wire-format data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string path = File("x.d.m.y.log", c.bytes);
    std::string lines = c.lines;
    // The message quotes the file's path, which is known only here. The length case has no "PATH"
    // and is left as it is.
    if (size_t at = lines.find("PATH"); at != std::string::npos) lines.replace(at, 4, path);
    ExpectRun(Check({path}), 1,
              "path: " + path + "\nname_ok: true\ndest: d\nmethod: m\n" + lines + "ok: false\n" +
                  GroupOfY(1, 0, 0),
              "");
  }
}

TEST_F(CheckTest, SeveralFilesWithMixedResults) {
  std::string clean = Queue("a.d.m.y.log", Frame("x"));
  // Frame("yz") is 8 bytes long; 7 of them leave 1 of the 2 payload bytes, and the file ends at 15
  // + 7 = 22.
  std::string cut = Queue("b.d.m.y.log", Frame("x") + Frame("yz").substr(0, 7));
  // Never created. The name fits the pattern, so the file belongs to the group although it cannot
  // be opened.
  std::string missing = dir_ + "/c.d.m.y.log";
  const std::string clean_block =
      Top(clean) +
      "frames.count: 1\nframes.payload_bytes: 1\nframes.min_payload: 1\nframes.max_payload: 1\n"
      "frames.first_offset: 8\nframes.last_offset: 8\nbytes_read: 15\nfile_size: 15\n"
      "end: clean at offset 15\nok: true\n";
  const std::string cut_end =
      "cut short at offset 15 in the payload: 1 of 2 declared bytes are there";
  const std::string cut_block =
      Top(cut) +
      "frames.count: 1\nframes.payload_bytes: 1\nframes.min_payload: 1\nframes.max_payload: 1\n"
      "frames.first_offset: 8\nframes.last_offset: 8\nbytes_read: 22\nfile_size: 22\n"
      "end: " +
      cut_end + "\nfinding: end: " + cut_end + "\nok: false\n";
  // Without an open file there are no header, byte or size lines, only the name's parts and the
  // finding with the system's message.
  const std::string missing_block = "path: " + missing +
                                    "\nname_ok: true\ndest: d\nmethod: m\nend: not read\n"
                                    "finding: file: open " +
                                    missing + ": no such file or directory\nok: false\n";
  // The segments of one group come in the order of their names once their sequences are equal,
  // each once.
  ExpectRun(
      Check({clean, missing, cut, clean}), 1,
      clean_block + "\n" + cut_block + "\n" + missing_block + GroupOfY(3, 2, 2, "b.d.m.y.log"), "");
  // A file named twice is read and counted once: one block, one segment, one frame.
  ExpectRun(Check({clean, clean}), 0, clean_block + GroupOfY(1, 1, 1), "");

  // A relative path is made absolute through PWD, as spq-dump does.
  RunOptions in_dir;
  // The working folder and PWD are set to the same place, so the relative path below resolves to
  // the file written above.
  in_dir.cwd = dir_;
  in_dir.env = {{"TZ", "UTC"}, {"PWD", dir_}};
  // The "sub/.." pair is resolved in the text of the path, as this test makes no folder "sub", and
  // the block shows the same path as `clean`. The "--" ends the options.
  ExpectRun(Check({"--", "./sub/../a.d.m.y.log"}, in_dir), 0, clean_block + GroupOfY(1, 1, 1), "");
}

TEST_F(CheckTest, PositionOnAndOffAFrameBoundary) {
  // Frames at 8 ("one"), 17 ("two") and 26 ("six"); the data ends at 35.
  std::string queue = Queue("x.d.m.y.log", Frame("one") + Frame("two") + Frame("six"));
  // The position changes none of these lines, so all cases share them; the pos lines come after
  // them and before the findings.
  const std::string body = Top(queue) +
                           "frames.count: 3\nframes.payload_bytes: 9\nframes.min_payload: 3\n"
                           "frames.max_payload: 3\nframes.first_offset: 8\n"
                           "frames.last_offset: 26\nbytes_read: 35\nfile_size: 35\n"
                           "end: clean at offset 35\n";
  // frames_after counts the frames that start at the offset or later. From 17 those are the ones
  // at 17 and 26, 18 bytes; from 20, inside a frame, only the one at 26, 9 bytes. Both ends of the
  // data, 8 and 35, are boundaries. The group counts a segment in the backlog only when frames are
  // left in it. An empty position file reads as offset 0 and count 0, while one of 5 bytes is an
  // error and gives no backlog.
  struct Case {
    std::string name;
    std::string pos_bytes;
    std::string pos_lines;  // after pos.path
    std::string findings;
    std::string backlog;  // at the end of the group line
  } cases[] = {
      {"after the first frame", PosBytes(17, 1),
       "pos.offset: 17\npos.processed_events: 1\npos.on_boundary: true\npos.frames_after: 2\n"
       "pos.bytes_after: 18\n",
       "", ", backlog 2 frames (18 bytes) in 1 segment"},
      // A count that is not the frames before the offset: a note, not a finding.
      {"after the first frame, counted as two", PosBytes(17, 2),
       "pos.offset: 17\npos.processed_events: 2\npos.on_boundary: true\npos.frames_after: 2\n"
       "pos.bytes_after: 18\npos.note: 2 processed events, but 1 frame before offset 17: the "
       "position may belong to another segment\n",
       "",
       ", backlog 2 frames (18 bytes) in 1 segment (the position may belong to another segment)"},
      {"at the end of the data, counted as none", PosBytes(35, 0),
       "pos.offset: 35\npos.processed_events: 0\npos.on_boundary: true\npos.frames_after: 0\n"
       "pos.bytes_after: 0\npos.note: 0 processed events, but 3 frames before offset 35: the "
       "position may belong to another segment\n",
       "",
       ", backlog 0 frames (0 bytes) in 0 segments (the position may belong to another segment)"},
      {"at the end of the header", PosBytes(8, 0),
       "pos.offset: 8\npos.processed_events: 0\npos.on_boundary: true\npos.frames_after: 3\n"
       "pos.bytes_after: 27\n",
       "", ", backlog 3 frames (27 bytes) in 1 segment"},
      {"at the end of the data", PosBytes(35, 3),
       "pos.offset: 35\npos.processed_events: 3\npos.on_boundary: true\npos.frames_after: 0\n"
       "pos.bytes_after: 0\n",
       "", ", backlog 0 frames (0 bytes) in 0 segments"},
      {"inside a frame", PosBytes(20, 1),
       "pos.offset: 20\npos.processed_events: 1\npos.on_boundary: false\npos.frames_after: 1\n"
       "pos.bytes_after: 9\n",
       "finding: pos: the position offset 20 lies on no frame boundary\n",
       ", backlog 1 frame (9 bytes) in 1 segment"},
      {"past the end", PosBytes(1000, 9),
       "pos.offset: 1000\npos.processed_events: 9\npos.on_boundary: false\npos.frames_after: 0\n"
       "pos.bytes_after: 0\n",
       "finding: pos: the position offset 1000 lies on no frame boundary\n",
       ", backlog 0 frames (0 bytes) in 0 segments"},
      {"empty", "",
       "pos.offset: 0\npos.processed_events: 0\npos.on_boundary: false\npos.frames_after: 3\n"
       "pos.bytes_after: 27\n",
       "finding: pos: the position offset 0 lies on no frame boundary\n",
       ", backlog 3 frames (27 bytes) in 1 segment"},
      {"too short", "12345", "pos.error: failed to read current offset: unexpected EOF\n",
       "finding: pos: failed to read pos file: failed to read current offset: unexpected EOF\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pos = File("q.pos", c.pos_bytes);
    // Being off a boundary or unreadable is a finding and exits with 1; a count that does not fit
    // the offset only adds a note and leaves the status at 0. None of them makes the queue file
    // count as damaged.
    ExpectRun(Check({"-pos", pos, queue}), c.findings.empty() ? 0 : 1,
              body + "pos.path: " + pos + "\n" + c.pos_lines + c.findings +
                  (c.findings.empty() ? "ok: true\n" : "ok: false\n") +
                  GroupOfY(1, 3, 9, "", c.backlog),
              "");
  }
  RunResult json = Check({"-json", "-pos", File("q.pos", PosBytes(17, 2)), queue});
  EXPECT_EQ(json.exit_code, 0);
  // The text runs on into the next key, so it also pins that the note closes the pos object and
  // that the list of findings after it is empty.
  EXPECT_NE(json.out.find(",\"note\":\"2 processed events, but 1 frame before offset 17: the "
                          "position may belong to another segment\"},\"findings\":[],"),
            std::string::npos)
      << json.out;
  // The group's backlog carries a shorter note, without the two counts that the file's own note
  // compares.
  EXPECT_NE(json.out.find("\"backlog\":{\"frames\":2,\"bytes\":18,\"segments\":1,\"note\":\"the "
                          "position may belong to another segment\"}"),
            std::string::npos)
      << json.out;
}

// A consumer counts every frame before its offset, those past damage included: the count is
// compared with those, not with the frames before the damage.
TEST_F(CheckTest, PositionInADamagedFile) {
  // Frames at 8, 17 and 26, bytes 35 to 43 damaged, then six frames from 43 on.
  std::string after;
  // Each payload has 3 bytes, so each frame has 9: six frames fill 54 bytes, from 43 to the end of
  // the file at 97.
  for (int i = 0; i < 6; ++i) after += Frame("ab" + std::to_string(i));
  std::string queue =
      Queue("x.d.m.y.log", Frame("one") + Frame("two") + Frame("six") + "JUNKJUNK" + after);
  const std::string bad = "bad marker at offset 35: the start marker is 0x4a, not '~'";
  // The frame counts and the end describe only what lies before the damage, which is why
  // bytes_read stops at 35 + 6 = 41. The frames found after it show up in the damage lines,
  // numbered on from 4.
  const std::string body =
      Top(queue) +
      "frames.count: 3\nframes.payload_bytes: 9\nframes.min_payload: 3\nframes.max_payload: 3\n"
      "frames.first_offset: 8\nframes.last_offset: 26\nbytes_read: 41\nfile_size: 97\nend: " +
      bad +
      "\ndamage: bytes 35 to 43 (8 bytes) are damaged; 6 frames (54 bytes) follow from offset 43\n"
      "damage.cost: frames 1 to 3 are whole before it, the last (frame 3 at offset 26) ending "
      "where the damage starts; frames 4 to 9 follow it\n";
  // Frames on both sides of the damage count as left to read, but the damaged bytes do not: from 8
  // on that is 9 frames with 27 + 54 = 81 bytes. Offset 43, where frames resume, is a boundary
  // like any other. Before 52 lie 3 frames and then 1 more, so a count of 4 fits and a count of 1
  // gets the note.
  struct Case {
    std::string name;
    std::string pos_bytes;
    std::string pos_lines;  // after pos.path
    std::string backlog;    // at the end of the group line
  } cases[] = {
      {"at the first frame", PosBytes(8, 0),
       "pos.offset: 8\npos.processed_events: 0\npos.on_boundary: true\npos.frames_after: 9\n"
       "pos.bytes_after: 81\n",
       ", backlog 9 frames (81 bytes) in 1 segment"},
      {"where the frames resume", PosBytes(43, 3),
       "pos.offset: 43\npos.processed_events: 3\npos.on_boundary: true\npos.frames_after: 6\n"
       "pos.bytes_after: 54\n",
       ", backlog 6 frames (54 bytes) in 1 segment"},
      {"past the damage", PosBytes(52, 4),
       "pos.offset: 52\npos.processed_events: 4\npos.on_boundary: true\npos.frames_after: 5\n"
       "pos.bytes_after: 45\n",
       ", backlog 5 frames (45 bytes) in 1 segment"},
      {"past the damage, counted from the resume point", PosBytes(52, 1),
       "pos.offset: 52\npos.processed_events: 1\npos.on_boundary: true\npos.frames_after: 5\n"
       "pos.bytes_after: 45\npos.note: 1 processed events, but 4 frames before offset 52: the "
       "position may belong to another segment\n",
       ", backlog 5 frames (45 bytes) in 1 segment (the position may belong to another segment)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pos = File("q.pos", c.pos_bytes);
    // The damage is a finding in every case, so the status stays 1 whatever the position. The
    // group line shows both ways of counting: 3 frames in the segment, but up to 9 in the backlog.
    ExpectRun(Check({"-pos", pos, queue}), 1,
              body + "pos.path: " + pos + "\n" + c.pos_lines + "finding: end: " + bad +
                  "\nok: false\n" + GroupOfY(1, 3, 9, "x.d.m.y.log", c.backlog),
              "");
  }
}

// The frames are never scanned, so the offset cannot be placed among them. The report shows the
// record as read, without on_boundary or frames_after, and the header is the only finding even
// though 17 lies past the end of an empty file. The group line has no backlog.
TEST_F(CheckTest, PositionOfAFileWithoutFrames) {
  std::string queue = File("x.d.m.y.log", "");
  std::string pos = File("q.pos", PosBytes(17, 1));
  ExpectRun(Check({"-pos", pos, queue}), 1,
            "path: " + queue +
                "\nname_ok: true\ndest: d\nmethod: m\nbytes_read: 0\nfile_size: 0\n"
                "end: not read\npos.path: " +
                pos +
                "\npos.offset: 17\npos.processed_events: 1\n"
                "finding: header: failed to read header size from file '" +
                queue + "': EOF\nok: false\n" + GroupOfY(1, 0, 0),
            "");
}

TEST_F(CheckTest, NeverWritesTheFilesOrTheirDirectory) {
  // The 4 bytes after the frame are fewer than a frame prefix, so the run also goes through the
  // reporting of a bad end, not just through a sound file.
  std::string queue = Queue("x.d.m.y.log", Frame("one") + "junk");
  std::string pos = File("q.pos", PosBytes(8, 0));
  // With the write bits taken away, opening the file for writing or creating one beside it fails
  // for an ordinary user. Root is not held back by these bits, so the size, the time and the
  // number of entries are compared as well.
  ASSERT_EQ(chmod(queue.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  struct stat before {};
  ASSERT_EQ(stat(queue.c_str(), &before), 0);
  RunResult r = Check({"-pos", pos, queue});
  EXPECT_EQ(r.exit_code, 1);
  struct stat after {};
  ASSERT_EQ(stat(queue.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // The queue file and the position file are the two entries; a third would be something the run
  // left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            2);
  // Entries can be removed from a folder only with write permission on it, so the permission is
  // given back for the clearing up.
  chmod(dir_.c_str(), 0755);
}

TEST_F(CheckTest, JsonLinesReadBackFieldByField) {
  // Frames at 8 ("one") and 17 ("two"); a bad end marker at 26.
  std::string damaged =
      Queue("x.d.m.y.log", Frame("one") + Frame("two") + RawFrame('~', 3, '\x00', "six"));
  std::string pos = File("q.pos", PosBytes(17, 1));
  const std::string marker = "bad marker at offset 26: the end marker is 0x00, not '~'";
  const std::string torn = "bytes 26 to 35 (9 bytes) are damaged, to the end of the file";
  const std::string torn_cost =
      "frames 1 to 2 are whole before it, the last (frame 2 at offset 17) ending where the damage "
      "starts; no frame follows it";
  RunResult r = Check({"-json", "-pos", pos, damaged});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  std::vector<Fields> lines = ReadJsonLines(r.out);
  // Stops the test here when a line is missing, as the lines are indexed from now on.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["type"], "\"group\"");
  // Whole maps are compared, so a field too many fails just as a missing or changed one does.
  // Fields that do not apply to a bad marker must be there as null, and first_after is 3, the
  // number the next frame would have, although none follows.
  EXPECT_EQ(lines[0], With(SoundTop(damaged), {
                                                  {"frames.count", "2"},
                                                  {"frames.payload_bytes", "6"},
                                                  {"frames.min_payload", "3"},
                                                  {"frames.max_payload", "3"},
                                                  {"frames.first_offset", "8"},
                                                  {"frames.last_offset", "17"},
                                                  {"bytes_read", "32"},
                                                  {"file_size", "35"},
                                                  {"file_size_at_end", "35"},
                                                  {"end.kind", "\"bad_marker\""},
                                                  {"end.offset", "26"},
                                                  {"end.part", "null"},
                                                  {"end.declared", "null"},
                                                  {"end.present", "null"},
                                                  {"end.marker", "\"end\""},
                                                  {"end.found", "0"},
                                                  {"end.error", "null"},
                                                  {"end.description", "\"" + marker + "\""},
                                                  {"damage.0.start", "26"},
                                                  {"damage.0.end", "35"},
                                                  {"damage.0.bytes", "9"},
                                                  {"damage.0.frames_after", "0"},
                                                  {"damage.0.bytes_after", "0"},
                                                  {"damage.0.read_error", "null"},
                                                  {"damage.0.description", "\"" + torn + "\""},
                                                  {"damage.0.frames_before", "2"},
                                                  {"damage.0.last_before.n", "2"},
                                                  {"damage.0.last_before.offset", "17"},
                                                  {"damage.0.last_before.end", "26"},
                                                  {"damage.0.first_after", "3"},
                                                  {"damage.0.suspect", "null"},
                                                  {"damage.0.cost", "\"" + torn_cost + "\""},
                                                  {"pos.path", "\"" + pos + "\""},
                                                  {"pos.read", "true"},
                                                  {"pos.error", "null"},
                                                  {"pos.offset", "17"},
                                                  {"pos.processed_events", "1"},
                                                  {"pos.on_boundary", "true"},
                                                  {"pos.frames_after", "1"},
                                                  {"pos.bytes_after", "9"},
                                                  {"pos.note", "null"},
                                                  {"findings.0.kind", "\"end\""},
                                                  {"findings.0.message", "\"" + marker + "\""},
                                                  {"findings.0.detail", "null"},
                                                  {"ok", "false"},
                                              }));
}

TEST_F(CheckTest, JsonLinesOfSeveralFiles) {
  std::string clean = Queue("a.d.m.y.log", "");
  // Only the 6-byte prefix is written. The size in it is refused before any payload is asked for,
  // so the end is "too_large" and not "cut_short", with the data ending at 8 + 6 = 14.
  std::string big = Queue("b.d.m.y.log", RawFrame('~', 10485761, '~', ""));
  // A maxCount of 1001 takes two varint bytes where 10 takes one, so this header is 5 bytes long
  // and the frame starts at 9. With 3 bytes of its prefix there, the file ends at 12.
  std::string badly_named =
      Queue("c.log", Frame("x").substr(0, 3), {.version = 1, .max_count = 1001});
  std::string missing = dir_ + "/none.log";
  RunResult r = Check({"-json", clean, big, badly_named, missing});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  std::vector<Fields> lines = ReadJsonLines(r.out);
  // The two segments of *.d.m.*.log with their group, then the misnamed files.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2]["type"], "\"group\"");
  // Takes the group's line out so that the indexes below follow the order of the files: clean,
  // big, badly_named, missing.
  lines.erase(lines.begin() + 2);
  // The JSON form keeps the keys that the text report leaves out for a file without frames, and
  // gives them as null.
  const Fields no_frames = {
      {"frames.count", "0"},           {"frames.payload_bytes", "0"},
      {"frames.min_payload", "null"},  {"frames.max_payload", "null"},
      {"frames.first_offset", "null"}, {"frames.last_offset", "null"},
  };
  // Laid over first, so that a case names only the details its kind of end has: "too_large" puts
  // back declared and error and leaves the other four null.
  const Fields no_end_details = {
      {"end.part", "null"},   {"end.declared", "null"}, {"end.present", "null"},
      {"end.marker", "null"}, {"end.found", "null"},    {"end.error", "null"},
  };
  // The sets are applied from the inside out and the later one wins, so the literal fields go
  // last. An empty damage list means that the frames were read and none was damaged.
  EXPECT_EQ(lines[0], With(With(With(SoundTop(clean), no_frames), no_end_details),
                           {
                               {"bytes_read", "8"},
                               {"file_size", "8"},
                               {"file_size_at_end", "8"},
                               {"end.kind", "\"clean\""},
                               {"end.offset", "8"},
                               {"end.description", "\"clean at offset 8\""},
                               {"damage", "[]"},
                               {"pos", "null"},
                               {"findings", "[]"},
                               {"ok", "true"},
                           }));
  const std::string too_large = "size 10485761 exceeds the limit 10485760: invalid message size";
  EXPECT_EQ(
      lines[1],
      With(With(With(SoundTop(big), no_frames), no_end_details),
           {
               {"bytes_read", "14"},
               {"file_size", "14"},
               {"file_size_at_end", "14"},
               {"end.kind", "\"too_large\""},
               {"end.offset", "8"},
               {"end.declared", "10485761"},
               {"end.error", "\"" + too_large + "\""},
               {"end.description", "\"length over the limit at offset 8: " + too_large + "\""},
               {"damage.0.start", "8"},
               {"damage.0.end", "14"},
               {"damage.0.bytes", "6"},
               {"damage.0.frames_after", "0"},
               {"damage.0.bytes_after", "0"},
               {"damage.0.read_error", "null"},
               {"damage.0.description",
                "\"bytes 8 to 14 (6 bytes) are damaged, to the end of the file\""},
               {"damage.0.frames_before", "0"},
               {"damage.0.last_before", "null"},
               {"damage.0.first_after", "1"},
               {"damage.0.suspect", "null"},
               {"damage.0.cost", "\"no whole frame is before it; no frame follows it\""},
               {"pos", "null"},
               {"findings.0.kind", "\"end\""},
               {"findings.0.message", "\"length over the limit at offset 8: " + too_large + "\""},
               {"findings.0.detail", "null"},
               {"ok", "false"},
           }));
  const std::string name_error = "\"src, dst, method should not be empty or contain '.'\"";
  const std::string name_finding =
      "\"src, dst, method should not be empty or contain '.': the name does not fit "
      "SRC.DEST.METHOD.SEQ.log\"";
  const std::string cut = "cut short at offset 9 in the frame prefix: 3 of 6 bytes are there";
  // Three findings on one file, in the order of the check: the name, the header rule, the end of
  // the data. The first two carry the values they were judged by; the end has no detail of its
  // own, as the end fields hold them. For a cut in the prefix, declared is the prefix size of 6.
  EXPECT_EQ(lines[2],
            With(With(SoundTop(badly_named), no_frames),
                 {
                     {"name_ok", "false"},
                     {"dest", "null"},
                     {"method", "null"},
                     {"name_error", name_error},
                     {"header.length", "5"},
                     {"header.max_count", "1001"},
                     {"bytes_read", "12"},
                     {"file_size", "12"},
                     {"file_size_at_end", "12"},
                     {"end.kind", "\"cut_short\""},
                     {"end.offset", "9"},
                     {"end.part", "\"prefix\""},
                     {"end.declared", "6"},
                     {"end.present", "3"},
                     {"end.marker", "null"},
                     {"end.found", "null"},
                     {"end.error", "null"},
                     {"end.description", "\"" + cut + "\""},
                     {"damage", "[]"},
                     {"pos", "null"},
                     {"findings.0.kind", "\"name\""},
                     {"findings.0.message", name_finding},
                     {"findings.0.detail.pattern", "\"SRC.DEST.METHOD.SEQ.log\""},
                     {"findings.1.kind", "\"max_count\""},
                     {"findings.1.message", "\"invalid maxCount: 1001 is over the limit 1000\""},
                     {"findings.1.detail.max_count", "1001"},
                     {"findings.1.detail.limit", "1000"},
                     {"findings.2.kind", "\"end\""},
                     {"findings.2.message", "\"" + cut + "\""},
                     {"findings.2.detail", "null"},
                     {"ok", "false"},
                 }));
  // Starts from no_end_details and not from SoundTop, because header and frames are single nulls
  // here and With cannot take the nested header keys away. Damage is null and not an empty list,
  // since no frames were looked at.
  EXPECT_EQ(lines[3],
            With(no_end_details, {
                                     {"type", "\"file\""},
                                     {"path", "\"" + missing + "\""},
                                     {"name_ok", "false"},
                                     {"dest", "null"},
                                     {"method", "null"},
                                     {"name_error", name_error},
                                     {"header", "null"},
                                     {"frames", "null"},
                                     {"bytes_read", "null"},
                                     {"file_size", "null"},
                                     {"file_size_at_end", "null"},
                                     {"end.kind", "\"not_read\""},
                                     {"end.offset", "null"},
                                     {"end.description", "\"not read\""},
                                     {"damage", "null"},
                                     {"pos", "null"},
                                     {"findings.0.kind", "\"name\""},
                                     {"findings.0.message", name_finding},
                                     {"findings.0.detail.pattern", "\"SRC.DEST.METHOD.SEQ.log\""},
                                     {"findings.1.detail", "null"},
                                     {"findings.1.kind", "\"file\""},
                                     {"findings.1.message", "\"open " + missing +
                                                                ": no such file or "
                                                                "directory\""},
                                     {"ok", "false"},
                                 }));
}

// The other JSON tests compare maps, which lose the order of the keys. This one compares the raw
// text of a file line and a group line, so that moving a field shows. In the group's frames the
// two offsets are null, while the counts and payload sizes are summed up.
TEST_F(CheckTest, JsonLineKeepsTheDocumentedOrder) {
  std::string path = Queue("x.d.m.y.log", Frame("p"));
  ExpectRun(
      Check({"-json", path}), 0,
      "{\"type\":\"file\",\"path\":\"" + path +
          "\",\"name_ok\":true,\"dest\":\"d\",\"method\":\"m\",\"name_error\":null,"
          "\"header\":{\"length\":4,\"decoded\":true,\"version\":1,\"max_count\":10,"
          "\"created_time\":0,\"created\":\"1970-01-01T00:00:00Z\",\"outdate_time\":0,"
          "\"outdated\":\"1970-01-01T00:00:00Z\"},"
          "\"frames\":{\"count\":1,\"payload_bytes\":1,\"min_payload\":1,\"max_payload\":1,"
          "\"first_offset\":8,\"last_offset\":8},\"bytes_read\":15,\"file_size\":15,"
          "\"file_size_at_end\":15,"
          "\"end\":{\"kind\":\"clean\",\"offset\":15,\"part\":null,\"declared\":null,"
          "\"present\":null,\"marker\":null,\"found\":null,\"error\":null,"
          "\"description\":\"clean at offset 15\"},\"damage\":[],\"pos\":null,\"findings\":[],"
          "\"ok\":true}\n"
          "{\"type\":\"group\",\"folder\":\"" +
          dir_ +
          "\",\"dest\":\"d\",\"method\":\"m\",\"segments\":1,\"first_sequence\":\"y\","
          "\"last_sequence\":\"y\",\"frames\":{\"count\":1,\"payload_bytes\":1,"
          "\"min_payload\":1,\"max_payload\":1,\"first_offset\":null,\"last_offset\":null},"
          "\"damaged_files\":0,"
          "\"damaged_paths\":[],\"gaps\":[],\"backlog\":null,\"findings\":[],\"ok\":true}\n",
      "");
}

// A sound file over the progress size whose payloads are holes: large to the check, nothing on
// the disk.
std::string SparseQueue(const std::string& path, int frames) {
  // 10 MiB, exactly the largest size a frame may declare, so the file grows over the progress size
  // with few frames.
  constexpr uint32_t kPayload = 10 << 20;
  std::string header = spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1}));
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  off_t at = static_cast<off_t>(header.size());
  for (int i = 0; i < frames; ++i) {
    // The prefix declares the full payload while the payload passed is empty, so only 6 bytes are
    // written for each frame.
    const std::string prefix = RawFrame('~', kPayload, '~', "");
    EXPECT_EQ(pwrite(fd, prefix.data(), prefix.size(), at), 6);
    // Steps over the payload without writing it. The gap becomes a hole, which reads as zeros and
    // takes up no space on file systems that support holes.
    at += 6 + kPayload;
  }
  // The last payload was never written, so the file would end right after the last prefix and read
  // as cut short. This sets its length to the end of that payload.
  EXPECT_EQ(ftruncate(fd, at), 0);
  close(fd);
  return path;
}

TEST_F(CheckTest, ProgressOnlyOnATerminal) {
  // 26 frames of 10 MiB: 272 MB, over the 256 MiB from which progress is shown.
  std::string path = SparseQueue(dir_ + "/x.d.m.y.log", 26);
  // The header of version 1 alone takes 2 bytes, so the frames start at 6 and end at 6 + 26 * (6 +
  // 10485760) = 272629922. The payloads make up 26 * 10485760 = 272629760 of that.
  const std::string out_tail =
      "end: clean at offset 272629922\nok: true\n\ngroup: " + dir_ +
      "/*.d.m.*.log: 1 segment, sequence y, 26 frames, 272629760 payload bytes, 0 damaged files\n";

  RunResult plain = Check({path});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(plain.out.ends_with(out_tail)) << plain.out;

  // Comes after the run without a terminal, so that half is tested even where no pseudo-terminal
  // can be made.
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  RunOptions terminal;
  terminal.stderr_terminal = true;
  RunResult watched = Check({path}, terminal);
  EXPECT_EQ(watched.exit_code, 0);
  // The indicator goes to stderr alone; the report must be the same with it and without it.
  EXPECT_EQ(watched.out, plain.out);
  // The carriage return in front lets each state overwrite the one before on the same line. The
  // size is shown in decimal megabytes, 272 and not 260.
  const std::string first = "\rx.d.m.y.log: 0 of 272 MB (0%)";
  ASSERT_TRUE(watched.err.starts_with(first)) << watched.err;
  // The line is blanked out at the end, as wide as the widest one written.
  const size_t widest = watched.err.rfind('\r', watched.err.size() - 2);
  ASSERT_NE(widest, std::string::npos);
  const std::string blank = watched.err.substr(widest);
  // Past the opening carriage return the first byte that is not a space must be the very last one,
  // so nothing but spaces is written over the old text.
  EXPECT_EQ(blank.find_first_not_of(' ', 1), blank.size() - 1) << blank;
  // `first` counts its own carriage return, so the one added here is the closing one: there must
  // be at least as many spaces as the first state had characters.
  EXPECT_GE(blank.size(), first.size() + 1);
  // A line feed would leave the indicator standing on a line of its own instead of being
  // overwritten.
  EXPECT_EQ(watched.err.find('\n'), std::string::npos);

  // A small file on a terminal has no indicator.
  std::string small = Queue("s.d.m.y.log", Frame("x"));
  EXPECT_EQ(Check({small}, terminal).err, "");
}

}  // namespace

TEST_F(CheckTest, ControlsFromNamesAreShownOnlyOnATerminal) {
  // A C0 control is escaped in the text form wherever it goes; a C1 control (CSI in UTF-8) is
  // sent as it is into a pipe, and shown as text on a terminal.
  const std::string escaped = Queue("x.d\x1b[2J.m.y.log", Frame("x"));
  // The literal is split because a hex escape takes in every hex digit that follows: in one piece,
  // the 2 of "2J" would become part of \x9b.
  const std::string c1 = Queue(
      "x.d\xc2\x9b"
      "2J.m.y.log",
      Frame("x"));
  RunResult json = Check({"-json", escaped});
  // JSON has its own escape for the control character, whatever the output goes to, so a reader
  // gets the name back unchanged.
  EXPECT_NE(json.out.find("\"dest\":\"d\\u001b[2J\""), std::string::npos) << json.out;

  RunResult piped = Check({escaped, c1});
  // In the text form the escaped value is also put in quotes, which tells it from a name that
  // really contains a backslash and "x1b".
  EXPECT_NE(piped.out.find("dest: \"d\\x1b[2J\"\n"), std::string::npos) << piped.out;
  EXPECT_NE(piped.out.find("dest: d\xc2\x9b"
                           "2J\n"),
            std::string::npos)
      << piped.out;
  // The expectations for a pipe are done by now; only those for a terminal need a pseudo-terminal.
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  RunOptions terminal;
  terminal.stdout_terminal = true;
  RunResult shown = Check({escaped, c1}, terminal);
  EXPECT_NE(shown.out.find("dest: \"d\\x1b[2J\"\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("dest: d\\u009b2J\n"), std::string::npos) << shown.out;
  // Looks at the whole output, as the names also occur in the path and group lines: neither
  // control may reach the terminal as raw bytes from any of them.
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.out.find("\xc2\x9b"), std::string::npos);
}

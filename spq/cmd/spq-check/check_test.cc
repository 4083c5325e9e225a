/*
 * Runs CheckFile on queue segments built byte by byte in memory and compares the FileReport it
 * returns, field by field, with what those bytes must give. Where only the bytes matter,
 * CheckBytes stores them under kPath; tests that need a pipe, another name or sizes that move
 * build a file system of their own. Several tests check the same bytes with and without live_tail,
 * because only a live segment may end in an unfinished write. Some reports go on to TextReport and
 * JsonReport, whose output is pinned as well.
 */
#include "spq/cmd/spq-check/check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/json_report.h"
#include "spq/cmd/spq-check/text_report.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq_check {
namespace {

using spq_testing::Frame;

// The name fits the pattern for segment names, so it adds no finding of its own to the tests that
// count findings.
constexpr const char* kPath = "/q/x.d.m.1.log";

// A header of four bytes (version 1, maxCount 10) and then `body`: the frames start at 8.
std::string Queue(const std::string& body,
                  spq_testing::HeaderFields fields = {.version = 1, .max_count = 10}) {
  // A frame puts six bytes before its payload (a marker, a four-byte size, a marker), so after
  // these eight bytes Frame("one") ends at 8 + 6 + 3 = 17. The offsets expected below are sums of
  // this kind.
  return spq_testing::LengthPrefixed(spq_testing::EncodeHeader(fields)) + body;
}

// A file whose size, asked once and once again, is what `sizes` says, whatever its bytes: a file
// that a writer grows or cuts while it is read, seen from the check.
class ResizedFile final : public platform::File {
 public:
  ResizedFile(std::unique_ptr<platform::File> inner, std::vector<int64_t> sizes)
      : inner_(std::move(inner)), sizes_(std::move(sizes)) {}
  platform::ReadResult Read(std::span<char> buf) override { return inner_->Read(buf); }
  platform::Result<int64_t> Seek(int64_t offset, platform::Whence whence) override {
    return inner_->Seek(offset, whence);
  }
  platform::Result<platform::FileInfo> Stat() override {
    // Each call takes the next size and the last one repeats: {17, 26} answers 17, then 26 from
    // there on. The list must hold at least one size, as size() - 1 would wrap round on an empty
    // one.
    const int64_t size = sizes_[std::min(asked_++, sizes_.size() - 1)];
    return platform::FileInfo{size, true};
  }
  const std::string& Name() const override { return inner_->Name(); }
  platform::Error Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<platform::File> inner_;
  std::vector<int64_t> sizes_;
  size_t asked_ = 0;
};

// Wraps each file it opens in a ResizedFile, so the stored bytes stay as they are while Stat tells
// another story.
class ResizingFileSystem final : public spq_testing::MemoryFileSystem {
 public:
  explicit ResizingFileSystem(std::vector<int64_t> sizes) : sizes_(std::move(sizes)) {}
  platform::Result<std::unique_ptr<platform::File>> OpenNoWait(const std::string& path) override {
    // The qualified name reaches the base class; a plain OpenNoWait would call this override again
    // without end.
    auto opened = MemoryFileSystem::OpenNoWait(path);
    if (opened.err()) return opened;
    // The sizes are copied into each file, so a second open starts again from the first size.
    return std::unique_ptr<platform::File>(
        std::make_unique<ResizedFile>(std::move(opened.value()), sizes_));
  }

 private:
  std::vector<int64_t> sizes_;
};

FileReport Check(platform::FileSystem& fs, const std::string& path, CheckSettings settings = {}) {
  return CheckFile(fs, path, settings);
}

// The file system is gone when this returns, so the report has to stand on its own.
FileReport CheckBytes(const std::string& bytes, CheckSettings settings = {}) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kPath, bytes);
  return Check(fs, kPath, settings);
}

// A line counts only once its line feed is found: "a\nb" gives just "a", and an empty line gives
// an empty string. Text after the last line feed is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The first size of each case is the answer to the Stat at the start, the second the one at the
// end. The end of the data follows from the bytes that arrived: with {17, 40} and 26 bytes read it
// is clean at 26, though neither size says 26. In the cut bytes, 34 - 26 leaves eight bytes of the
// third frame, six before the payload and two of its five payload bytes.
TEST(CheckTest, AFileThatChangesWhileReadIsJudgedByWhatWasRead) {
  const std::string two = Queue(Frame("one") + Frame("two"));  // 26 bytes; one frame ends at 17
  const std::string cut = two + Frame("three").substr(0, 8);   // 34 bytes
  struct Case {
    std::string name;
    std::string bytes;  // what the reads give
    std::vector<int64_t> sizes;
    bool live;
    DataEnd end;
  } cases[] = {
      {"grown by a whole frame", two, {17, 26}, false, DataEnd::Clean(26)},
      {"grown after the last read", two, {17, 40}, false, DataEnd::Clean(26)},
      {"cut back to a frame's end", two, {60, 26}, false, DataEnd::Clean(26)},
      {"grown into a frame", cut, {17, 34}, false, DataEnd::CutShort(26, EndPart::kPayload, 5, 2)},
      {"grown into a frame of a live file",
       cut,
       {17, 34},
       true,
       DataEnd::InProgress(26, EndPart::kPayload, 5, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResizingFileSystem fs(c.sizes);
    fs.AddFile(kPath, c.bytes);
    FileReport report = Check(fs, kPath, {.live_tail = c.live});
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.file_size, c.sizes[0]);
    EXPECT_EQ(report.file_size_at_end, c.sizes[1]);
    EXPECT_TRUE(report.changed());
    // The count comes from the reads and not from Stat: 26 for the case that announced 60 bytes.
    EXPECT_EQ(report.bytes_read, static_cast<int64_t>(c.bytes.size()));
    // An unfinished frame is damage in a sealed file and not in a live one, so the last two cases
    // differ here although their bytes and sizes are the same.
    EXPECT_EQ(report.ok(), !c.end.IsDamage());
    const std::string text = TextReport(report, platform::Zone::Utc());
    // The line feed in front ties the match to the start of a line, and the single string also
    // fixes that the two sizes stand next to each other.
    EXPECT_NE(text.find("\nfile_size: " + std::to_string(c.sizes[0]) +
                        "\nfile_size_at_end: " + std::to_string(c.sizes[1]) + "\n"),
              std::string::npos)
        << text;
  }

  // The same size at both ends with less data than that: it changed and changed back.
  ResizingFileSystem same({100, 100});
  // Both answers are 100 but only 26 bytes can be read, so comparing the two sizes shows nothing
  // and the shortfall itself has to be reported.
  same.AddFile(kPath, two);
  FileReport report = Check(same, kPath);
  EXPECT_EQ(report.end,
            DataEnd::ReadError(26,
                               "the data ended at offset 26 but the file was 100 bytes long: it "
                               "changed while it was read"));
  // Changed goes by the two sizes, which are equal here, and the text then leaves out the second
  // one.
  EXPECT_FALSE(report.changed());
  EXPECT_EQ(TextReport(report, platform::Zone::Utc()).find("file_size_at_end"), std::string::npos);
}

TEST(CheckTest, LiveTailIsAWriteInProgressOnlyAtTheEnd) {
  // Nine bytes of the second frame are its six leading bytes and three of the seven payload bytes;
  // the frame starts at 17.
  const std::string body = Queue(Frame("one") + Frame("payload").substr(0, 9));
  FileReport live = CheckBytes(body, {.live_tail = true});
  EXPECT_EQ(live.end, DataEnd::InProgress(17, EndPart::kPayload, 7, 3));
  EXPECT_TRUE(live.ok());
  EXPECT_FALSE(live.damaged());
  EXPECT_EQ(DescribeEnd(live.end),
            "a write in progress at offset 17, in the payload: 3 of 7 declared bytes are there");

  // The same bytes without live_tail: the unfinished frame becomes a cut and gives the one
  // finding.
  FileReport sealed = CheckBytes(body);
  EXPECT_EQ(sealed.end.kind, EndKind::kCutShort);
  EXPECT_TRUE(sealed.damaged());
  ASSERT_EQ(sealed.findings.size(), 1u);
  EXPECT_EQ(sealed.findings[0].kind, FindingKind::kEnd);

  // Damage is damage in a live file too.
  FileReport broken = CheckBytes(Queue(Frame("one") + std::string(9, '\0')), {.live_tail = true});
  // Nine zero bytes are enough for the six before a payload, so the marker can be judged and is
  // wrong. A live tail excuses bytes that are absent, not bytes that are wrong.
  EXPECT_EQ(broken.end.kind, EndKind::kBadMarker);
  EXPECT_FALSE(broken.ok());
}

// How many bytes are needed depends on how far the writer got. Until the four-byte length field is
// complete only those four are known to be needed, so three bytes are 3 of 4. Once it says 4, the
// header needs 4 + 4, so six bytes are 6 of 8.
TEST(CheckTest, ALiveSegmentWhoseHeaderIsBeingWrittenIsAWriteInProgress) {
  const std::string full = Queue("");  // a 4-byte length field and a 4-byte header
  struct Case {
    std::string name;
    std::string bytes;
    DataEnd live_end;
  } cases[] = {
      {"empty", "", DataEnd::InProgress(0, EndPart::kHeader, 4, 0)},
      {"inside the length field", full.substr(0, 3),
       DataEnd::InProgress(0, EndPart::kHeader, 4, 3)},
      {"inside the header", full.substr(0, 6), DataEnd::InProgress(0, EndPart::kHeader, 8, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileReport live = CheckBytes(c.bytes, {.live_tail = true});
    EXPECT_EQ(live.end, c.live_end);
    EXPECT_TRUE(live.ok());
    EXPECT_FALSE(live.damaged());
    EXPECT_EQ(live.bytes_read, static_cast<int64_t>(c.bytes.size()));
    // No value, rather than a count of zero, because the scan of the frames never began.
    EXPECT_EQ(live.frames, std::nullopt);

    // Without live_tail the same bytes are a finding about the header, and the data behind it
    // counts as not read.
    FileReport sealed = CheckBytes(c.bytes);
    EXPECT_EQ(sealed.end.kind, EndKind::kNotRead);
    ASSERT_EQ(sealed.findings.size(), 1u);
    EXPECT_EQ(sealed.findings[0].kind, FindingKind::kHeader);
  }
  EXPECT_EQ(DescribeEnd(CheckBytes(full.substr(0, 6), {.live_tail = true}).end),
            "a write in progress at offset 0, in the header: 6 of 8 bytes are there");

  // A header that is all there but wrong, or a length out of range, is a finding all the same;
  // and so is a pipe that gives nothing, which no writer of segments appends to.
  for (const std::string& bytes :
       {spq_testing::LengthPrefixed(2, "\x08\x80"), spq_testing::LengthPrefixed(40, "")}) {
    // The first input holds both bytes that its length declares, so nothing is left to wait for.
    // The second declares 40 and has no header bytes, and the length alone is enough to refuse it.
    FileReport broken = CheckBytes(bytes, {.live_tail = true});
    EXPECT_EQ(broken.end.kind, EndKind::kNotRead);
    EXPECT_FALSE(broken.ok());
  }
  spq_testing::MemoryFileSystem fs;
  fs.AddPipe(kPath, "");
  EXPECT_FALSE(Check(fs, kPath, {.live_tail = true}).ok());
}

// Damage is about the frames. The empty file has a finding for its header and is still not
// damaged, while a cut, a hole and a size over the limit are. The cut after 30 bytes leaves three
// whole frames of nine bytes and three bytes of the fourth.
TEST(CheckTest, DamagedSaysWhetherTheDataIsDamaged) {
  const std::string frames = Frame("one") + Frame("two") + Frame("six") + Frame("ten");
  struct Case {
    std::string name;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"clean", Queue(frames), false},
      {"no header", "", false},
      {"cut short", Queue(frames.substr(0, 30)), true},
      {"a hole in the middle", Queue(frames + std::string(40, '\0') + frames), true},
      {"too large", Queue(spq_testing::RawFrame('~', 10485761, '~', "")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckBytes(c.bytes).damaged(), c.damaged);
  }
  FileReport hole = CheckBytes(Queue(frames + std::string(40, '\0') + frames));
  // The count stops at the first damage; the four frames behind the hole appear only in the
  // damaged range.
  EXPECT_EQ(hole.frames->count, 4);
  // Four frames of nine bytes run from 8 to 44, the last starting at 35, and 40 zeros reach to 84.
  // The 36 bytes after that are the same four frames, numbered on from 5.
  const DamagedRange want{.start = 44,
                          .end = 84,
                          .frames_after = 4,
                          .bytes_after = 36,
                          .cost = {.frames_before = 4,
                                   .last_before = FrameAt{.n = 4, .offset = 35, .size = 3},
                                   .first_after = 5}};
  EXPECT_EQ(hole.damage, std::vector<DamagedRange>{want});
}

TEST(CheckTest, FindingsCarryTheirValues) {
  // A fixed clock makes the limit exact: 1000000 + 3600 = 1003600, which 1010000 passes by 6400.
  // The limit itself is still allowed, as the check with 1003600 shows.
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
  FileReport report = CheckBytes(
      Queue("", {.version = 1, .max_count = 5000, .outdate_time = 1'010'000}), {.now = now});
  // Stops the test here if the count is off, since the lines below index into the findings.
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[0].message, "invalid maxCount: 5000 is over the limit 1000");
  // std::get throws when the detail holds another type, so this also checks which detail goes with
  // the finding.
  EXPECT_EQ(std::get<MaxCountDetail>(report.findings[0].detail).max_count, 5000);
  EXPECT_EQ(std::get<MaxCountDetail>(report.findings[0].detail).limit, 1000);
  EXPECT_EQ(report.findings[1].message,
            "invalid ttl: the outdate time 1010000 lies 6400 s beyond 1003600, an hour after the "
            "check");
  const TtlDetail ttl = std::get<TtlDetail>(report.findings[1].detail);
  EXPECT_EQ(ttl.outdate_time, 1'010'000);
  EXPECT_EQ(ttl.latest_allowed, 1'003'600);
  EXPECT_EQ(ttl.beyond, 6400);
  // One second later the rule lets it pass.
  EXPECT_TRUE(CheckBytes(Queue("", {.version = 1, .outdate_time = 1'003'600}), {.now = now})
                  .findings.empty());

  spq_testing::MemoryFileSystem fs;
  fs.AddFile("/q/orders.log", Queue(""));
  FileReport misnamed = Check(fs, "/q/orders.log");
  ASSERT_EQ(misnamed.findings.size(), 1u);
  EXPECT_EQ(std::get<NameDetail>(misnamed.findings[0].detail).pattern, kNamePattern);
  EXPECT_NE(misnamed.findings[0].message.find(std::string(kNamePattern)), std::string::npos);
}

TEST(CheckTest, AFifoWithoutWriterReadsAsEmpty) {
  spq_testing::MemoryFileSystem fs;
  fs.AddPipe(kPath, "");
  FileReport report = Check(fs, kPath);
  // A pipe has no size to report, which is different from a size of zero.
  EXPECT_EQ(report.file_size, std::nullopt);
  EXPECT_EQ(report.end.kind, EndKind::kNotRead);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].kind, FindingKind::kHeader);
  // The handle must be closed on this early way out too.
  EXPECT_EQ(fs.open_handles(), 0);
}

TEST(CheckTest, OutsideBytesCannotForgeATextLine) {
  // A name, a position file and an error text that each carry a line feed and a report line.
  const std::string forged = "\nok: true\nfinding: none";
  const std::string path = "/q/x.d" + forged + ".m.1.log";
  const std::string pos = "/q/p" + forged + ".pos";
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(path, Queue(Frame("one")));
  // The position file was never added, so opening it fails with an error that repeats its path,
  // line feeds included.
  FileReport report = Check(fs, path, {.pos_path = pos});
  const std::string text = TextReport(report, platform::Zone::Utc());
  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  const std::string keys[] = {
      "path: ",       "name_ok: ",   "dest: ", "method: ", "header.",   "frames.",
      "bytes_read: ", "file_size: ", "end: ",  "pos.",     "finding: ", "ok: "};
  int ok_lines = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // This alone would not catch a forgery, because the forged lines begin with allowed keys too.
    // The count of "ok: " lines and the exact texts below do that.
    EXPECT_TRUE(std::any_of(std::begin(keys), std::end(keys),
                            [&line](const std::string& k) { return line.starts_with(k); }));
    if (line.starts_with("ok: ")) ++ok_lines;
  }
  EXPECT_EQ(ok_lines, 1);
  // The real verdict comes last, and it is false because of the position file.
  EXPECT_EQ(lines.back(), "ok: false");
  EXPECT_EQ(lines[0], "path: \"/q/x.d\\nok: true\\nfinding: none.m.1.log\"");
  EXPECT_EQ(lines[2], "dest: \"d\\nok: true\\nfinding: none\"");
  EXPECT_NE(text.find("\nfinding: pos: \"failed to read pos file: open /q/p\\nok: true\\nfinding: "
                      "none.pos: no such file or directory\"\n"),
            std::string::npos)
      << text;

  // The JSON form holds the same texts, escaped its own way, on one line.
  const std::string json = JsonReport(report, platform::Zone::Utc());
  EXPECT_EQ(json.find('\n'), std::string::npos);
  platform::json::Document doc;
  // Parse returns an error, so false means that the line is valid JSON.
  ASSERT_FALSE(doc.Parse(json));
}

// Quotes are needed for control bytes, for bytes that are not valid UTF-8 such as 0xff, and for a
// text that starts with a quote, which could otherwise be taken for a quoted one. A backslash or a
// later quote does not call for them, but inside quotes a backslash is doubled.
TEST(CheckTest, TextValuesAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"/q/a.d.m.1.log", "/q/a.d.m.1.log"},
      {"", ""},
      {"caf\xc3\xa9 \\x1b 'quoted' inside\"", "caf\xc3\xa9 \\x1b 'quoted' inside\""},
      {"a\nb", "\"a\\nb\""},
      {"tab\there", "\"tab\\there\""},
      {"cr\r", "\"cr\\r\""},
      {"del\x7f", "\"del\\x7f\""},
      {"\"starts with a quote", "\"\\\"starts with a quote\""},
      {"esc\x1b[2J \\ \xff", "\"esc\\x1b[2J \\\\ \\xff\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // AppendTextValue adds to what is there, so each case needs an empty string.
    std::string out;
    AppendTextValue(c.text, out);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace spq_check

#include "spq/cmd/spq-check/frame_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/big_endian.h"
#include "spq/doubtful_frame.h"
#include "spq/resume_search.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq_check {

void PrintTo(const DamagedRange& r, std::ostream* os) {
  *os << "{" << r.start << ".." << r.end << ", " << r.frames_after << " frames, " << r.bytes_after
      << " bytes" << (r.read_error ? ", " + *r.read_error : "") << "; cost: " << DescribeCost(r)
      << "}";
}

namespace {

using spq_testing::Faults;
using spq_testing::Frame;
using spq_testing::RawFrame;

constexpr const char* kPath = "/q/x.d.m.y.log";

// Frames at 0 ("a"), 7 ("") and 13 ("bcd"); the data ends at 22.
const std::string kThree = Frame("a") + Frame("") + Frame("bcd");

ScanResult Scan(const std::string& body, Faults faults = {}, ScanSettings settings = {}) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kPath, body, faults);
  std::unique_ptr<platform::File> file = std::move(fs.Open(kPath).value());
  return ScanFrames(*file, 0, settings);
}

ScanResult ScanPipe(const std::string& body, ScanSettings settings = {}) {
  spq_testing::MemoryFileSystem fs;
  fs.AddPipe(kPath, body);
  std::unique_ptr<platform::File> file = std::move(fs.Open(kPath).value());
  return ScanFrames(*file, 0, settings);
}

TEST(FrameScanTest, CleanFileCountsEveryFrame) {
  ScanResult got = Scan(kThree);
  EXPECT_EQ(got.end, DataEnd::Clean(22));
  EXPECT_EQ(got.bytes_read, 22);
  EXPECT_EQ(got.frames.count, 3);
  EXPECT_EQ(got.frames.payload_bytes, 4);
  EXPECT_EQ(got.frames.extremes, (FrameExtremes{0, 3, 0, 13}));
  EXPECT_EQ(got.pos, std::nullopt);
  EXPECT_TRUE(got.damage.empty());

  ScanResult empty = Scan("");
  EXPECT_EQ(empty.end, DataEnd::Clean(0));
  EXPECT_EQ(empty.frames.count, 0);
  EXPECT_EQ(empty.frames.extremes, std::nullopt);
}

TEST(FrameScanTest, EachWayOfEnding) {
  const std::string good = Frame("ok");  // 8 bytes: the damage starts at offset 8
  const std::string next = Frame("xyz");
  const std::string io_error = "read /q/x.d.m.y.log: input/output error";
  struct Case {
    std::string name;
    std::string body;
    Faults faults;
    DataEnd want;
    int64_t bytes_read;
  } cases[] = {
      {"cut in the prefix",
       good + next.substr(0, 3),
       {},
       DataEnd::CutShort(8, EndPart::kPrefix, 6, 3),
       11},
      {"cut after the prefix",
       good + next.substr(0, 6),
       {},
       DataEnd::CutShort(8, EndPart::kPayload, 3, 0),
       14},
      {"cut in the payload",
       good + next.substr(0, 8),
       {},
       DataEnd::CutShort(8, EndPart::kPayload, 3, 2),
       16},
      {"cut in a frame of the largest size",
       good + RawFrame('~', 10485760, '~', "abc"),
       {},
       DataEnd::CutShort(8, EndPart::kPayload, 10485760, 3),
       17},
      {"bad start marker",
       good + RawFrame('x', 2, '~', "ok"),
       {},
       DataEnd::BadMarker(8, Marker::kStart, 'x'),
       14},
      {"bad end marker",
       good + RawFrame('~', 2, '\xfe', "ok"),
       {},
       DataEnd::BadMarker(8, Marker::kEnd, 0xfe),
       14},
      {"zeros after the frames",
       good + std::string(100 << 10, '\0'),
       {},
       DataEnd::BadMarker(8, Marker::kStart, 0),
       14},
      {"length over the limit",
       good + RawFrame('~', 10485761, '~', "abc"),
       {},
       DataEnd::TooLarge(8, 10485761,
                         "size 10485761 exceeds the limit 10485760: invalid message size"),
       14},
      {"read error in the prefix",
       good + next,
       {.fail_read_at = 10},
       DataEnd::ReadError(8, io_error),
       10},
      {"read error in the payload",
       good + next,
       {.fail_read_at = 15},
       DataEnd::ReadError(8, io_error),
       15},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads of one byte at a time must find the same ending.
    for (size_t max_read : {0, 1}) {
      c.faults.max_read = max_read;
      ScanResult got = Scan(c.body, c.faults);
      EXPECT_EQ(got.frames.count, 1);
      EXPECT_EQ(got.end, c.want);
      EXPECT_EQ(got.bytes_read, c.bytes_read);
    }
  }
}

TEST(FrameScanTest, LiveTailTakesOnlyAFrameCutShortForAWriteInProgress) {
  const std::string good = Frame("ok");
  EXPECT_EQ(Scan(good + Frame("xyz").substr(0, 3), {}, {.live_tail = true}).end,
            DataEnd::InProgress(8, EndPart::kPrefix, 6, 3));
  EXPECT_EQ(Scan(good + Frame("xyz").substr(0, 8), {}, {.live_tail = true}).end,
            DataEnd::InProgress(8, EndPart::kPayload, 3, 2));
  EXPECT_EQ(Scan(good, {}, {.live_tail = true}).end, DataEnd::Clean(8));
  EXPECT_EQ(Scan(good + RawFrame('x', 2, '~', "ok"), {}, {.live_tail = true}).end,
            DataEnd::BadMarker(8, Marker::kStart, 'x'));
}

TEST(FrameScanTest, FramesAcrossChunkBoundaries) {
  // About 3 MB of frames of every size up to 3000 bytes, then a frame cut short in its prefix:
  // prefixes and payloads fall across the scan's chunks at many points.
  std::string body;
  FrameStats want{.extremes = FrameExtremes{.min_payload = 0, .max_payload = 2999}};
  for (int i = 0; i < 2000; ++i) {
    const std::string payload((i * 7919) % 3000, 'p');
    want.extremes->last_offset = static_cast<int64_t>(body.size());
    body += Frame(payload);
    ++want.count;
    want.payload_bytes += static_cast<int64_t>(payload.size());
  }
  const auto end = static_cast<int64_t>(body.size());
  body += Frame("cut").substr(0, 4);
  for (size_t max_read : {0, 4097, 65536}) {
    SCOPED_TRACE(max_read);
    ScanResult got = Scan(body, {.max_read = max_read}, {.pos_offset = end});
    EXPECT_EQ(got.frames.count, want.count);
    EXPECT_EQ(got.frames.payload_bytes, want.payload_bytes);
    EXPECT_EQ(got.frames.extremes, want.extremes);
    EXPECT_EQ(got.end, DataEnd::CutShort(end, EndPart::kPrefix, 6, 4));
    EXPECT_EQ(got.bytes_read, end + 4);
    EXPECT_EQ(got.pos, (PosPlacement{true, 0, 0, want.count}));
  }
}

TEST(FrameScanTest, PositionAmongTheFrames) {
  struct Case {
    std::string body;
    int64_t pos;
    PosPlacement want;
  } cases[] = {
      {kThree, 0, {true, 3, 22, 0}},
      {kThree, 7, {true, 2, 15, 1}},
      {kThree, 13, {true, 1, 9, 2}},
      {kThree, 22, {true, 0, 0, 3}},
      {kThree, 10, {false, 1, 9, 2}},
      {kThree, 23, {false, 0, 0, 3}},
      {kThree, -1, {false, 3, 22, 0}},
      {kThree + "junk", 22, {true, 0, 0, 3}},
      {kThree + "junk", 24, {false, 0, 0, 3}},
      // Frames after damage count on both sides, as those before it do.
      {kThree + "junk" + kThree, 0, {true, 6, 44, 0}},
      {kThree + "junk" + kThree, 26, {true, 3, 22, 3}},
      {kThree + "junk" + kThree, 33, {true, 2, 15, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(Scan(c.body, {}, {.pos_offset = c.pos}).pos, c.want);
  }
}

TEST(FrameScanTest, ProgressIsToldAboutEveryStep) {
  struct Recorder : ScanProgress {
    void Advance(int64_t offset) override { offsets.push_back(offset); }
    std::vector<int64_t> offsets;
  } recorder;
  const std::string big(3 << 20, 'p');
  Scan(Frame(big) + Frame(big) + Frame(big) + Frame(big), {}, {.progress = &recorder});
  // Frames start at 0, 3 MiB + 6, 6 MiB + 12 and 9 MiB + 18; steps are 4 MiB apart.
  const int64_t frame = (3 << 20) + 6;
  EXPECT_EQ(recorder.offsets, (std::vector<int64_t>{0, 2 * frame, 4 * frame}));
}

// `n` frames of payloads of 10 to 59 bytes, with a marker byte now and then inside.
std::string Frames(int n, int seed = 0) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string payload(10 + (i * 37 + seed) % 50, 'a' + static_cast<char>(i % 26));
    payload[payload.size() / 2] = '~';
    out += Frame(payload);
  }
  return out;
}

int64_t Size(const std::string& s) { return static_cast<int64_t>(s.size()); }

// The ranges' extents and frames after, without what they cost (which the reference test below
// and DamageCostNamesTheFramesAroundAHole check).
std::vector<DamagedRange> Extents(std::vector<DamagedRange> ranges) {
  for (DamagedRange& range : ranges) range.cost = {};
  return ranges;
}

TEST(FrameScanTest, HoleOfZerosInTheMiddle) {
  const std::string before = Frames(50);
  const std::string after = Frames(1000, 7);
  const std::string body = before + std::string(4096, '\0') + after;
  const DamagedRange want{.start = Size(before),
                          .end = Size(before) + 4096,
                          .frames_after = 1000,
                          .bytes_after = Size(after)};
  for (size_t max_read : {0, 1, 4097}) {
    SCOPED_TRACE(max_read);
    ScanResult got = Scan(body, {.max_read = max_read});
    EXPECT_EQ(got.frames.count, 50);
    EXPECT_EQ(got.end, DataEnd::BadMarker(Size(before), Marker::kStart, 0));
    EXPECT_EQ(got.bytes_read, Size(before) + 6);
    EXPECT_EQ(Extents(got.damage), std::vector<DamagedRange>{want});
  }
  EXPECT_EQ(Extents(ScanPipe(body).damage), std::vector<DamagedRange>{want});
}

TEST(FrameScanTest, TwoHolesAndAHoleAtTheEnd) {
  const std::string a = Frames(10);
  const std::string b = Frames(20, 3);
  const std::string c = Frames(30, 5);
  const int64_t hole1 = Size(a);
  const int64_t hole2 = hole1 + 100 + Size(b);
  ScanResult two = Scan(a + std::string(100, '\0') + b + std::string(5000, 'x') + c);
  EXPECT_EQ(two.frames.count, 10);
  EXPECT_EQ(Extents(two.damage), (std::vector<DamagedRange>{{hole1, hole1 + 100, 20, Size(b)},
                                                            {hole2, hole2 + 5000, 30, Size(c)}}));

  ScanResult at_end = Scan(a + std::string(3000, '\0'));
  EXPECT_EQ(Extents(at_end.damage), (std::vector<DamagedRange>{{hole1, hole1 + 3000, 0, 0}}));

  // A length over the limit is damage too; frames that follow it in the chunk chain at once.
  const std::string too_large = RawFrame('~', 10485761, '~', "");
  ScanResult after_too_large = Scan(a + too_large + b);
  EXPECT_EQ(after_too_large.end.kind, EndKind::kTooLarge);
  EXPECT_EQ(Extents(after_too_large.damage),
            (std::vector<DamagedRange>{{hole1, hole1 + 6, 20, Size(b)}}));
}

TEST(FrameScanTest, AReadErrorPastTheDamageEndsItsRange) {
  const std::string a = Frames(10);
  const int64_t hole = Size(a);
  const std::string twelve = Frames(12, 3);
  const std::string body = a + std::string(100, '\0') + Frames(20, 3);
  const std::string io_error = "read /q/x.d.m.y.log: input/output error";

  // In the frames after the damage: they are counted up to the frame it strikes in.
  const int64_t in_frame = hole + 100 + Size(twelve);
  ScanResult in_frames = Scan(body, {.fail_read_at = in_frame + 2});
  const DamagedRange counted{.start = hole,
                             .end = hole + 100,
                             .frames_after = 12,
                             .bytes_after = Size(twelve),
                             .read_error = io_error};
  EXPECT_EQ(Extents(in_frames.damage), std::vector<DamagedRange>{counted});
  EXPECT_EQ(DescribeDamage(counted),
            "bytes " + std::to_string(hole) + " to " + std::to_string(hole + 100) +
                " (100 bytes) are damaged; 12 frames (" + std::to_string(Size(twelve)) +
                " bytes) follow from offset " + std::to_string(hole + 100) +
                ", then a read error at offset " + std::to_string(in_frame) + ": " + io_error);

  // In the damaged bytes: the range ends where it struck, not at the end of the file.
  ScanResult in_hole = Scan(body, {.fail_read_at = hole + 50});
  const DamagedRange cut{.start = hole, .end = hole + 50, .read_error = io_error};
  EXPECT_EQ(Extents(in_hole.damage), std::vector<DamagedRange>{cut});
  EXPECT_EQ(DescribeDamage(cut), "bytes " + std::to_string(hole) + " to " +
                                     std::to_string(hole + 50) +
                                     " (50 bytes) are damaged, then a read error at offset " +
                                     std::to_string(hole + 50) + ": " + io_error);
}

TEST(FrameScanTest, FewFramesResumeOnlyWhenTheyReachTheEnd) {
  const std::string a = Frames(5);
  const int64_t hole = Size(a);
  const std::string two = Frames(2, 1);
  // Two frames that end the file show a resume; two and then a cut frame do not, so the whole
  // rest is damage.
  EXPECT_EQ(Extents(Scan(a + std::string(64, '\0') + two).damage),
            (std::vector<DamagedRange>{{hole, hole + 64, 2, Size(two)}}));
  const std::string cut = two + Frame("cut short").substr(0, 10);
  EXPECT_EQ(Extents(Scan(a + std::string(64, '\0') + cut).damage),
            (std::vector<DamagedRange>{{hole, hole + 64 + Size(cut), 0, 0}}));

  // After four frames or more a frame cut short at the end is damage of its own, or a write in
  // progress of a live file.
  const std::string four = Frames(4, 1);
  const std::string tail = four + Frame("cut short").substr(0, 10);
  const int64_t resume = hole + 64;
  const int64_t cut_at = resume + Size(four);
  EXPECT_EQ(
      Extents(Scan(a + std::string(64, '\0') + tail).damage),
      (std::vector<DamagedRange>{{hole, resume, 4, Size(four)}, {cut_at, cut_at + 10, 0, 0}}));
  EXPECT_EQ(Extents(Scan(a + std::string(64, '\0') + tail, {}, {.live_tail = true}).damage),
            (std::vector<DamagedRange>{{hole, resume, 4, Size(four)}}));
}

TEST(FrameScanTest, LargeFramesAfterAHoleAreLookedAtBeyondTheChunk) {
  const std::string a = Frames(3);
  const int64_t hole = Size(a);
  std::string big;
  for (int i = 0; i < 5; ++i) big += Frame(std::string(3 << 20, static_cast<char>('a' + i)));
  // A marker pair in the hole whose "frame" would end in the middle of the first big payload.
  std::string damage(200, '\0');
  damage.replace(50, 6, RawFrame('~', 150, '~', ""));
  const std::string body = a + damage + big;
  EXPECT_EQ(Extents(Scan(body).damage),
            (std::vector<DamagedRange>{{hole, hole + 200, 5, Size(big)}}));
  // A pipe cannot look ahead: the first frame it cannot see to the end counts as chaining.
  EXPECT_EQ(Extents(ScanPipe(body).damage),
            (std::vector<DamagedRange>{{hole, hole + 200, 5, Size(big)}}));
}

// What a range cost, said in frames: the whole ones before it (the last of which ends where it
// starts, and is suspect when it ends in the bytes the damage begins with), the ones after.
TEST(FrameScanTest, DamageCostNamesTheFramesAroundAHole) {
  const std::string zeros(64, '\0');
  const std::string five = Frames(5);
  const int64_t hole = Size(five);
  // A frame of 30 bytes whose last 16 the hole overwrote: 14 of its own, then zeros.
  const std::string tail = Frame(std::string(30, 'x')).substr(0, 20) + std::string(10, '\0');
  const std::string after = Frames(6, 1);
  struct Case {
    std::string name;
    std::string body;
    std::string want;
  } cases[] = {
      {"zeros after a frame", five + zeros + after,
       "frames 1 to 5 are whole before it, the last (frame 5 at offset " +
           std::to_string(Size(Frames(4))) +
           ") ending where the damage starts; frames 6 to 11 follow it"},
      {"zeros from inside a frame", five + tail + zeros + after,
       "frames 1 to 6 are whole before it, the last (frame 6 at offset " + std::to_string(hole) +
           ") ending where the damage starts; frames 7 to 12 follow it; frame 6 is suspect: its "
           "payload ends in 16 bytes of 0x00, the byte the damage begins with, so the damage may "
           "begin inside it (the format has no checksum)"},
      {"a flipped marker after zeros", five + tail + "A" + after.substr(1),
       "frames 1 to 6 are whole before it, the last (frame 6 at offset " + std::to_string(hole) +
           ") ending where the damage starts; frames 7 to 11 follow it"},
      {"damage first", zeros + after, "no whole frame is before it; frames 1 to 6 follow it"},
      {"one frame, damage to the end", Frame("a") + zeros,
       "frame 1 is whole before it (at offset 0), ending where the damage starts; no frame "
       "follows it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanResult got = Scan(c.body);
    ASSERT_EQ(got.damage.size(), 1u);
    EXPECT_EQ(DescribeCost(got.damage[0]), c.want);
    // A pipe cannot be looked at again: no frame is named suspect there.
    EXPECT_FALSE(ScanPipe(c.body).damage[0].cost.suspect.has_value());
  }
}

// The slow reference: from each offset after the damage in turn, whether kResumeFrames complete
// frames chain from it, or fewer reach the end of the file.
bool ChainsFrom(const std::string& f, size_t at) {
  for (int n = 0; n < spq::kResumeFrames; ++n) {
    if (at == f.size()) return n > 0;
    if (at + 6 > f.size() || f[at] != '~' || f[at + 5] != '~') return false;
    const uint64_t length = platform::DecodeBigEndian(std::string_view(f).substr(at + 1, 4));
    if (length > 10485760 || at + 6 + length > f.size()) return false;
    at += 6 + length;
  }
  return true;
}

// Walks frames from `at`, frame `n` on; returns where the walk stopped and whether a whole prefix
// was there, counting the frames in `frames` and `bytes` and keeping the last one in `last`.
size_t WalkFrom(const std::string& f, size_t at, int64_t& n, int64_t& frames, int64_t& bytes,
                std::optional<FrameAt>& last, bool& refused) {
  frames = bytes = 0;
  last.reset();
  for (;;) {
    if (at + 6 > f.size()) {
      refused = false;
      return at;
    }
    const uint64_t length = platform::DecodeBigEndian(std::string_view(f).substr(at + 1, 4));
    if (f[at] != '~' || f[at + 5] != '~' || length > 10485760) {
      refused = true;
      return at;
    }
    if (at + 6 + length > f.size()) {
      refused = false;
      return at;
    }
    last = FrameAt{n++, static_cast<int64_t>(at), static_cast<int64_t>(length)};
    ++frames;
    bytes += static_cast<int64_t>(6 + length);
    at += 6 + length;
  }
}

// The cost of a range at `start` after the frames counted: the last frame is suspect when the
// range begins with two bytes alike and the payload ends in that byte.
DamageCost CostAt(const std::string& f, size_t start, int64_t n, int64_t frames,
                  const std::optional<FrameAt>& last) {
  DamageCost cost{.frames_before = frames, .last_before = last, .first_after = n};
  if (last && last->size > 0 && start + 1 < f.size() && f[start + 1] == f[start]) {
    int64_t run = 0;
    while (run < last->size && run < spq::kSuspectLookBack &&
           f[start - 1 - static_cast<size_t>(run)] == f[start]) {
      ++run;
    }
    if (run > 0) cost.suspect = spq::SuspectTail{static_cast<uint8_t>(f[start]), run};
  }
  return cost;
}

std::vector<DamagedRange> ReferenceDamage(const std::string& f) {
  std::vector<DamagedRange> ranges;
  int64_t n = 1, frames = 0, bytes = 0;
  std::optional<FrameAt> last;
  bool refused = false;
  size_t at = WalkFrom(f, 0, n, frames, bytes, last, refused);
  while (refused) {
    DamagedRange range{.start = static_cast<int64_t>(at), .end = Size(f)};
    range.cost = CostAt(f, at, n, frames, last);
    size_t resume = at + 1;
    while (resume + 6 <= f.size() && !ChainsFrom(f, resume)) ++resume;
    if (resume + 6 > f.size()) {
      ranges.push_back(range);
      break;
    }
    range.end = static_cast<int64_t>(resume);
    at = WalkFrom(f, resume, n, range.frames_after, range.bytes_after, last, refused);
    frames = range.frames_after;
    ranges.push_back(range);
    if (!refused && at < f.size()) {
      ranges.push_back({.start = static_cast<int64_t>(at),
                        .end = Size(f),
                        .cost = CostAt(f, at, n, frames, last)});
    }
  }
  return ranges;
}

TEST(FrameScanTest, RandomDamageResumesWhereASlowScanSays) {
  std::mt19937 rng(17);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Frames of random bytes, rich in markers so that false starts abound, then one or two
    // stretches overwritten with random bytes, zeros or markers.
    std::string body;
    const int count = 20 + static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      std::string payload(rng() % 40, '\0');
      for (char& ch : payload) ch = rng() % 4 == 0 ? '~' : static_cast<char>(rng() % 8);
      body += Frame(payload);
    }
    for (int hole = 0, holes = 1 + static_cast<int>(rng() % 2); hole < holes; ++hole) {
      const size_t at = rng() % body.size();
      const size_t length = std::min<size_t>(1 + rng() % 80, body.size() - at);
      const int fill = static_cast<int>(rng() % 3);
      for (size_t i = at; i < at + length; ++i) {
        body[i] = fill == 0 ? '\0' : fill == 1 ? '~' : static_cast<char>(rng());
      }
    }
    const std::vector<DamagedRange> want = ReferenceDamage(body);
    EXPECT_EQ(Scan(body).damage, want);
    EXPECT_EQ(Scan(body, {.max_read = 1 + rng() % 13}).damage, want);
  }
}

}  // namespace
}  // namespace spq_check

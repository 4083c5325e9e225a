#include "spq/cmd/spq-check/frame_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq_check {
namespace {

using spq_testing::Faults;
using spq_testing::Frame;
using spq_testing::RawFrame;

constexpr const char* kPath = "/q/x.d.m.y.log";

// Frames at 0 ("a"), 7 ("") and 13 ("bcd"); the data ends at 22.
const std::string kThree = Frame("a") + Frame("") + Frame("bcd");

ScanResult Scan(const std::string& body, Faults faults = {},
                std::optional<int64_t> pos = std::nullopt, ScanProgress* progress = nullptr,
                std::optional<int64_t> size = std::nullopt) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kPath, body, faults);
  std::unique_ptr<platform::File> file = std::move(fs.Open(kPath).value());
  return ScanFrames(*file, 0, size.value_or(static_cast<int64_t>(body.size())), pos, progress);
}

TEST(FrameScanTest, CleanFileCountsEveryFrame) {
  ScanResult got = Scan(kThree);
  EXPECT_EQ(got.end.kind, EndKind::kClean);
  EXPECT_EQ(got.end.offset, 22);
  EXPECT_EQ(got.bytes_read, 22);
  EXPECT_EQ(got.frames.count, 3);
  EXPECT_EQ(got.frames.payload_bytes, 4);
  EXPECT_EQ(got.frames.min_payload, 0);
  EXPECT_EQ(got.frames.max_payload, 3);
  EXPECT_EQ(got.frames.first_offset, 0);
  EXPECT_EQ(got.frames.last_offset, 13);

  ScanResult empty = Scan("");
  EXPECT_EQ(empty.end.kind, EndKind::kClean);
  EXPECT_EQ(empty.end.offset, 0);
  EXPECT_EQ(empty.frames.count, 0);
}

TEST(FrameScanTest, EachWayOfEnding) {
  const std::string good = Frame("ok");  // 8 bytes: the damage starts at offset 8
  const std::string next = Frame("xyz");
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
       {.kind = EndKind::kCutShort, .part = FramePart::kPrefix, .declared = 6, .present = 3},
       11},
      {"cut after the prefix",
       good + next.substr(0, 6),
       {},
       {.kind = EndKind::kCutShort, .part = FramePart::kPayload, .declared = 3, .present = 0},
       14},
      {"cut in the payload",
       good + next.substr(0, 8),
       {},
       {.kind = EndKind::kCutShort, .part = FramePart::kPayload, .declared = 3, .present = 2},
       16},
      {"cut in a frame of the largest size",
       good + RawFrame('~', 10485760, '~', "abc"),
       {},
       {.kind = EndKind::kCutShort,
        .part = FramePart::kPayload,
        .declared = 10485760,
        .present = 3},
       17},
      {"bad start marker",
       good + RawFrame('x', 2, '~', "ok"),
       {},
       {.kind = EndKind::kBadMarker, .marker = Marker::kStart, .found = 'x'},
       14},
      {"bad end marker",
       good + RawFrame('~', 2, '\xfe', "ok"),
       {},
       {.kind = EndKind::kBadMarker, .marker = Marker::kEnd, .found = 0xfe},
       14},
      {"zeros after the frames",
       good + std::string(100 << 10, '\0'),
       {},
       {.kind = EndKind::kBadMarker, .marker = Marker::kStart, .found = 0},
       14},
      {"length over the limit",
       good + RawFrame('~', 10485761, '~', "abc"),
       {},
       {.kind = EndKind::kTooLarge,
        .declared = 10485761,
        .error = "size 10485761 exceeds the limit 10485760: invalid message size"},
       14},
      {"read error in the prefix",
       good + next,
       {.fail_read_at = 10},
       {.kind = EndKind::kReadError, .error = "read /q/x.d.m.y.log: input/output error"},
       10},
      {"read error in the payload",
       good + next,
       {.fail_read_at = 15},
       {.kind = EndKind::kReadError, .error = "read /q/x.d.m.y.log: input/output error"},
       15},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads of one byte at a time must find the same ending.
    for (size_t max_read : {0, 1}) {
      c.faults.max_read = max_read;
      ScanResult got = Scan(c.body, c.faults);
      EXPECT_EQ(got.frames.count, 1);
      EXPECT_EQ(got.end.kind, c.want.kind);
      EXPECT_EQ(got.end.offset, 8);
      EXPECT_EQ(got.end.part, c.want.part);
      EXPECT_EQ(got.end.declared, c.want.declared);
      EXPECT_EQ(got.end.present, c.want.present);
      EXPECT_EQ(got.end.marker, c.want.marker);
      EXPECT_EQ(got.end.found, c.want.found);
      EXPECT_EQ(got.end.error, c.want.error);
      EXPECT_EQ(got.bytes_read, c.bytes_read);
    }
  }
}

TEST(FrameScanTest, FramesAcrossChunkBoundaries) {
  // About 3 MB of frames of every size up to 3000 bytes, then a frame cut short in its prefix:
  // prefixes and payloads fall across the scan's chunks at many points.
  std::string body;
  FrameStats want{.min_payload = 0, .max_payload = 2999};
  for (int i = 0; i < 2000; ++i) {
    const std::string payload((i * 7919) % 3000, 'p');
    want.last_offset = static_cast<int64_t>(body.size());
    body += Frame(payload);
    ++want.count;
    want.payload_bytes += static_cast<int64_t>(payload.size());
  }
  const auto end = static_cast<int64_t>(body.size());
  body += Frame("cut").substr(0, 4);
  for (size_t max_read : {0, 4097, 65536}) {
    SCOPED_TRACE(max_read);
    ScanResult got = Scan(body, {.max_read = max_read}, end);
    EXPECT_EQ(got.frames.count, want.count);
    EXPECT_EQ(got.frames.payload_bytes, want.payload_bytes);
    EXPECT_EQ(got.frames.min_payload, want.min_payload);
    EXPECT_EQ(got.frames.max_payload, want.max_payload);
    EXPECT_EQ(got.frames.last_offset, want.last_offset);
    EXPECT_EQ(got.end.kind, EndKind::kCutShort);
    EXPECT_EQ(got.end.offset, end);
    EXPECT_EQ(got.end.present, 4);
    EXPECT_EQ(got.bytes_read, end + 4);
    EXPECT_TRUE(got.pos.on_boundary);
  }
}

TEST(FrameScanTest, DataEndingAwayFromTheSizeMeansTheFileChanged) {
  ScanResult got = Scan(kThree, {}, std::nullopt, nullptr, 100);
  EXPECT_EQ(got.end.kind, EndKind::kReadError);
  EXPECT_EQ(got.end.offset, 22);
  EXPECT_EQ(got.end.error,
            "the data ended at offset 22 but the file was 100 bytes long: it changed while it was "
            "read");
}

TEST(FrameScanTest, PositionAmongTheFrames) {
  struct Case {
    std::string body;
    int64_t pos;
    BoundaryFacts want;
  } cases[] = {
      {kThree, 0, {true, 3, 22}},           {kThree, 7, {true, 2, 15}},
      {kThree, 13, {true, 1, 9}},           {kThree, 22, {true, 0, 0}},
      {kThree, 10, {false, 1, 9}},          {kThree, 23, {false, 0, 0}},
      {kThree, -1, {false, 3, 22}},         {kThree + "junk", 22, {true, 0, 0}},
      {kThree + "junk", 24, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    ScanResult got = Scan(c.body, {}, c.pos);
    EXPECT_EQ(got.pos.on_boundary, c.want.on_boundary);
    EXPECT_EQ(got.pos.frames_after, c.want.frames_after);
    EXPECT_EQ(got.pos.bytes_after, c.want.bytes_after);
  }
}

TEST(FrameScanTest, ProgressIsToldAboutEveryStep) {
  struct Recorder : ScanProgress {
    void Advance(int64_t offset) override { offsets.push_back(offset); }
    std::vector<int64_t> offsets;
  } recorder;
  const std::string big(3 << 20, 'p');
  Scan(Frame(big) + Frame(big) + Frame(big) + Frame(big), {}, std::nullopt, &recorder);
  // Frames start at 0, 3 MiB + 6, 6 MiB + 12 and 9 MiB + 18; steps are 4 MiB apart.
  const int64_t frame = (3 << 20) + 6;
  EXPECT_EQ(recorder.offsets, (std::vector<int64_t>{0, 2 * frame, 4 * frame}));
}

}  // namespace
}  // namespace spq_check

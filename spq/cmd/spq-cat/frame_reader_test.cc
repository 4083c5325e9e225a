/*
 * Builds queue files in memory, reads each through FrameReader until a step is not a whole frame,
 * and checks both the frames before that step and the step itself. ReadAll is the shared loop; one
 * test feeds it intact frames cut off at many lengths, the other damaged frames and a failing
 * read.
 */
#include "spq/cmd/spq-cat/frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq_cat {
namespace {

using spq_testing::Frame;

struct Seen {
  std::vector<std::string> payloads;  // empty strings for frames stepped over
  FrameStep end;
};

Seen ReadAll(platform::File& file, bool want_payload) {
  Seen seen;
  FrameReader reader(file, 0, 1);
  for (;;) {
    FrameStep step = reader.Next(want_payload);
    if (step.status != FrameStatus::kFrame) {
      seen.end = step;
      return seen;
    }
    EXPECT_EQ(step.n, static_cast<int64_t>(seen.payloads.size()) + 1);
    // The payload is copied because its span points into the reader's buffer and is valid only
    // until the next call.
    seen.payloads.emplace_back(want_payload ? std::string(step.payload.data(), step.payload.size())
                                            : std::string());
  }
}

// Every cut of a file of small and chunk-sized frames, read whole and stepped over, on a file
// system that hands out few bytes a read: frames up to the cut, then the end where it lies.
TEST(FrameReaderTest, EveryCutEndsAtTheLastWholeFrame) {
  const std::vector<std::string> payloads = {"", "a", std::string(FrameReader::kChunk + 3, 'b'),
                                             "cc"};
  std::string bytes;
  std::vector<size_t> ends;
  for (const std::string& p : payloads) {
    bytes += Frame(p);
    ends.push_back(bytes.size());
  }
  // The first three frames start at 0, 6 and 13, so going byte by byte up to 40 meets each cut in
  // the two small ones and in the third's prefix; the stride of 4099 keeps the runs through the
  // large payload few.
  for (size_t cut = 0; cut <= bytes.size(); cut += cut < 40 || cut + 40 > bytes.size() ? 1 : 4099) {
    SCOPED_TRACE(cut);
    // Without payloads the two kinds part ways in SeekPast: a regular file is checked by size and
    // seeked, a pipe has to be read through.
    for (bool pipe : {false, true}) {
      for (bool want_payload : {true, false}) {
        spq_testing::MemoryFileSystem fs;
        if (pipe) {
          fs.AddPipe("/q", bytes.substr(0, cut), {.max_read = 1000});
        } else {
          fs.AddFile("/q", bytes.substr(0, cut), {.max_read = 1000});
        }
        auto file = fs.Open("/q");
        ASSERT_FALSE(file.err());
        const Seen seen = ReadAll(*file.value(), want_payload);
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut) ++whole;
        ASSERT_EQ(seen.payloads.size(), whole);
        if (want_payload) {
          for (size_t i = 0; i < whole; ++i) EXPECT_EQ(seen.payloads[i], payloads[i]);
        }
        // At cut 13 two frames are whole and the end is clean. At cut 15 the frame at 13 has 2
        // bytes present and no whole prefix; at cut 19 it has 6, a whole prefix without its
        // payload.
        const size_t frame_start = whole == 0 ? 0 : ends[whole - 1];
        EXPECT_EQ(seen.end.offset, static_cast<int64_t>(frame_start));
        EXPECT_EQ(seen.end.status, cut == frame_start ? FrameStatus::kEnd : FrameStatus::kCutShort);
        if (cut != frame_start) {
          EXPECT_EQ(seen.end.present, static_cast<int64_t>(cut - frame_start));
          EXPECT_EQ(seen.end.prefix_whole, cut - frame_start >= 6);
        }
      }
    }
  }
}

TEST(FrameReaderTest, DamageAndReadErrorsEndTheFrames) {
  // Frame("a") takes 7 bytes, so damage in the second frame is reported at 7. The length one over
  // 10 MiB needs no payload, as it is refused from the prefix alone. The read error stays at 0
  // because a failed fill consumes nothing.
  struct Case {
    std::string bytes;
    spq_testing::Faults faults;
    FrameStatus status;
    int64_t offset;
  } cases[] = {
      {Frame("a") + spq_testing::RawFrame('x', 1, '~', "b"), {}, FrameStatus::kBadMarker, 7},
      {Frame("a") + spq_testing::RawFrame('~', 1, 'x', "b"), {}, FrameStatus::kBadMarker, 7},
      {Frame("a") + spq_testing::RawFrame('~', 10 * 1024 * 1024 + 1, '~', ""),
       {},
       FrameStatus::kTooLarge,
       7},
      {Frame("a") + Frame("b"), {.fail_read_at = 3}, FrameStatus::kReadError, 0},
  };
  for (const Case& c : cases) {
    spq_testing::MemoryFileSystem fs;
    fs.AddFile("/q", c.bytes, c.faults);
    auto file = fs.Open("/q");
    ASSERT_FALSE(file.err());
    const Seen seen = ReadAll(*file.value(), true);
    EXPECT_EQ(seen.end.status, c.status);
    EXPECT_EQ(seen.end.offset, c.offset);
  }
}

}  // namespace
}  // namespace spq_cat

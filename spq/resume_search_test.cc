#include "spq/resume_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/base/big_endian.h"
#include "spq/offset_locator.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq {
namespace {

using spq_testing::Frame;
using spq_testing::RawFrame;

// The slow rule, straight on the bytes: frames chain from `at` when kResumeFrames whole frames
// follow one another, or fewer reach the end of the data exactly.
bool SlowChains(const std::string& bytes, size_t at) {
  for (int frames = 1;; ++frames) {
    if (at + 6 > bytes.size() || bytes[at] != '~' || bytes[at + 5] != '~') return false;
    const uint64_t size = platform::DecodeBigEndian(std::string_view(bytes).substr(at + 1, 4));
    if (size > kMaxMessageSize) return false;
    const size_t end = at + 6 + size;
    if (end > bytes.size()) return false;
    if (end == bytes.size() || frames == kResumeFrames) return true;
    at = end;
  }
}

std::optional<int64_t> SlowResume(const std::string& bytes, size_t damaged) {
  for (size_t at = damaged + 1; at + 6 <= bytes.size(); ++at) {
    if (SlowChains(bytes, at)) return static_cast<int64_t>(at);
  }
  return std::nullopt;
}

std::optional<int64_t> Resume(const std::string& bytes, size_t damaged, size_t max_read = 0) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile("/q", bytes, {.max_read = max_read});
  std::unique_ptr<platform::File> file = std::move(fs.Open("/q").value());
  EXPECT_FALSE(file->Seek(static_cast<int64_t>(damaged), platform::Whence::kStart).err());
  FrameReader reader(*file, static_cast<int64_t>(damaged), 7);
  EXPECT_TRUE(EndOf(reader.Next(StepMode::kReadOver)).IsRefusal());
  std::optional<int64_t> found = FindResume(reader);
  if (found) {
    EXPECT_EQ(reader.offset(), *found);
    EXPECT_EQ(reader.n(), 7);
    EXPECT_EQ(reader.Next(StepMode::kReadOver).outcome, FrameOutcome::kFrame);
  }
  return found;
}

// Damaged bytes drawn from few values, markers and the bytes of small lengths among them, so
// that prefixes that look whole and frames that chain a little are common.
std::string Noise(std::mt19937& rng, size_t n) {
  static constexpr char kBytes[] = {'~', '~', '\0', '\0', '\x01', '\x03', 'a', '\xff'};
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kBytes[rng() % sizeof kBytes];
  return s;
}

TEST(ResumeSearchTest, FindsWhatTheSlowRuleFinds) {
  std::mt19937 rng(22);
  for (int round = 0; round < 400; ++round) {
    std::string bytes = RawFrame('x', 2, '~', "ab");
    bytes += Noise(rng, rng() % 60);
    const int frames = static_cast<int>(rng() % 6);
    for (int i = 0; i < frames; ++i) bytes += Frame(Noise(rng, rng() % 5));
    if (rng() % 2) bytes += Noise(rng, rng() % 8);
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(Resume(bytes, 0, round % 3 == 0 ? 3 : 0), SlowResume(bytes, 0));
  }
}

// Prefixes that declare megabytes, over and over: each candidate's frame ends far ahead, in bytes
// read once; and frames of megabytes that chain after them.
TEST(ResumeSearchTest, CandidatesThatReachFarAhead) {
  const std::string hostile = RawFrame('~', 5 * 1024 * 1024 + 3, '~', "");
  std::string bytes = RawFrame('x', 0, '~', "");
  for (int i = 0; i < 300'000; ++i) bytes += hostile;  // 1.8 MB
  const size_t resume = bytes.size();
  const std::string big = Frame(std::string(3 * 1024 * 1024, 'b'));
  bytes += big + big + Frame("") + big;
  EXPECT_EQ(Resume(bytes, 0), SlowResume(bytes, 0));
  EXPECT_EQ(Resume(bytes, 0), static_cast<int64_t>(resume));
  // Cut inside the last big frame: three whole frames do not reach the end, so nothing chains
  // from the hostile bytes or from there.
  const std::string cut = bytes.substr(0, bytes.size() - 10);
  EXPECT_EQ(Resume(cut, 0), SlowResume(cut, 0));
}

// The slow locator: the boundaries and resume points in the order a walk meets them, then each
// offset placed among them.
OffsetLocation SlowLocate(const std::string& bytes, int64_t first, int64_t target) {
  struct Told {
    int64_t offset;
    int64_t n;
    bool resume;
  };
  std::vector<Told> told;
  int64_t n = 1;
  size_t at = static_cast<size_t>(first);
  for (;;) {
    told.push_back({static_cast<int64_t>(at), n, false});
    if (at + 6 > bytes.size()) break;
    const uint64_t size = platform::DecodeBigEndian(std::string_view(bytes).substr(at + 1, 4));
    const bool refused = bytes[at] != '~' || bytes[at + 5] != '~' || size > kMaxMessageSize;
    if (!refused) {
      if (at + 6 + size > bytes.size()) break;
      at += 6 + size;
      ++n;
      continue;
    }
    const std::optional<int64_t> resume = SlowResume(bytes, at);
    if (!resume) break;
    // The walk goes on from the resume point; told again as a boundary, it places nothing more.
    told.push_back({*resume, n, true});
    at = static_cast<size_t>(*resume);
  }
  OffsetLocation want;
  for (size_t i = 0; i < told.size(); ++i) {
    if (told[i].offset < target) continue;
    if (told[i].offset == target) {
      want.place = told[i].resume ? OffsetPlace::kResumePoint : OffsetPlace::kBoundary;
      want.n = told[i].n;
    } else if (i == 0) {
      want.place = OffsetPlace::kBeforeFirst;
      want.after = told[i].offset;
    } else {
      want.place = OffsetPlace::kBetween;
      want.before = told[i - 1].offset;
      want.after = told[i].offset;
    }
    return want;
  }
  want.place = OffsetPlace::kPastEnd;
  return want;
}

TEST(OffsetLocatorTest, PlacesEveryOffsetAsTheSlowWalkDoes) {
  std::mt19937 rng(26);
  for (int round = 0; round < 60; ++round) {
    std::string bytes = "HEAD";
    for (int part = 0; part < 4; ++part) {
      const int frames = static_cast<int>(rng() % 5);
      for (int i = 0; i < frames; ++i) bytes += Frame(Noise(rng, rng() % 6));
      if (rng() % 2) bytes += RawFrame('~', 1, 'x', "") + Noise(rng, rng() % 20);
    }
    if (rng() % 2) bytes += Frame("cut").substr(0, 5);
    SCOPED_TRACE(testing::PrintToString(bytes));
    for (int64_t target = 0; target <= static_cast<int64_t>(bytes.size()) + 1; ++target) {
      SCOPED_TRACE(target);
      spq_testing::MemoryFileSystem fs;
      fs.AddFile("/q", bytes);
      std::unique_ptr<platform::File> file = std::move(fs.Open("/q").value());
      ASSERT_FALSE(file->Seek(4, platform::Whence::kStart).err());
      const OffsetLocation got = LocateOffset(*file, 4, target);
      const OffsetLocation want = SlowLocate(bytes, 4, target);
      EXPECT_EQ(got.place, want.place);
      if (got.IsStart()) {
        EXPECT_EQ(got.n, want.n);
      }
      EXPECT_EQ(got.before, want.before);
      EXPECT_EQ(got.after, want.after);
    }
  }
}

}  // namespace
}  // namespace spq

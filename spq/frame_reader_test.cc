#include "spq/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "spq/io.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq {
namespace {

using spq_testing::Faults;
using spq_testing::Frame;
using spq_testing::RawFrame;

constexpr size_t kChunk = FrameReader::kChunk;

// What a pass over a file saw: the frames (offset and payload) and the step that ended them.
struct Pass {
  std::vector<std::pair<int64_t, std::string>> frames;
  FrameOutcome outcome = FrameOutcome::kEnd;
  int64_t offset = 0;
  uint32_t size = 0;
  EndPart part = EndPart::kPrefix;
  int64_t present = 0;
  std::string err;
  bool operator==(const Pass&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pass& p) {
  return os << p.frames.size() << " frames, outcome " << static_cast<int>(p.outcome) << " at "
            << p.offset << " size " << p.size << " part " << static_cast<int>(p.part) << " present "
            << p.present << " err '" << p.err << "'";
}

std::unique_ptr<platform::File> Open(spq_testing::MemoryFileSystem& fs, const std::string& bytes,
                                     Faults faults, bool pipe) {
  if (pipe) {
    fs.AddPipe("/q", bytes, faults);
  } else {
    fs.AddFile("/q", bytes, faults);
  }
  return std::move(fs.Open("/q").value());
}

// The slow reference: ReadFqueueData frame by frame, its failures read as the reader's outcomes.
Pass Reference(const std::string& bytes, Faults faults) {
  spq_testing::MemoryFileSystem fs;
  std::unique_ptr<platform::File> file = Open(fs, bytes, faults, false);
  std::array<char, FqueuePrefixSize> prefix;
  Pass pass;
  int64_t offset = 0;
  for (;;) {
    ReadFqueueDataResult r = ReadFqueueData(*file, prefix, "");
    if (!r.err) {
      pass.frames.emplace_back(offset, r.data);
      offset += r.n;
      continue;
    }
    pass.offset = offset;
    const bool ended = r.err.Is(platform::errEOF) || r.err.Is(platform::errUnexpectedEOF);
    const int64_t left = static_cast<int64_t>(bytes.size()) - offset;
    if (r.err.Is(errInvalidMessageSize)) {
      pass.outcome = FrameOutcome::kTooLarge;
      pass.size = ParseFqueuePrefix(std::span<const char, 6>(prefix.data(), 6)).size;
    } else if (!ended) {
      pass.outcome = FrameOutcome::kReadError;
      pass.err = std::string(r.err.Message());
    } else if (r.n == 0 && left > 0 && bytes[static_cast<size_t>(offset)] != kFrameMarker) {
      // Fewer bytes than a prefix, read as a cut short; the first is no start marker all the same.
      pass.outcome = FrameOutcome::kBadMarker;
    } else if (r.n == 0) {
      pass.outcome = left == 0 ? FrameOutcome::kEnd : FrameOutcome::kCutShort;
      pass.present = left;
    } else if (r.n == 6 && r.err.Is(platform::errUnexpectedEOF)) {
      pass.outcome = FrameOutcome::kBadMarker;
    } else {
      pass.outcome = FrameOutcome::kCutShort;
      pass.part = EndPart::kPayload;
      pass.size = ParseFqueuePrefix(std::span<const char, 6>(prefix.data(), 6)).size;
      pass.present = r.n - 6;
    }
    return pass;
  }
}

// The reader's pass. Under kPayload the caller writes a line feed into the byte after every
// payload, as the listing does.
Pass Read(const std::string& bytes, Faults faults, bool pipe, StepMode mode) {
  spq_testing::MemoryFileSystem fs;
  std::unique_ptr<platform::File> file = Open(fs, bytes, faults, pipe);
  FrameReader reader(*file, 0);
  Pass pass;
  for (;;) {
    FrameStep step = reader.Next(mode);
    EXPECT_EQ(step.n, static_cast<int64_t>(pass.frames.size()) + 1);
    if (step.outcome == FrameOutcome::kFrame) {
      std::string payload(step.payload.data(), step.payload.size());
      if (mode == StepMode::kPayload) {
        EXPECT_EQ(payload.size(), step.size);
        step.payload.data()[step.payload.size()] = '\n';
      } else {
        payload = bytes.substr(static_cast<size_t>(step.offset) + 6, step.size);
      }
      pass.frames.emplace_back(step.offset, payload);
      EXPECT_EQ(reader.offset(), step.offset + step.length());
      continue;
    }
    pass.outcome = step.outcome;
    pass.offset = step.offset;
    pass.err = std::string(step.err.Message());
    if (step.outcome == FrameOutcome::kTooLarge || step.outcome == FrameOutcome::kCutShort) {
      pass.size =
          step.outcome == FrameOutcome::kCutShort && step.part == EndPart::kPrefix ? 0 : step.size;
    }
    if (step.outcome == FrameOutcome::kCutShort || step.outcome == FrameOutcome::kEnd) {
      pass.part = step.part;
      pass.present = step.present;
    }
    return pass;
  }
}

// A seek over a payload does not read it, so it meets no read fault there: kSeekOver is
// compared on a pipe only (where it reads) when there are faults.
void ExpectSameAsReference(const std::string& bytes, Faults faults = {}) {
  const Pass want = Reference(bytes, faults);
  for (bool pipe : {false, true}) {
    for (StepMode mode : {StepMode::kPayload, StepMode::kReadOver, StepMode::kSeekOver}) {
      if (mode == StepMode::kSeekOver && !pipe && faults.fail_read_at) continue;
      SCOPED_TRACE(testing::Message() << "pipe " << pipe << " mode " << static_cast<int>(mode));
      EXPECT_EQ(Read(bytes, faults, pipe, mode), want);
    }
    // CopyOver hands out every frame's bytes as they stand, in runs, and ends as the steps do.
    SCOPED_TRACE(testing::Message() << "pipe " << pipe << " CopyOver");
    spq_testing::MemoryFileSystem fs;
    std::unique_ptr<platform::File> file = Open(fs, bytes, faults, pipe);
    FrameReader reader(*file, 0);
    std::string copied;
    int64_t frames = 0;
    const FrameStep end = reader.CopyOver(-1, [&](std::span<const char> run, int64_t count) {
      copied.append(run.data(), run.size());
      frames += count;
    });
    EXPECT_EQ(end.outcome, want.outcome);
    EXPECT_EQ(end.offset, want.offset);
    EXPECT_EQ(frames, static_cast<int64_t>(want.frames.size()));
    EXPECT_EQ(copied, bytes.substr(0, static_cast<size_t>(want.offset)));
  }
}

// Small frames and frames of megabytes, frames across the ends of chunks and one that ends
// where the first chunk's read ends: every cut near a boundary or a chunk's end, and some between.
TEST(FrameReaderTest, EveryCutReadsAsTheReference) {
  std::string bytes = Frame("") + Frame("a");
  bytes += Frame(std::string(kChunk - 1 - bytes.size() - 6, 'b'));  // ends with the first read
  bytes += Frame("c");
  bytes += Frame(std::string(2 * kChunk + 3, 'd'));
  bytes += Frame("ee") + Frame(std::string(kChunk / 3, 'f')) + Frame("g");
  std::vector<size_t> cuts;
  const Pass whole = Reference(bytes, {});
  for (const auto& [offset, payload] : whole.frames) {
    for (size_t d = 0; d < 8; ++d) cuts.push_back(static_cast<size_t>(offset) + d);
  }
  for (size_t edge : {kChunk - 2, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, 3 * kChunk}) {
    cuts.push_back(edge);
  }
  for (size_t cut = 0; cut < bytes.size(); cut += 250'001) cuts.push_back(cut);
  cuts.push_back(bytes.size());
  for (size_t cut : cuts) {
    if (cut > bytes.size()) continue;
    SCOPED_TRACE(cut);
    ExpectSameAsReference(bytes.substr(0, cut), {.max_read = cut % 3 == 0 ? 7000u : 0u});
  }
}

// A limit stops CopyOver at a frame, inside a run or between runs, and the next call goes on there.
TEST(FrameReaderTest, CopyOverStopsAtItsLimitAndGoesOnFromThere) {
  std::string bytes;
  for (int i = 0; i < 30000; ++i) bytes += Frame(std::string(static_cast<size_t>(i % 90), 'p'));
  bytes += Frame(std::string(kChunk + 5, 'L')) + Frame("z");
  const Pass frames = Reference(bytes, {});
  for (int64_t most : {0, 1, 5000, 29999, 30000, 30001}) {
    SCOPED_TRACE(most);
    spq_testing::MemoryFileSystem fs;
    std::unique_ptr<platform::File> file = Open(fs, bytes, {}, false);
    FrameReader reader(*file, 0);
    std::string copied;
    auto copy = [&copied](std::span<const char> run, int64_t) {
      copied.append(run.data(), run.size());
    };
    const FrameStep stop = reader.CopyOver(most, copy);
    const int64_t at = frames.frames[static_cast<size_t>(most)].first;
    EXPECT_EQ(stop.outcome, FrameOutcome::kFrame);
    EXPECT_EQ(stop.offset, at);
    EXPECT_EQ(stop.n, most + 1);
    EXPECT_EQ(copied, bytes.substr(0, static_cast<size_t>(at)));
    EXPECT_EQ(reader.CopyOver(-1, copy).outcome, FrameOutcome::kEnd);
    EXPECT_EQ(copied, bytes);
  }
}

TEST(FrameReaderTest, DamageAtEveryPositionReadsAsTheReference) {
  const std::string bytes = Frame("one") + Frame("") + Frame("three") + Frame("{\"a\":1}");
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (char damage : {'x', '\xff'}) {
      SCOPED_TRACE(testing::Message() << "byte " << at << " set to " << int{damage});
      std::string damaged = bytes;
      damaged[at] = damage;
      ExpectSameAsReference(damaged);
    }
  }
}

TEST(FrameReaderTest, ReadFaultsAtEveryPositionReadAsTheReference) {
  // The second body has damage where a prefix should start: a read that fails inside it is a
  // read error, not a bad marker judged on the bytes that came before the failure.
  for (const std::string& bytes :
       {Frame("one") + Frame("") + Frame(std::string(300, 't')) + Frame("x"),
        Frame("one") + "JUNKJUNK" + Frame("x")}) {
    for (size_t at = 0; at <= bytes.size(); at += at < 40 || at > 300 ? 1 : 17) {
      SCOPED_TRACE(at);
      ExpectSameAsReference(bytes, {.max_read = at % 2 ? 5u : 0u, .fail_read_at = at});
    }
  }
}

TEST(FrameReaderTest, RefusedPrefixesSayWhatIsWrong) {
  struct Case {
    std::string frame;
    FrameOutcome outcome;
    Marker marker;
    uint8_t found;
    uint32_t size;
  } cases[] = {
      {RawFrame('A', 1, '~', "b"), FrameOutcome::kBadMarker, Marker::kStart, 'A', 1},
      {RawFrame('~', 1, '\x01', "b"), FrameOutcome::kBadMarker, Marker::kEnd, 1, 1},
      {RawFrame('~', 10485761, '~', ""), FrameOutcome::kTooLarge, Marker::kStart, 0, 10485761},
      // Fewer bytes than a prefix: a frame being written starts with its marker, so these are
      // damage, not a frame cut short.
      {"Z", FrameOutcome::kBadMarker, Marker::kStart, 'Z', 0},
      {std::string(5, '\0'), FrameOutcome::kBadMarker, Marker::kStart, 0, 0},
  };
  for (const Case& c : cases) {
    spq_testing::MemoryFileSystem fs;
    std::unique_ptr<platform::File> file = Open(fs, Frame("a") + c.frame, {}, false);
    FrameReader reader(*file, 0);
    ASSERT_EQ(reader.Next(StepMode::kPayload).outcome, FrameOutcome::kFrame);
    const FrameStep step = reader.Next(StepMode::kPayload);
    EXPECT_EQ(step.outcome, c.outcome);
    EXPECT_EQ(step.offset, 7);
    EXPECT_EQ(step.size, c.size);
    if (c.outcome == FrameOutcome::kBadMarker) {
      EXPECT_EQ(step.marker, c.marker);
      EXPECT_EQ(step.found, c.found);
    }
    EXPECT_EQ(step.bytes_read(), 7 + std::min<int64_t>(6, static_cast<int64_t>(c.frame.size())));
    // The reader stays at the refused frame, its bytes held for the resume search.
    EXPECT_EQ(reader.offset(), 7);
    EXPECT_EQ(std::string(reader.Held().data(), reader.Held().size()), c.frame);
  }
}

// A seek past a payload that is not buffered: the frames after it are read from where the seek
// put the file, and a payload the file does not hold yet is a frame cut short, with the bytes
// there counted from the file's size.
TEST(FrameReaderTest, SeekOverPassesLargePayloadsWithoutReadingThem) {
  const std::string bytes = Frame("a") + Frame(std::string(3 * kChunk, 'b')) + Frame("c");
  spq_testing::MemoryFileSystem fs;
  std::unique_ptr<platform::File> file = Open(fs, bytes, {}, false);
  FrameReader reader(*file, 0);
  EXPECT_EQ(reader.Next(StepMode::kSeekOver).outcome, FrameOutcome::kFrame);
  EXPECT_EQ(reader.Next(StepMode::kSeekOver).outcome, FrameOutcome::kFrame);
  EXPECT_EQ(file->Seek(0, platform::Whence::kCurrent).value(), 3 * kChunk + 13);
  const FrameStep last = reader.Next(StepMode::kPayload);
  ASSERT_EQ(last.outcome, FrameOutcome::kFrame);
  EXPECT_EQ(std::string(last.payload.data(), last.payload.size()), "c");
  EXPECT_EQ(reader.Next(StepMode::kSeekOver).outcome, FrameOutcome::kEnd);
}

TEST(FrameReaderTest, EndOfStepsAreTheLibrarysSentences) {
  FrameStep cut{.outcome = FrameOutcome::kCutShort, .offset = 9, .size = 100};
  cut.part = EndPart::kPayload;
  cut.present = 4;
  EXPECT_EQ(DescribeEnd(EndOf(cut)),
            "cut short at offset 9 in the payload: 4 of 100 declared bytes are there");
  EXPECT_EQ(DescribeEnd(EndOf(cut).AsLive()),
            "a write in progress at offset 9, in the payload: 4 of 100 declared bytes are there");
  EXPECT_EQ(cut.bytes_read(), 19);
  FrameStep bad{.outcome = FrameOutcome::kBadMarker, .offset = 81};
  bad.found = 'A';
  EXPECT_EQ(DescribeEnd(EndOf(bad)), "bad marker at offset 81: the start marker is 0x41, not '~'");
  FrameStep large{.outcome = FrameOutcome::kTooLarge, .offset = 7, .size = 10485761};
  EXPECT_EQ(DescribeEnd(EndOf(large)),
            "length over the limit at offset 7: size 10485761 exceeds the limit 10485760: invalid "
            "message size");
}

}  // namespace
}  // namespace spq

#include "spq/cmd/spq-check/frame_scan.h"

#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "spq/cmd/spq-check/chunk_reader.h"
#include "spq/cmd/spq-check/resume_search.h"
#include "spq/io.h"

namespace spq_check {
namespace {

constexpr int64_t kPrefixSize = static_cast<int64_t>(spq::FqueuePrefixSize);

// No frame starts at the largest offset, so a missing position never matches.
constexpr int64_t kNoOffset = std::numeric_limits<int64_t>::max();

// The frames of one run, counted as they go by.
struct FrameTally {
  int64_t count = 0;
  int64_t payload_bytes = 0;
  int64_t min_payload = 0;
  int64_t max_payload = 0;
  int64_t first_offset = 0;
  int64_t last_offset = 0;

  int64_t bytes() const { return count * kPrefixSize + payload_bytes; }

  FrameStats Stats() const {
    FrameStats stats{.count = count, .payload_bytes = payload_bytes};
    if (count > 0) stats.extremes = {min_payload, max_payload, first_offset, last_offset};
    return stats;
  }
};

std::string ErrorText(const platform::Error& err) { return std::string(err.Message()); }

// The end of the data at a prefix that the frame reader's own check refused with `refused`.
DataEnd RefusedPrefix(int64_t offset, std::span<const char, spq::FqueuePrefixSize> prefix,
                      const spq::FqueuePrefix& refused) {
  if (refused.err.Is(spq::errInvalidMessageSize)) {
    return DataEnd::TooLarge(offset, refused.size, ErrorText(refused.err));
  }
  const bool start_bad = prefix[0] != spq::kFrameMarker;
  return DataEnd::BadMarker(offset, start_bad ? Marker::kStart : Marker::kEnd,
                            static_cast<uint8_t>(start_bad ? prefix[0] : prefix[5]));
}

bool IsRefusal(const DataEnd& end) {
  return end.kind == EndKind::kBadMarker || end.kind == EndKind::kTooLarge;
}

class Scanner {
 public:
  Scanner(platform::File& file, int64_t first_offset, const ScanSettings& settings)
      : chunk_(file, first_offset), settings_(settings) {
    if (settings.progress) next_progress_ = first_offset;
  }

  ScanResult Run() {
    ScanResult result;
    FrameTally tally{.first_offset = chunk_.offset()};
    PosPlacement placed;
    const int64_t pos = settings_.pos_offset.value_or(kNoOffset);
    RunEnd run = Walk(tally, pos, placed);
    result.frames = tally.Stats();
    result.bytes_read = run.bytes_read;
    if (settings_.pos_offset) result.pos = placed;
    result.end = std::move(run.end);
    if (settings_.live_tail && result.end.kind == EndKind::kCutShort) {
      result.end.kind = EndKind::kInProgress;
    }
    if (IsRefusal(result.end)) result.damage = DamageFrom(*result.end.offset);
    return result;
  }

 private:
  struct RunEnd {
    DataEnd end;
    int64_t bytes_read = 0;
  };

  void Tell(int64_t offset) {
    if (offset < next_progress_) return;
    settings_.progress->Advance(offset);
    next_progress_ = offset + kProgressStep;
  }

  // Walks the complete frames from the chunk's offset until the data ends, counting them in
  // `tally` and those at or after `pos` in `placed`. The chunk is left at the frame that ends
  // the data.
  RunEnd Walk(FrameTally& tally, int64_t pos, PosPlacement& placed) {
    for (;;) {
      const int64_t offset = chunk_.offset();
      if (offset == pos) placed.on_boundary = true;
      Tell(offset);

      while (chunk_.Available().size() < spq::FqueuePrefixSize) {
        if (!chunk_.Refill() && chunk_.Available().size() < spq::FqueuePrefixSize) {
          return EndInPrefix(offset, static_cast<int64_t>(chunk_.Available().size()));
        }
      }
      const std::span<const char, spq::FqueuePrefixSize> prefix =
          chunk_.Available().first<spq::FqueuePrefixSize>();
      spq::FqueuePrefix parsed = spq::ParseFqueuePrefix(prefix);
      if (parsed.err) return {RefusedPrefix(offset, prefix, parsed), offset + kPrefixSize};
      chunk_.Consume(spq::FqueuePrefixSize);

      // The payload is read, into the chunk, and skipped there.
      size_t missing = parsed.size;
      while (missing > chunk_.Available().size()) {
        missing -= chunk_.Available().size();
        chunk_.Consume(chunk_.Available().size());
        if (!chunk_.Refill() && missing > chunk_.Available().size()) {
          const int64_t present =
              parsed.size - static_cast<int64_t>(missing - chunk_.Available().size());
          return {chunk_.error()
                      ? DataEnd::ReadError(offset, ErrorText(chunk_.error()))
                      : DataEnd::CutShort(offset, EndPart::kPayload, parsed.size, present),
                  offset + kPrefixSize + present};
        }
      }
      chunk_.Consume(missing);

      const int64_t size = parsed.size;
      if (tally.count == 0 || size < tally.min_payload) tally.min_payload = size;
      if (size > tally.max_payload) tally.max_payload = size;
      ++tally.count;
      tally.payload_bytes += size;
      tally.last_offset = offset;
      if (offset >= pos) {
        ++placed.frames_after;
        placed.bytes_after += kPrefixSize + size;
      }
    }
  }

  // The end of the data, found while waiting for the prefix of the frame at `offset`, of which
  // `present` bytes had arrived.
  RunEnd EndInPrefix(int64_t offset, int64_t present) const {
    if (chunk_.error()) {
      return {DataEnd::ReadError(offset, ErrorText(chunk_.error())), offset + present};
    }
    if (present > 0) {
      return {DataEnd::CutShort(offset, EndPart::kPrefix, kPrefixSize, present), offset + present};
    }
    return {DataEnd::Clean(offset), offset};
  }

  // The damaged ranges from the refused frame at `start` on, to the end of the file.
  std::vector<DamagedRange> DamageFrom(int64_t start) {
    std::vector<DamagedRange> ranges;
    for (;;) {
      DamagedRange range{.start = start};
      const std::optional<int64_t> resume =
          FindResume(chunk_, [this](int64_t offset) { Tell(offset); });
      if (!resume) {
        // The damage runs to the end of the file, or to where a read failed.
        range.end = chunk_.offset() + static_cast<int64_t>(chunk_.Available().size());
        if (chunk_.error()) range.read_error = ErrorText(chunk_.error());
        ranges.push_back(range);
        return ranges;
      }
      range.end = *resume;
      FrameTally after;
      PosPlacement unused;
      RunEnd run = Walk(after, kNoOffset, unused);
      range.frames_after = after.count;
      range.bytes_after = after.bytes();
      if (run.end.kind == EndKind::kReadError) range.read_error = std::move(run.end.error);
      ranges.push_back(range);
      if (run.end.kind == EndKind::kCutShort && !settings_.live_tail) {
        ranges.push_back({.start = *run.end.offset, .end = run.bytes_read});
      }
      if (!IsRefusal(run.end)) return ranges;
      start = *run.end.offset;
    }
  }

  ChunkReader chunk_;
  const ScanSettings& settings_;
  int64_t next_progress_ = kNoOffset;
};

}  // namespace

ScanResult ScanFrames(platform::File& file, int64_t first_offset, const ScanSettings& settings) {
  return Scanner(file, first_offset, settings).Run();
}

}  // namespace spq_check

#include "spq/cmd/spq-check/frame_scan.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "spq/doubtful_frame.h"
#include "spq/frame_reader.h"
#include "spq/io.h"
#include "spq/offset_locator.h"
#include "spq/resume_search.h"

namespace spq_check {
namespace {

// No frame starts at the largest offset, so a missing position never matches.
constexpr int64_t kNoOffset = std::numeric_limits<int64_t>::max();

// The frames of one run, counted as they go by.
struct FrameTally {
  int64_t count = 0;
  int64_t payload_bytes = 0;
  int64_t bytes = 0;  // prefixes included
  int64_t min_payload = 0;
  int64_t max_payload = 0;
  int64_t first_offset = 0;
  int64_t last_offset = 0;
  int64_t last_n = 0;
  int64_t last_size = 0;

  FrameStats Stats() const {
    FrameStats stats{.count = count, .payload_bytes = payload_bytes};
    if (count > 0) stats.extremes = {min_payload, max_payload, first_offset, last_offset};
    return stats;
  }
  // What the frames counted tell of the damage that ends them.
  void Before(DamageCost& cost) const {
    cost.frames_before = count;
    if (count > 0) cost.last_before = FrameAt{last_n, last_offset, last_size};
  }
};

std::string ErrorText(const platform::Error& err) { return std::string(err.Message()); }

class Scanner {
 public:
  Scanner(platform::File& file, int64_t first_offset, const ScanSettings& settings)
      : file_(file),
        reader_(file, first_offset),
        settings_(settings),
        pos_(settings.pos_offset.value_or(kNoOffset)),
        placer_(pos_) {
    if (settings.progress) next_progress_ = first_offset;
  }

  ScanResult Run() {
    ScanResult result;
    FrameTally tally{.first_offset = reader_.offset()};
    const spq::FrameStep end = Walk(tally);
    result.frames = tally.Stats();
    result.bytes_read = end.bytes_read();
    result.end = spq::EndOf(end);
    if (settings_.live_tail) result.end = result.end.AsLive();
    if (result.end.IsRefusal()) {
      result.damage = DamageFrom(end.offset, tally);
      // The reader is done with the file: the bytes around each damage's start can be looked at.
      for (DamagedRange& range : result.damage) {
        DamageCost& cost = range.cost;
        if (cost.last_before) {
          cost.suspect = spq::FindSuspectTail(file_, range.start, cost.last_before->size);
        }
      }
    }
    if (settings_.pos_offset) {
      placed_.on_boundary = placer_.decided() && placer_.location().IsStart();
      result.pos = placed_;
    }
    return result;
  }

 private:
  void Tell(int64_t offset) {
    if (offset < next_progress_) return;
    settings_.progress->Advance(offset);
    next_progress_ = offset + kProgressStep;
  }

  // Walks the complete frames from the reader's offset until the data ends, counting them in
  // `tally` and those before and at or after the position in `placed_`, and returns the step that
  // ends them. Every payload byte is read, so that a read error anywhere is found.
  spq::FrameStep Walk(FrameTally& tally) {
    const spq::FrameStep end = reader_.StepOver(
        spq::StepMode::kReadOver, [this, &tally](int64_t offset, int64_t n, uint32_t size) {
          placer_.Boundary(offset, n);
          Tell(offset);
          const int64_t payload = size;
          const int64_t length = spq::FramesBytes(1, payload);
          if (tally.count == 0 || payload < tally.min_payload) tally.min_payload = payload;
          if (payload > tally.max_payload) tally.max_payload = payload;
          ++tally.count;
          tally.payload_bytes += payload;
          tally.bytes += length;
          tally.last_offset = offset;
          tally.last_n = n;
          tally.last_size = payload;
          if (offset >= pos_) {
            ++placed_.frames_after;
            placed_.bytes_after += length;
          } else {
            ++placed_.frames_before;
          }
        });
    placer_.Boundary(end.offset, end.n);
    Tell(end.offset);
    return end;
  }

  // The damaged ranges from the refused frame at `start`, after the frames in `before`, on to the
  // end of the file.
  std::vector<DamagedRange> DamageFrom(int64_t start, const FrameTally& first_stretch) {
    std::vector<DamagedRange> ranges;
    FrameTally before = first_stretch;
    for (;;) {
      DamagedRange range{.start = start, .cost = {.first_after = reader_.n()}};
      before.Before(range.cost);
      const std::optional<int64_t> resume =
          spq::FindResume(reader_, [this](int64_t offset) { Tell(offset); });
      if (!resume) {
        // The damage runs to the end of the file, or to where a read failed.
        range.end = reader_.offset() + static_cast<int64_t>(reader_.Held().size());
        if (reader_.error()) range.read_error = ErrorText(reader_.error());
        ranges.push_back(range);
        return ranges;
      }
      placer_.Resume(*resume, reader_.n());
      range.end = *resume;
      FrameTally after;
      const spq::FrameStep end = Walk(after);
      range.frames_after = after.count;
      range.bytes_after = after.bytes;
      before = after;
      if (end.outcome == spq::FrameOutcome::kReadError) range.read_error = ErrorText(end.err);
      ranges.push_back(range);
      if (end.outcome == spq::FrameOutcome::kCutShort && !settings_.live_tail) {
        DamagedRange cut{
            .start = end.offset, .end = end.bytes_read(), .cost = {.first_after = end.n}};
        after.Before(cut.cost);
        ranges.push_back(cut);
      }
      if (!spq::EndOf(end).IsRefusal()) return ranges;
      start = end.offset;
    }
  }

  platform::File& file_;
  spq::FrameReader reader_;
  const ScanSettings& settings_;
  int64_t pos_;
  spq::OffsetPlacer placer_;
  PosPlacement placed_;
  int64_t next_progress_ = kNoOffset;
};

}  // namespace

ScanResult ScanFrames(platform::File& file, int64_t first_offset, const ScanSettings& settings) {
  return Scanner(file, first_offset, settings).Run();
}

}  // namespace spq_check

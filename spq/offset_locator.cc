/*
 * Places an offset by walking a file's frames and telling an OffsetPlacer each boundary in file
 * order. The first boundary at or past the target settles the answer. Where the walk meets a
 * refusal it continues from the resume point, if one is found; otherwise the target lies past the
 * end.
 */
#include "spq/offset_locator.h"

#include <limits>
#include <optional>

#include "spq/frame_reader.h"
#include "spq/resume_search.h"

namespace spq {

void OffsetPlacer::Decide(int64_t offset, int64_t n, OffsetPlace exact) {
  decided_ = true;
  const int64_t target = target_;
  target_ = std::numeric_limits<int64_t>::max();
  // With boundaries at 14 and 25, target 25 is exact, while target 20 lies between them.
  if (offset == target) {
    location_.place = exact;
    location_.n = n;
  } else if (last_ < 0) {
    location_.place = OffsetPlace::kBeforeFirst;
    location_.after = offset;
  } else {
    location_.place = OffsetPlace::kBetween;
    location_.before = last_;
    location_.after = offset;
  }
}

void OffsetPlacer::End(const DataEnd& end) {
  if (decided_) return;
  decided_ = true;
  target_ = std::numeric_limits<int64_t>::max();
  location_.place = OffsetPlace::kPastEnd;
  location_.end = end;
}

OffsetLocation LocateOffset(platform::File& file, int64_t first_offset, int64_t target) {
  FrameReader reader(file, first_offset);
  OffsetPlacer placer(target);
  for (;;) {
    // Told before the next read, so the place where the data ends counts as a boundary too.
    placer.Boundary(reader.offset(), reader.n());
    if (placer.decided()) break;
    const FrameStep step = reader.Next(StepMode::kSeekOver);
    if (step.outcome == FrameOutcome::kFrame) continue;
    const DataEnd end = EndOf(step);
    if (!end.IsRefusal()) {
      placer.End(end);
      break;
    }
    const std::optional<int64_t> resume = FindResume(reader);
    if (!resume) {
      placer.End(end);
      break;
    }
    placer.Resume(*resume, reader.n());
    if (placer.decided()) break;
  }
  return placer.location();
}

}  // namespace spq

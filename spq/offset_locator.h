// Where an offset lies among a queue file's frames: on a boundary reached frame by frame from
// the first, on a point where intact frames resume after damage, between two boundaries, before
// the first frame, or past what can be read. The one rule for every command that takes or
// places an offset, so that an offset one of them reports as a start the others accept.
#ifndef SPQ_OFFSET_LOCATOR_H_
#define SPQ_OFFSET_LOCATOR_H_

#include <cstdint>

#include "platform/base/file.h"
#include "spq/data_end.h"

namespace spq {

enum class OffsetPlace {
  kBoundary,     // a frame starts there, or the data ends there, reached from the first frame
  kResumePoint,  // intact frames resume there after damage (spq/resume_search.h)
  kBetween,      // inside a frame or damaged bytes, between `before` and `after`
  kBeforeFirst,  // before the first frame, which starts at `after`
  kPastEnd,      // past the last boundary, where the data ends as `end` says
};

struct OffsetLocation {
  OffsetPlace place = OffsetPlace::kPastEnd;
  int64_t n = 0;  // kBoundary, kResumePoint: the number of the frame that starts there
  // kBetween: the nearest boundaries (or resume point) before and after; kBeforeFirst: `after`.
  int64_t before = 0;
  int64_t after = 0;
  DataEnd end;  // kPastEnd

  // Frames can be read from there.
  bool IsStart() const {
    return place == OffsetPlace::kBoundary || place == OffsetPlace::kResumePoint;
  }
};

// Learns where one offset lies from a walk that tells it, in file order, each boundary and
// resume point it reaches and how the data ends. A walk that has the frames at hand anyway
// (a check) places an offset on the way; LocateOffset walks for it.
class OffsetPlacer {
 public:
  explicit OffsetPlacer(int64_t target) : target_(target) {}

  // A frame numbered `n` starts at `offset` (or the data ends there), reached from the frame
  // before it or the first. Inline: a scan tells it every frame.
  void Boundary(int64_t offset, int64_t n) {
    if (offset >= target_) [[unlikely]] {
      Decide(offset, n, OffsetPlace::kBoundary);
    }
    last_ = offset;
  }
  // Intact frames resume at `offset` after damage, the next of them numbered `n`.
  void Resume(int64_t offset, int64_t n) {
    if (offset >= target_) Decide(offset, n, OffsetPlace::kResumePoint);
    last_ = offset;
  }
  // The data ends as `end` says, after the last boundary told.
  void End(const DataEnd& end);

  bool decided() const { return decided_; }
  const OffsetLocation& location() const { return location_; }

 private:
  void Decide(int64_t offset, int64_t n, OffsetPlace exact);

  int64_t target_;     // the largest offset once decided, so that nothing decides again
  int64_t last_ = -1;  // the last boundary told; none yet
  bool decided_ = false;
  OffsetLocation location_;
};

// Where `target` lies among the frames of `file`, which stands at `first_offset` (the end of
// the header): walks the frames from there (seeking over payloads where it can) and on past
// damage through the resume search, until the offset is placed. The file's position afterwards
// is anywhere.
OffsetLocation LocateOffset(platform::File& file, int64_t first_offset, int64_t target);

}  // namespace spq

#endif  // SPQ_OFFSET_LOCATOR_H_

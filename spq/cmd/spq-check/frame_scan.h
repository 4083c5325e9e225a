// The scan of a queue file's frames, front to back, into counts, offsets and the way the data
// ends, with a position file's offset placed among them on the way.
#ifndef SPQ_CMD_SPQ_CHECK_FRAME_SCAN_H_
#define SPQ_CMD_SPQ_CHECK_FRAME_SCAN_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/file.h"
#include "spq/cmd/spq-check/report.h"
#include "spq/data_end.h"

namespace spq_check {

// Told how far the scan has got, now and then (every kProgressStep bytes or so).
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void Advance(int64_t offset) = 0;
};

inline constexpr int64_t kProgressStep = 4 << 20;

struct ScanSettings {
  std::optional<int64_t> pos_offset;  // placed among the frame boundaries, when given
  // A frame cut short at the very end of the file is a write in progress, not damage.
  bool live_tail = false;
  ScanProgress* progress = nullptr;  // may be null
};

struct ScanResult {
  FrameStats frames;
  DataEnd end;
  int64_t bytes_read = 0;  // up to the end of the data, and what there is of the last frame
  std::optional<PosPlacement> pos;  // for the offset given, if any
  std::vector<DamagedRange> damage;
};

// Reads frames from `file`, which stands at `first_offset` (the end of the header), until the
// data ends, and tells how: clean when the file gives no more bytes after a frame (its size is
// for the caller to compare), else cut short (in progress under `live_tail`), a bad marker, a
// length over the limit or a read error, with the offset of the frame that ends it. Every byte
// up to the end of the data is read, so that a read error anywhere is found. The frames are read
// by spq::FrameReader: the file's position afterwards is past `bytes_read`.
//
// After a bad marker or a length over the limit the scan goes on to where intact frames resume
// (spq::FindResume), counts the frames from there to the next damage, and so on to the end of the
// file; each stretch is one damaged range. A frame cut short at the end after such frames is one
// more range, unless `live_tail`. The position's offset is placed by spq::OffsetPlacer: on a
// boundary reached from the first frame or on a resume point, it is on a boundary; its frames
// before and after are those before it and those at or after it, in every stretch.
ScanResult ScanFrames(platform::File& file, int64_t first_offset, const ScanSettings& settings);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_FRAME_SCAN_H_

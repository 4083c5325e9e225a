// The scan of a queue file's frames, front to back, into counts, offsets and the way the data
// ends, with a position file's offset placed among them on the way.
#ifndef SPQ_CMD_SPQ_CHECK_FRAME_SCAN_H_
#define SPQ_CMD_SPQ_CHECK_FRAME_SCAN_H_

#include <cstdint>
#include <optional>

#include "platform/base/file.h"
#include "spq/cmd/spq-check/report.h"

namespace spq_check {

// Told how far the scan has got, now and then (every kProgressStep bytes or so).
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void Advance(int64_t offset) = 0;
};

inline constexpr int64_t kProgressStep = 4 << 20;

// Where a position file's offset falls among the frames.
struct BoundaryFacts {
  bool on_boundary = false;
  int64_t frames_after = 0;
  int64_t bytes_after = 0;
};

struct ScanResult {
  FrameStats frames;
  DataEnd end;
  int64_t bytes_read = 0;  // up to the end of the data, and what there is of the last frame
  BoundaryFacts pos;       // for the offset given, if any
};

// Reads frames from `file`, which stands at `first_offset` (the end of the header), until the
// data ends, and tells how: clean when the last frame ends exactly at `file_size`, else cut
// short, a bad marker, a length over the limit or a read error, with the offset of the frame
// that ends it. A read that ends at a frame boundary other than `file_size` means the file
// changed size while it was read, a read error; without a size (a pipe or a device) the data
// may end at any frame boundary. Every byte up to the end of the data is read,
// so that a read error anywhere is found; prefixes are checked by the frame reader's own check
// (ParseFqueuePrefix). The file is read ahead in large chunks: its position afterwards is past
// `bytes_read`. `pos_offset` is checked against the boundaries (the end of the header and of
// each complete frame). `progress` may be null.
ScanResult ScanFrames(platform::File& file, int64_t first_offset, std::optional<int64_t> file_size,
                      std::optional<int64_t> pos_offset, ScanProgress* progress);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_FRAME_SCAN_H_

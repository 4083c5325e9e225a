// The frames of one open queue file, read in large chunks with their payloads handed out where
// they lie, or stepped over without being read.
#ifndef SPQ_CMD_SPQ_CAT_FRAME_READER_H_
#define SPQ_CMD_SPQ_CAT_FRAME_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "platform/base/error.h"
#include "platform/base/file.h"

namespace spq_cat {

// How a step ended.
enum class FrameStatus {
  kFrame,      // a whole frame
  kEnd,        // the data ends here, at a frame boundary
  kCutShort,   // the data ends inside a frame: a frame being written, or a file cut short
  kBadMarker,  // a prefix whose first or sixth byte is not "~"
  kTooLarge,   // a prefix declaring more than 10 MiB
  kReadError,
};

struct FrameStep {
  FrameStatus status = FrameStatus::kEnd;
  int64_t n = 0;       // the frame's number in its file (the number the next frame would have)
  int64_t offset = 0;  // where the frame starts (or where the data ends)
  uint32_t size =
      0;  // the payload's length, declared (kFrame, kCutShort in the payload, kTooLarge)
  // kFrame when asked for: the payload, valid until the next call. It lies in the reader's buffer,
  // which the caller may write over.
  std::span<char> payload;
  // kCutShort: the bytes of the frame there are, and whether its prefix is whole.
  int64_t present = 0;
  bool prefix_whole = false;
  // kBadMarker: which marker, and the byte found.
  bool start_marker = false;
  char found = 0;
  platform::Error err;  // kReadError
};

class FrameReader {
 public:
  // The chunk read at a time, and the least a read asks for.
  static constexpr size_t kChunk = size_t{1} << 20;

  // Reads `file` from `offset`, its current position and the start of the frame numbered `n`.
  FrameReader(platform::File& file, int64_t offset, int64_t n);
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // The next frame, with its payload when `want_payload`, else stepped over: within the chunk
  // read, or by a seek past it when the file is a regular one. At the end of the data (or of what
  // has been written of it) nothing is consumed, so a later call, once the file has grown, reads
  // on from there; after a bad marker, a length over the limit or a read error nothing more can
  // be read.
  FrameStep Next(bool want_payload);

  // Where the next frame starts, and its number.
  int64_t offset() const { return offset_; }
  int64_t n() const { return n_; }

 private:
  // Makes at least `want` bytes buffered from the next frame on, reading as needed; false when
  // the data ends first (or a read fails, which sets `read_error_`).
  bool Fill(size_t want);
  // Steps over a payload that is not all buffered: a seek to the frame's end when the file's size
  // shows the payload is there. False when it is not (yet) all there.
  bool SeekPast(int64_t frame_end);
  size_t Buffered() const { return end_ - begin_; }

  platform::File& file_;
  int64_t offset_;  // the file offset of buffer_[begin_]
  int64_t n_;
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> buffer_;  // malloc'd, for realloc
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  platform::Error read_error_;
  std::optional<bool> regular_;
};

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_FRAME_READER_H_

// The frame reader: the frames of one open queue file, read in large chunks into a buffer it
// owns, each step a classified outcome of the one prefix check (CheckFqueuePrefix). Every
// command reads frames through it; none looks at a frame's bytes itself.
#ifndef SPQ_FRAME_READER_H_
#define SPQ_FRAME_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "spq/data_end.h"
#include "spq/io.h"

namespace spq {

// How one step of the reader came out.
enum class FrameOutcome : uint8_t {
  kFrame,      // a whole frame
  kEnd,        // the data ends here, at a frame boundary
  kCutShort,   // the data ends inside a frame: a frame being written, or a file cut short
  kBadMarker,  // a prefix whose first or sixth byte is not "~", or a shorter tail not begun by "~"
  kTooLarge,   // a prefix declaring more than 10 MiB
  kReadError,  // a read failed (or the buffer could not be had)
};

// What a step does with a frame's payload.
enum class StepMode : uint8_t {
  kPayload,   // hands it out, in the reader's buffer
  kReadOver,  // reads every byte of it and drops it: a read error anywhere is found
  kSeekOver,  // seeks past it when it is not buffered and the file is a regular one that holds
              // it; reads over it otherwise
};

struct FrameStep {
  FrameOutcome outcome = FrameOutcome::kEnd;
  int64_t offset = 0;  // where the frame starts (or where the data ends)
  int64_t n = 0;       // the frame's number in its file (the number the next frame would have)
  // The payload length declared: kFrame, kCutShort in the payload, kTooLarge.
  uint32_t size = 0;
  // kFrame under kPayload: the payload, valid until the next step, with one byte of room after
  // it that the caller may write (a line feed). It lies in the reader's buffer, which the caller
  // may write over.
  std::span<char> payload;
  // kCutShort (and kReadError): the part the data ends (or the read failed) in, and the bytes of
  // that part there are (of the prefix's 6, or of the payload's `size`). kBadMarker: the bytes of
  // the prefix there are, 6 unless the data ends first.
  EndPart part = EndPart::kPrefix;
  int64_t present = 0;
  // kBadMarker: which marker, and the byte found in its place (a start marker too when the data
  // ends before a whole prefix).
  Marker marker = Marker::kStart;
  uint8_t found = 0;
  platform::Error err;  // kReadError

  // The frame's bytes, prefix included.
  int64_t length() const { return static_cast<int64_t>(FqueuePrefixSize) + size; }
  // kFrame under kPayload: the frame as it stands in the file, prefix and payload, which lie
  // together in the reader's buffer (valid as `payload` is). A copy of a queue writes these.
  std::span<const char> bytes() const {
    return {payload.data() - FqueuePrefixSize, payload.size() + FqueuePrefixSize};
  }
  // Where the bytes looked at end: after the frame, or after what there is of the frame that
  // ends the data (after the prefix of a refused one).
  int64_t bytes_read() const;
};

// The sentence-ready end for a step other than kFrame (DescribeEnd words it): kEnd is a clean
// end at the step's offset.
DataEnd EndOf(const FrameStep& step);

class FrameReader {
 public:
  // The chunk read at a time: a few bytes over 1 MiB (the reads are one byte shorter, which
  // leaves the byte after a payload free). Reads of exactly 1 MiB from the page cache measured
  // far slower on this machine than these.
  static constexpr size_t kChunk = (size_t{1} << 20) + 7;

  // Reads `file` from `offset`, its current position and the start of the frame numbered `n`.
  FrameReader(platform::File& file, int64_t offset, int64_t n = 1);
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // The next frame. At the end of the data, or inside a frame cut short there, nothing is
  // consumed under kPayload and kSeekOver, so a later call, once the file has grown, reads on
  // from there (under kReadOver the bytes of a cut-short payload are gone). At a bad marker or
  // a length over the limit the reader stays at the refused frame, its bytes held, for the
  // resume search (FindResume); after a read error nothing more is read.
  // Inline for a frame that is all buffered, the step of nearly every small frame; the rest, and
  // every other outcome, is NextSlow's.
  FrameStep Next(StepMode mode) {
    GiveBackSpare();
    if (Buffered() >= FqueuePrefixSize) [[likely]] {
      char* prefix = buffer_.get() + begin_;
      const PrefixCheck check =
          CheckFqueuePrefix(std::span<const char, FqueuePrefixSize>(prefix, FqueuePrefixSize));
      const size_t frame_size = FqueuePrefixSize + check.size;
      if (check.verdict == PrefixVerdict::kWhole && Buffered() >= frame_size) [[likely]] {
        return TakeFrame(prefix, check.size, mode);
      }
    }
    return NextSlow(mode);
  }

  // Steps over frames under kReadOver or kSeekOver until a step that is not a frame, which it
  // returns, telling `on_frame(offset, n, size)` of each frame on the way: the steps of Next, in
  // a loop that keeps its place in registers over the frames buffered, so that a scan of small
  // frames costs a few instructions a frame. `on_frame` must not use the reader.
  template <typename OnFrame>
  FrameStep StepOver(StepMode mode, OnFrame&& on_frame) {
    GiveBackSpare();
    for (;;) {
      const char* at = buffer_.get() + begin_;
      const char* const end = buffer_.get() + end_;
      int64_t offset = offset_;
      int64_t n = n_;
      while (static_cast<size_t>(end - at) >= FqueuePrefixSize) {
        const PrefixCheck check =
            CheckFqueuePrefix(std::span<const char, FqueuePrefixSize>(at, FqueuePrefixSize));
        const size_t frame_size = FqueuePrefixSize + check.size;
        if (check.verdict != PrefixVerdict::kWhole || static_cast<size_t>(end - at) < frame_size)
            [[unlikely]] {
          break;
        }
        on_frame(offset, n, check.size);
        at += frame_size;
        offset += static_cast<int64_t>(frame_size);
        ++n;
      }
      begin_ = static_cast<size_t>(at - buffer_.get());
      offset_ = offset;
      n_ = n;
      FrameStep step = NextSlow(mode);
      if (step.outcome != FrameOutcome::kFrame) return step;
      on_frame(step.offset, step.n, step.size);
    }
  }

  // Takes whole frames as Next(kPayload) would, `most` of them at most (all when negative), and
  // hands the bytes of each run of them that lie together in the buffer, prefixes and payloads,
  // to `on_run(bytes, frames)` before the buffer is read into again: a copy of the frames writes
  // them in a few large pieces rather than one at a time. Returns the step that ends them, which
  // is not a frame; or, once `most` were taken, a kFrame step without a payload, at the frame
  // after them. `on_run` must not use the reader.
  template <typename OnRun>
  FrameStep CopyOver(int64_t most, OnRun&& on_run) {
    int64_t left = most;
    for (;;) {
      GiveBackSpare();
      const char* const run = buffer_.get() + begin_;
      const char* at = run;
      const char* const end = buffer_.get() + end_;
      int64_t offset = offset_;
      const int64_t first_n = n_;
      int64_t n = n_;
      while (left != 0 && static_cast<size_t>(end - at) >= FqueuePrefixSize) {
        const PrefixCheck check =
            CheckFqueuePrefix(std::span<const char, FqueuePrefixSize>(at, FqueuePrefixSize));
        const size_t frame_size = FqueuePrefixSize + check.size;
        if (check.verdict != PrefixVerdict::kWhole || static_cast<size_t>(end - at) < frame_size)
            [[unlikely]] {
          break;
        }
        at += frame_size;
        offset += static_cast<int64_t>(frame_size);
        ++n;
        if (left > 0) --left;
      }
      begin_ = static_cast<size_t>(at - buffer_.get());
      offset_ = offset;
      n_ = n;
      if (n > first_n)
        on_run(std::span<const char>(run, static_cast<size_t>(at - run)), n - first_n);
      if (left == 0) {
        FrameStep taken;
        taken.outcome = FrameOutcome::kFrame;
        taken.offset = offset_;
        taken.n = n_;
        return taken;
      }
      const FrameStep step = NextSlow(StepMode::kPayload);
      if (step.outcome != FrameOutcome::kFrame) return step;
      on_run(step.bytes(), int64_t{1});
      if (left > 0) --left;
    }
  }

  // Where the next frame starts, and its number.
  int64_t offset() const { return offset_; }
  int64_t n() const { return n_; }

  // The bytes held from offset() on, valid until the reader is next used.
  std::span<const char> Held() {
    GiveBackSpare();
    return {buffer_.get() + begin_, end_ - begin_};
  }
  // Holds at least `want` bytes from offset() on, reading (and growing the buffer) as needed.
  // False when the data ends first, or a read fails (error()). Once the data has ended, Hold reads
  // no more until the next step: a search that asks for more and more bytes beyond the end asks
  // the file once.
  bool Hold(size_t want);
  // Moves offset() past `count` held bytes, which are dropped, and gives the frame there the
  // number `n`.
  void Skip(size_t count, int64_t n);
  // Drops the bytes held from offset() on, so that the next step reads them from the file
  // again: a follow's writer may have truncated away or written anew the frame it was writing,
  // whose start is held. A seek when bytes are held; a file that cannot seek keeps them (what a
  // pipe gave cannot change).
  void Reread();
  // The read error that ended the reading, if any.
  const platform::Error& error() const { return read_error_; }

 private:
  FrameStep NextSlow(StepMode mode);
  bool Fill(size_t want);
  // The step of a whole frame that is all buffered, at `prefix`.
  FrameStep TakeFrame(char* prefix, uint32_t size, StepMode mode) {
    FrameStep step;
    step.outcome = FrameOutcome::kFrame;
    step.offset = offset_;
    step.n = n_;
    step.size = size;
    if (mode == StepMode::kPayload) {
      step.payload = std::span<char>(prefix + FqueuePrefixSize, size);
      lent_ = prefix + FqueuePrefixSize + size;
      lent_byte_ = *lent_;
    }
    const size_t frame_size = FqueuePrefixSize + size;
    begin_ += frame_size;
    offset_ += static_cast<int64_t>(frame_size);
    ++n_;
    return step;
  }
  FrameStep Refused(FrameStep step, const PrefixCheck& check) const;
  // The step at fewer than a prefix's bytes, `present` of them, whose first is not "~".
  FrameStep BadStartMarker(FrameStep step, int64_t present) const;
  FrameStep CutShortOrError(FrameStep step, EndPart part, int64_t present) const;
  // The payload after a whole prefix, under kReadOver and kSeekOver.
  bool ReadOver(size_t frame_size, int64_t& present);
  // A seek past the frame ending at `frame_end` when the file is regular and holds it: true when
  // done, false when it does not (yet) hold it; empty when a seek cannot serve.
  std::optional<bool> SeekPast(int64_t frame_end);
  size_t Buffered() const { return end_ - begin_; }
  // The byte after a payload handed out is lent to the caller; it may be the next frame's
  // first, so it is put back before the buffer is used again.
  void GiveBackSpare() {
    if (lent_ != nullptr) {
      *lent_ = lent_byte_;
      lent_ = nullptr;
    }
  }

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
  char* lent_ = nullptr;
  char lent_byte_ = 0;
  bool ended_ = false;  // a read found the end of the data since the last step
};

}  // namespace spq

#endif  // SPQ_FRAME_READER_H_

#include "spq/cmd/spq-cat/segment_stream.h"

#include "platform/watch/stop_signals.h"

namespace spq_cat {

SegmentStream::SegmentStream(platform::FileSystem& fs, MessageOutput& output,
                             const platform::BufferedOutput& out, Diagnostics& diagnostics,
                             int64_t limit, bool stop_on_signal)
    : fs_(fs),
      output_(output),
      out_(out),
      diagnostics_(diagnostics),
      remaining_(limit < 0 ? -1 : limit),
      stop_on_signal_(stop_on_signal) {}

OpenedSegment SegmentStream::Open(const spq::Segment& segment) {
  OpenedSegment opened;
  spq::OpenReadResult read = segment.queue.OpenRead(fs_);
  if (read.err) {
    opened.err = read.err;
    opened.header_incomplete = read.header_cut_short;
    return opened;
  }
  opened.file = std::move(read.file);
  opened.first_frame = read.first_frame;
  return opened;
}

void SegmentStream::ReportOpenFailure(const spq::Segment& segment, const platform::Error& err) {
  diagnostics_.Problem(segment.path, err.Message());
}

SegmentStream::Outcome SegmentStream::WriteFrames(const spq::Segment& segment,
                                                  spq::FrameReader& reader, spq::FrameStep& end,
                                                  FrameTail* last_frame) {
  if (started_ != segment.path) {
    output_.StartFile(segment);
    started_ = segment.path;
  }
  for (;;) {
    if (remaining_ == 0) return Outcome::kLimit;
    if (stop_on_signal_ && platform::StopRequested()) return Outcome::kStopped;
    // Reading on would only fill a buffer that is never written: a large queue into a full disk
    // ends at once.
    if (out_.error()) return Outcome::kWriteFailed;
    spq::FrameStep step = reader.Next(spq::StepMode::kPayload);
    if (step.outcome != spq::FrameOutcome::kFrame) {
      end = step;
      return Outcome::kEnded;
    }
    if (last_frame != nullptr) {
      // Before the output, which may write over the payload in the reader's buffer.
      const auto length = static_cast<size_t>(step.length());
      last_frame->Keep(step.payload.data() - spq::FqueuePrefixSize, length,
                       step.offset + step.length());
    }
    output_.Write({step.n, step.offset, step.length()}, step.payload);
    if (remaining_ > 0) --remaining_;
  }
}

void SegmentStream::ReportEnd(const spq::Segment& segment, const spq::FrameStep& end, bool newest) {
  if (end.outcome == spq::FrameOutcome::kEnd || end.outcome == spq::FrameOutcome::kFrame) return;
  if (end.outcome == spq::FrameOutcome::kCutShort && newest) {
    diagnostics_.Note(segment.path, spq::DescribeEnd(spq::EndOf(end).AsLive()));
    return;
  }
  diagnostics_.Problem(segment.path, spq::DescribeEnd(spq::EndOf(end)));
}

}  // namespace spq_cat

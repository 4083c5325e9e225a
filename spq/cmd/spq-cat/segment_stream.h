// Reading segments and writing their messages: the steps that the run over the PATHs and the
// follow of a live queue share.
#ifndef SPQ_CMD_SPQ_CAT_SEGMENT_STREAM_H_
#define SPQ_CMD_SPQ_CAT_SEGMENT_STREAM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/buffered_output.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "spq/cmd/spq-cat/diagnostics.h"
#include "spq/cmd/spq-cat/followed_identity.h"
#include "spq/cmd/spq-cat/message_filter.h"
#include "spq/cmd/spq-cat/message_output.h"
#include "spq/frame_reader.h"
#include "spq/segments.h"

namespace spq_cat {

// One segment opened, its header read and checked: the file at its first frame.
struct OpenedSegment {
  std::unique_ptr<platform::File> file;
  int64_t first_frame = 0;
  platform::Error err;
  // The file ends inside its header: a segment whose writer has only just created it.
  bool header_incomplete = false;
};

class SegmentStream {
 public:
  // `filter`: only the messages it lets through are written and counted (null: all).
  // `limit`: the most messages to write in all, none when negative. `stop_on_signal`: end at a
  // stop request (platform/watch/stop_signals.h), checked after every message. `out` is where
  // `output` writes, watched for a failed write. `resync`: every step goes on past damage (Step).
  SegmentStream(platform::FileSystem& fs, MessageOutput& output,
                const platform::BufferedOutput& out, Diagnostics& diagnostics,
                MessageFilter* filter, int64_t limit, bool stop_on_signal, bool resync = false);

  // Opens `segment` and reads its header; its header block is offered to the output (the queue
  // form's header). A header that breaks a rule which says nothing of the frames (the outdate
  // time, the maxCount limit) is opened all the same, with a note naming the rule and its values
  // the first time.
  OpenedSegment Open(const spq::Segment& segment);
  // "spq-cat: PATH: ERROR" for a segment that could not be opened or whose header was refused.
  void ReportOpenFailure(const spq::Segment& segment, const platform::Error& err);

  enum class Outcome {
    kEnded,        // the frames ended, as `end` says
    kLimit,        // the limit is reached
    kStopped,      // a stop was requested
    kWriteFailed,  // the output could not be written: nothing more will reach it
  };
  // Writes the frames of `segment` from the reader's position on, until they end, the limit is
  // reached, a stop is requested or a write fails. `last_frame`, when given, keeps the end of
  // each frame written (a followed segment's, to tell later whether the file still holds it).
  Outcome WriteFrames(const spq::Segment& segment, spq::FrameReader& reader, spq::FrameStep& end,
                      FrameTail* last_frame = nullptr);

  // The reader's next step. Under resync, a bad marker or a length over the limit is passed: the
  // reader moves on to where intact frames resume (spq::FindResume), with the frame numbers
  // counting on, and the damaged range is reported once, whichever walk over the segment meets
  // it first. A refusal is returned only when no frames resume, reported already.
  spq::FrameStep Step(const spq::Segment& segment, spq::FrameReader& reader, spq::StepMode mode) {
    spq::FrameStep step = reader.Next(mode);
    while (resync_ && step.outcome != spq::FrameOutcome::kFrame && spq::EndOf(step).IsRefusal()) {
      if (!Resync(segment, reader, step)) break;
      step = reader.Next(mode);
    }
    return step;
  }

  // Says how a segment's frames ended, in the library's sentence (spq::DescribeEnd): nothing at
  // a frame boundary, a note for a frame cut short at the end of the newest segment of its group
  // (a write in progress), a problem for the rest; nothing for a refusal under resync, whose
  // damaged range is said already.
  void ReportEnd(const spq::Segment& segment, const spq::FrameStep& end, bool newest);

  bool LimitReached() const { return remaining_ == 0; }
  Diagnostics& diagnostics() { return diagnostics_; }
  MessageOutput& output() { return output_; }

 private:
  // WriteFrames for the queue form: the frames copied in runs (spq::FrameReader::CopyOver).
  Outcome CopyFrames(const spq::Segment& segment, spq::FrameReader& reader, spq::FrameStep& end);
  // Whether the writing is to go on: not at the limit, a stop request or a failed write.
  std::optional<Outcome> Stop() const;
  // Moves the reader past the refused frame of `refused` to where frames resume, saying the
  // damaged range; false when none resume.
  bool Resync(const spq::Segment& segment, spq::FrameReader& reader, const spq::FrameStep& refused);

  platform::FileSystem& fs_;
  MessageOutput& output_;
  MessageFilter* filter_;
  const platform::BufferedOutput& out_;
  Diagnostics& diagnostics_;
  int64_t remaining_;
  bool stop_on_signal_;
  bool resync_;
  // The queue form copies runs of frames as they lie in the reader's buffer, with no step of its
  // own per frame, when no filter needs to see each one (MessageOutput::CopiesFrames).
  bool copy_runs_;
  // The damaged ranges said, by path and start: a -tail walk and the write after it meet the same.
  std::set<std::pair<std::string, int64_t>> damage_said_;
  std::string started_;  // the path of the segment whose messages the output is set up for
  std::vector<platform::Error> rules_broken_;  // the last open's, kept for its storage
  std::set<std::string> rules_noted_;          // the segments whose broken rules were noted
};

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_SEGMENT_STREAM_H_

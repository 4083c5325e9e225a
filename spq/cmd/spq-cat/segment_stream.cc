#include "spq/cmd/spq-cat/segment_stream.h"

#include <chrono>

#include "platform/base/str_cat.h"
#include "platform/time/local_time.h"
#include "platform/watch/stop_signals.h"
#include "spq/fqueue.h"
#include "spq/resume_search.h"

namespace spq_cat {

SegmentStream::SegmentStream(platform::FileSystem& fs, MessageOutput& output,
                             const platform::BufferedOutput& out, Diagnostics& diagnostics,
                             MessageFilter* filter, int64_t limit, bool stop_on_signal, bool resync)
    : fs_(fs),
      output_(output),
      filter_(filter),
      out_(out),
      diagnostics_(diagnostics),
      remaining_(limit < 0 ? -1 : limit),
      stop_on_signal_(stop_on_signal),
      resync_(resync),
      copy_runs_(output.CopiesFrames() && filter == nullptr) {}

namespace {

// The note for a header rule that a segment breaks, naming the rule and the values it judged.
std::string RuleNote(const platform::Error& rule, const spq::FQueueHeader& header) {
  if (rule.Is(spq::errInvalidTTL)) {
    return platform::StrCat("the header's outdate time ",
                            platform::FormatRfc3339(header.OutdateTime, platform::Zone::Utc()),
                            " (", header.OutdateTime, ") is more than ", spq::kMaxTTLAheadSeconds,
                            " s ahead of now: ", rule.Message(),
                            "; its frames are read all the same");
  }
  return platform::StrCat("the header's maxCount ", header.MaxCount, " is over the limit ",
                          spq::kMaxMaxCount, ": ", rule.Message(),
                          "; its frames are read all the same");
}

}  // namespace

OpenedSegment SegmentStream::Open(const spq::Segment& segment) {
  OpenedSegment opened;
  // A header rule that says nothing of the frames leaves no hole in the stream: the segment is
  // read, with a note (once per segment, however often it is opened).
  spq::OpenReadResult read =
      segment.queue.OpenRead(fs_, std::chrono::system_clock::now(), rules_broken_);
  if (read.err) {
    opened.err = read.err;
    opened.header_incomplete = read.header_cut_short;
    return opened;
  }
  if (!rules_broken_.empty() && rules_noted_.insert(segment.path).second) {
    for (const platform::Error& rule : rules_broken_) {
      diagnostics_.Note(segment.path, RuleNote(rule, read.header));
    }
  }
  opened.file = std::move(read.file);
  opened.first_frame = read.first_frame;
  output_.OfferHeader(read.block);
  return opened;
}

void SegmentStream::ReportOpenFailure(const spq::Segment& segment, const platform::Error& err) {
  diagnostics_.Problem(segment.path, err.Message());
}

std::optional<SegmentStream::Outcome> SegmentStream::Stop() const {
  if (remaining_ == 0) return Outcome::kLimit;
  if (stop_on_signal_ && platform::StopRequested()) return Outcome::kStopped;
  // Reading on would only fill a buffer that is never written: a large queue into a full disk
  // ends at once.
  if (out_.error()) return Outcome::kWriteFailed;
  return std::nullopt;
}

SegmentStream::Outcome SegmentStream::WriteFrames(const spq::Segment& segment,
                                                  spq::FrameReader& reader, spq::FrameStep& end,
                                                  FrameTail* last_frame) {
  if (started_ != segment.path) {
    output_.StartFile(segment);
    started_ = segment.path;
  }
  // A followed segment keeps its last frame's bytes from each step (last_frame): no runs there.
  if (copy_runs_ && last_frame == nullptr) return CopyFrames(segment, reader, end);
  for (;;) {
    if (const std::optional<Outcome> stop = Stop()) return *stop;
    spq::FrameStep step = Step(segment, reader, spq::StepMode::kPayload);
    if (step.outcome != spq::FrameOutcome::kFrame) {
      end = step;
      return Outcome::kEnded;
    }
    if (last_frame != nullptr) {
      // Before the output, which may write over the payload in the reader's buffer; every
      // frame read counts, whether the filter lets it through or not.
      const std::span<const char> frame = step.bytes();
      last_frame->Keep(frame.data(), frame.size(), step.offset + step.length());
    }
    // Before the output, which may write over the payload, and before the count, so that -n
    // counts the messages that pass.
    if (filter_ != nullptr &&
        !filter_->Matches(std::string_view(step.payload.data(), step.payload.size()))) {
      continue;
    }
    output_.Write(step);
    if (remaining_ > 0) --remaining_;
  }
}

SegmentStream::Outcome SegmentStream::CopyFrames(const spq::Segment& segment,
                                                 spq::FrameReader& reader, spq::FrameStep& end) {
  for (;;) {
    if (const std::optional<Outcome> stop = Stop()) return *stop;
    const spq::FrameStep step =
        reader.CopyOver(remaining_, [this](std::span<const char> bytes, int64_t frames) {
          output_.CopyRun(bytes);
          if (remaining_ > 0) remaining_ -= frames;
        });
    if (step.outcome == spq::FrameOutcome::kFrame) continue;  // the limit, met above
    if (resync_ && spq::EndOf(step).IsRefusal() && Resync(segment, reader, step)) continue;
    end = step;
    return Outcome::kEnded;
  }
}

void SegmentStream::ReportEnd(const spq::Segment& segment, const spq::FrameStep& end, bool newest) {
  if (end.outcome == spq::FrameOutcome::kEnd || end.outcome == spq::FrameOutcome::kFrame) return;
  if (resync_ && spq::EndOf(end).IsRefusal()) return;
  if (end.outcome == spq::FrameOutcome::kCutShort && newest) {
    diagnostics_.Note(segment.path, spq::DescribeEnd(spq::EndOf(end).AsLive()));
    return;
  }
  diagnostics_.Problem(segment.path, spq::DescribeEnd(spq::EndOf(end)));
}

bool SegmentStream::Resync(const spq::Segment& segment, spq::FrameReader& reader,
                           const spq::FrameStep& refused) {
  const std::optional<int64_t> resume = spq::FindResume(reader);
  const int64_t end =
      resume ? *resume : reader.offset() + static_cast<int64_t>(reader.Held().size());
  if (damage_said_.emplace(segment.path, refused.offset).second) {
    std::string what =
        platform::StrCat("damaged bytes ", refused.offset, " to ", end, " (", end - refused.offset,
                         " bytes) skipped: ", spq::DescribeEnd(spq::EndOf(refused)));
    if (resume) {
      platform::StrAppend(what, "; frames resume at offset ", end);
    } else if (reader.error()) {
      platform::StrAppend(what, "; a read error at offset ", end,
                          " ends the search: ", reader.error().Message());
    } else {
      what += "; no frames resume before the end of the data";
    }
    diagnostics_.Problem(segment.path, what);
  }
  return resume.has_value();
}

}  // namespace spq_cat

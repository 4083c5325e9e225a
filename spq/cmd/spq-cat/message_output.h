// The messages in the chosen output form: a JSON line each (envelope.h), the payloads as they
// are, each followed by a line feed or a NUL, or the frames of a queue file (queue_copy.h).
#ifndef SPQ_CMD_SPQ_CAT_MESSAGE_OUTPUT_H_
#define SPQ_CMD_SPQ_CAT_MESSAGE_OUTPUT_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/buffered_output.h"
#include "platform/text/shown_pieces.h"
#include "spq/cmd/spq-cat/envelope.h"
#include "spq/cmd/spq-cat/options.h"
#include "spq/cmd/spq-cat/queue_copy.h"
#include "spq/frame_reader.h"
#include "spq/segments.h"

namespace spq_cat {

class MessageOutput {
 public:
  // `to_terminal`: standard output is a terminal, so raw payloads have their controls shown as
  // text, and JSON lines the controls that JSON leaves raw, as spq-dump does.
  MessageOutput(const Options& options, bool to_terminal, platform::BufferedOutput& out);

  // The file whose messages follow. In the queue form the header goes out with the first, so
  // that a copy which holds no frame is still a queue file.
  void StartFile(const spq::Segment& segment);

  // One message; its payload lies in the reader's buffer, which this may write over.
  void Write(const MessagePlace& place, std::span<char> payload);
  // One frame read under StepMode::kPayload, in the chosen form.
  void Write(const spq::FrameStep& frame) {
    if (form_ == Format::kQueue) {
      copy_.Write(frame.bytes());
      return;
    }
    Write({frame.n, frame.offset, frame.length()}, frame.payload);
  }

  // The queue form can take frames in runs, as they lie together in the reader's buffer
  // (CopyRun), rather than one Write each (when no filter needs to see each one).
  bool CopiesFrames() const { return form_ == Format::kQueue; }
  void CopyRun(std::span<const char> frames) { copy_.Write(frames); }

  // The header block of a segment opened, for the queue form (the first one is its header).
  void OfferHeader(std::string_view block) { copy_.Offer(block); }
  bool HeaderOffered() const { return copy_.has_header(); }
  // The frames to be written are all written: in the queue form, a copy that holds none (-n 0,
  // -tail 0) is still a queue file.
  void EndOfFrames() {
    if (form_ == Format::kQueue) copy_.Begin();
  }

 private:
  Format form_;
  char separator_;
  bool to_terminal_;
  platform::BufferedOutput& out_;
  EnvelopeWriter envelope_;
  QueueCopy copy_;
  // For a terminal: the buffer that raw payloads are shown through, in pieces.
  std::unique_ptr<platform::ShownPieces> shown_;
};

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_MESSAGE_OUTPUT_H_

// The queue form of the output: a queue file made of the frames read, so that a salvaged or cut
// out piece of a queue is one that every reader of queues takes. The header block of the first
// segment opened comes first, as it stands; then each frame, prefix and payload, as it stands.
#ifndef SPQ_CMD_SPQ_CAT_QUEUE_COPY_H_
#define SPQ_CMD_SPQ_CAT_QUEUE_COPY_H_

#include <span>
#include <string>
#include <string_view>

#include "platform/base/buffered_output.h"

namespace spq_cat {

class QueueCopy {
 public:
  explicit QueueCopy(platform::BufferedOutput& out) : out_(out) {}

  // A segment's header block, as read. The first one given is the copy's; the frames of the
  // segments after it (of the same queue) follow under it.
  void Offer(std::string_view header_block) {
    if (header_.empty()) header_ = header_block;
  }
  bool has_header() const { return !header_.empty(); }
  // Writes the header block once, before the frames of the first segment written.
  void Begin() {
    if (begun_ || header_.empty()) return;
    out_.Append(header_);
    begun_ = true;
  }
  // One frame, its bytes as they stand in the file.
  void Write(std::span<const char> frame) {
    Begin();
    out_.Append(std::string_view(frame.data(), frame.size()));
  }

 private:
  platform::BufferedOutput& out_;
  std::string header_;
  bool begun_ = false;
};

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_QUEUE_COPY_H_

/*
 * Turns messages into bytes of the form fixed at construction and appends them to the one buffered
 * output that the queue copy shares. StartFile comes before a file's messages: it writes the queue
 * header, or gives the envelope writer the file's path, dest and method for the messages that
 * follow.
 */
#include "spq/cmd/spq-cat/message_output.h"

#include <cstring>

#include "platform/text/terminal_safe.h"

namespace spq_cat {

MessageOutput::MessageOutput(const Options& options, bool to_terminal,
                             platform::BufferedOutput& out)
    : form_(options.form),
      separator_(options.nul ? '\0' : '\n'),
      to_terminal_(to_terminal),
      out_(out),
      envelope_(to_terminal),
      copy_(out),
      shown_(to_terminal && form_ == Format::kRaw ? std::make_unique<platform::ShownPieces>()
                                                  : nullptr) {}

void MessageOutput::StartFile(const spq::Segment& segment) {
  if (form_ == Format::kQueue) {
    copy_.Begin();
    return;
  }
  envelope_.StartFile(segment.path, segment.queue.Dest(), segment.queue.Method());
}

void MessageOutput::Write(const MessagePlace& place, std::span<char> payload) {
  if (form_ == Format::kJson) {
    (void)envelope_.Write(place, payload, out_);
    return;
  }
  const std::string_view bytes(payload.data(), payload.size());
  if (to_terminal_) {
    shown_->Show(bytes, platform::ShownForm::kText,
                 [this](std::string_view shown) { out_.Append(shown); });
    out_.Append(std::string_view(&separator_, 1));
  } else if (bytes.size() >= EnvelopeWriter::kLargePayload) {
    out_.Append(bytes);
    out_.Append(std::string_view(&separator_, 1));
  } else {
    // Payload and separator go into one reserved stretch, so a 5-byte payload reserves and commits
    // 6 bytes. Larger payloads take the branch above, which reserves nothing here.
    char* at = out_.Reserve(bytes.size() + 1);
    std::memcpy(at, bytes.data(), bytes.size());
    at[bytes.size()] = separator_;
    out_.Commit(at + bytes.size() + 1);
    out_.FlushIfFull();
  }
}

}  // namespace spq_cat

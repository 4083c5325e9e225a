#include "spq/cmd/spq-dump/listing.h"

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/text/terminal_safe.h"
#include "spq/cmd/spq-dump/pretty.h"
#include "spq/io.h"

namespace spq_dump {
namespace {

// The offset named when the handle cannot say where the first frame starts: before it the listing
// knows no position of its own (it starts wherever the header or the position file left the
// handle), and -1 cannot be mistaken for a byte of the file.
constexpr int64_t kUnknownOffset = -1;

// Ends the listing's report with the read error at `offset`.
void WriteReadError(int fd, int64_t offset, const platform::Error& err, std::string& line) {
  line.clear();
  platform::StrAppend(line, "read error at offset ", offset, ": ", err.Message(), "\n");
  platform::WriteAll(fd, line);
}

// "#N offset=O length=L" and a line feed: three numbers of at most 20 digits each.
class FrameLine {
 public:
  std::string_view Format(int64_t number, int64_t offset, int64_t length) {
    char* o = Append(text_.data(), "#");
    o = Number(o, number);
    o = Append(o, " offset=");
    o = Number(o, offset);
    o = Append(o, " length=");
    o = Number(o, length);
    *o++ = '\n';
    return std::string_view(text_.data(), static_cast<size_t>(o - text_.data()));
  }

 private:
  static char* Append(char* o, std::string_view s) {
    std::memcpy(o, s.data(), s.size());
    return o + s.size();
  }
  char* Number(char* o, int64_t value) {
    return std::to_chars(o, text_.data() + text_.size(), value).ptr;
  }

  std::array<char, 96> text_;
};

}  // namespace

// The lines are built in buffers that live for the whole listing, and each payload is read into
// one buffer passed back to the frame reader, so a message costs two writes and no allocation once
// the buffers are large enough. A raw payload line goes out of the payload buffer itself, the line
// feed taking the byte of room the buffer leaves after the payload.
int64_t ListMessages(platform::File& file, const Options& options, ListingStreams streams) {
  std::array<char, spq::FqueuePrefixSize> prefix;
  std::string line;
  spq::PayloadBuffer payload;
  FrameLine frame_line;
  PrettyPrinter printer;
  int64_t listed = 0;
  int64_t expected_offset = kUnknownOffset;  // where the previous frame ended
  while (options.limit <= 0 || listed < options.limit) {
    platform::Result<int64_t> offset = file.Seek(0, platform::Whence::kCurrent);
    if (offset.err()) {
      WriteReadError(streams.err, expected_offset, offset.err(), line);
      break;
    }
    spq::ReadFqueueFrameResult frame = spq::ReadFqueueFrame(file, prefix, payload);
    if (frame.err) {
      // The end of the data, a cut-short frame and a damaged marker all end the listing quietly.
      if (frame.err.Is(platform::errEOF) || frame.err.Is(platform::errUnexpectedEOF)) break;
      WriteReadError(streams.err, offset.value(), frame.err, line);
      break;
    }
    ++listed;
    expected_offset = offset.value() + frame.n;
    platform::WriteAll(streams.out, frame_line.Format(listed, offset.value(), frame.n));

    std::optional<std::string_view> payload_line;
    if (options.pretty) payload_line = printer.Render(payload, "\n");
    if (!payload_line) {
      if (streams.out_is_terminal) {
        line.clear();
        platform::AppendTerminalSafe(payload, line);
        line += '\n';
        payload_line = line;
      } else {
        payload.data()[payload.size()] = '\n';
        payload_line = std::string_view(payload.data(), payload.size() + 1);
      }
    } else if (streams.out_is_terminal) {
      // The rendering escapes controls below 0x20 only: DEL and U+0080-U+009F pass through it.
      line.clear();
      platform::AppendTerminalSafeJson(*payload_line, line);
      payload_line = line;
    }
    platform::WriteAll(streams.out, *payload_line);
    // The payload buffer keeps a large payload's storage only for a next one of about its size
    // (spq::PayloadBuffer); a line buffer that a terminal's copy made large is not kept.
    if (line.capacity() > PrettyPrinter::kKeptCapacity) std::string().swap(line);
  }
  return listed;
}

}  // namespace spq_dump

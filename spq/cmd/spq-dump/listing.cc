#include "spq/cmd/spq-dump/listing.h"

#include <array>
#include <optional>
#include <span>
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
void WriteReadError(const ListingStreams& streams, int64_t offset, const platform::Error& err,
                    std::string& line) {
  line.clear();
  platform::StrAppend(line, "read error at offset ", offset, ": ", err.Message(), "\n");
  platform::WriteAll(streams.err, line, *streams.syscalls);
}

using platform::ShownForm;

// Writes a payload line to a terminal in its shown form (platform/text/terminal_safe.h): raw
// bytes as text, a rendering as JSON, whose strings alone can hold DEL and U+0080-U+009F. The
// shown form can be several times as long as the line, so it is made piece by piece in `buffer`
// and a long line takes several writes.
void WriteShown(const ListingStreams& streams, std::string_view payload_line, ShownForm form,
                std::span<char, kShownPiece> buffer) {
  platform::ForEachShownPiece(payload_line, form, buffer, [&streams](std::string_view piece) {
    platform::WriteAll(streams.out, piece, *streams.syscalls);
  });
}

}  // namespace

// The lines are built in buffers that live for the whole listing, and each payload is read into
// one buffer passed back to the frame reader, so a message costs two writes and no allocation once
// the buffers are large enough. A raw payload line goes out of the payload buffer itself, the line
// feed taking the byte of room the frame reader leaves after the payload. Nothing is allocated for
// a terminal either: a payload whose tree or rendering cannot be had is shown raw, and one whose
// buffer cannot be had is a read error, on a terminal as into a pipe.
int64_t ListMessages(platform::File& file, const Options& options, ListingStreams streams) {
  std::array<char, spq::FqueuePrefixSize> prefix;
  std::string line;
  std::string payload;
  PrettyPrinter printer;
  std::array<char, kShownPiece> shown;
  int64_t listed = 0;
  int64_t expected_offset = kUnknownOffset;  // where the previous frame ended
  while (options.limit <= 0 || listed < options.limit) {
    platform::Result<int64_t> offset = file.Seek(0, platform::Whence::kCurrent);
    if (offset.err()) {
      WriteReadError(streams, expected_offset, offset.err(), line);
      break;
    }
    payload.clear();
    spq::ReadFqueueDataResult frame = spq::ReadFqueueData(file, prefix, std::move(payload));
    if (frame.err) {
      // The end of the data, a cut-short frame and a damaged marker all end the listing quietly.
      if (frame.err.Is(platform::errEOF) || frame.err.Is(platform::errUnexpectedEOF)) break;
      WriteReadError(streams, offset.value(), frame.err, line);
      break;
    }
    payload = std::move(frame.data);
    ++listed;
    expected_offset = offset.value() + frame.n;
    line.clear();
    platform::StrAppend(line, "#", listed, " offset=", offset.value(), " length=", frame.n, "\n");
    platform::WriteAll(streams.out, line, *streams.syscalls);

    std::optional<std::string_view> payload_line;
    if (options.pretty) payload_line = printer.Render(payload, "\n");
    const ShownForm form = payload_line ? ShownForm::kJson : ShownForm::kText;
    if (!payload_line) {
      payload += '\n';
      payload_line = payload;
    }
    if (streams.out_is_terminal) {
      WriteShown(streams, *payload_line, form, shown);
    } else {
      platform::WriteAll(streams.out, *payload_line, *streams.syscalls);
    }
    // A large payload's buffer is not kept for the next one, beside which it would only add to
    // the memory held.
    if (payload.capacity() > PrettyPrinter::kLargePayload) std::string().swap(payload);
  }
  return listed;
}

}  // namespace spq_dump

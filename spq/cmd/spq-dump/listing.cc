#include "spq/cmd/spq-dump/listing.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/text/quote.h"
#include "platform/text/terminal_safe.h"
#include "spq/cmd/spq-dump/frame_line.h"
#include "spq/cmd/spq-dump/pretty.h"
#include "spq/frame_reader.h"
#include "spq/io.h"

namespace spq_dump {
namespace {

// The offset named when the handle cannot say where the first frame starts: the listing knows no
// position of its own before it (it starts wherever the header or the position file left the
// handle), and -1 cannot be mistaken for a byte of the file.
constexpr int64_t kUnknownOffset = -1;

// Ends the listing's report with the read error at `offset`.
void WriteReadError(const ListingStreams& streams, int64_t offset, const platform::Error& err,
                    std::string& line) {
  line.clear();
  platform::StrAppend(line, "read error at offset ", offset, ": ");
  platform::AppendOutsideValue(err.Message(), line);
  line += '\n';
  platform::WriteAll(streams.err, line, *streams.syscalls);
}

using platform::ShownForm;

// Writes a payload line to a terminal in its shown form (platform/text/terminal_safe.h): raw
// bytes as text, a rendering as JSON, whose strings alone can hold DEL and U+0080-U+009F. The
// shown form can be several times as long as the line, so it is made piece by piece in `buffer`
// and a long line takes several writes.
void WriteShown(const ListingStreams& streams, std::string_view payload_line, ShownForm form,
                platform::ShownPieces& pieces) {
  pieces.Show(payload_line, form, [&streams](std::string_view piece) {
    platform::WriteAll(streams.out, piece, *streams.syscalls);
  });
}

}  // namespace

// The lines are built in buffers that live for the whole listing, and the frames are read by
// spq::FrameReader in large chunks into its own buffer, where each payload is handed out, so a
// message costs two writes and no allocation once the buffers are large enough. A raw payload
// line goes out of the reader's buffer itself, the line feed taking the byte of room the reader
// leaves after the payload. Nothing is allocated for a terminal either: a payload whose tree or
// rendering cannot be had is shown raw, and one whose buffer cannot be had is a read error, on a
// terminal as into a pipe.
int64_t ListMessages(platform::File& file, const Options& options, ListingStreams streams) {
  std::string line;
  FrameLine frame_line;
  PrettyPrinter printer;
  platform::ShownPieces shown;
  // The listing starts wherever the header or the position step left the handle; from there on
  // the reader knows every frame's offset.
  platform::Result<int64_t> start = file.Seek(0, platform::Whence::kCurrent);
  if (start.err()) {
    WriteReadError(streams, kUnknownOffset, start.err(), line);
    return 0;
  }
  spq::FrameReader reader(file, start.value());
  int64_t listed = 0;
  while (options.limit <= 0 || listed < options.limit) {
    spq::FrameStep frame = reader.Next(spq::StepMode::kPayload);
    if (frame.outcome != spq::FrameOutcome::kFrame) {
      // The end of the data, a cut-short frame and a damaged marker all end the listing quietly.
      if (frame.outcome == spq::FrameOutcome::kTooLarge) {
        WriteReadError(streams, frame.offset,
                       spq::PrefixError({spq::PrefixVerdict::kTooLarge, frame.size}), line);
      } else if (frame.outcome == spq::FrameOutcome::kReadError) {
        WriteReadError(streams, frame.offset, frame.err, line);
      }
      break;
    }
    ++listed;
    platform::WriteAll(streams.out, frame_line.Next(frame.offset, frame.length()),
                       *streams.syscalls);

    const std::string_view payload(frame.payload.data(), frame.payload.size());
    std::optional<std::string_view> payload_line;
    if (options.pretty) payload_line = printer.Render(payload, "\n");
    const ShownForm form = payload_line ? ShownForm::kJson : ShownForm::kText;
    if (!payload_line) {
      frame.payload.data()[frame.payload.size()] = '\n';
      payload_line = std::string_view(frame.payload.data(), frame.payload.size() + 1);
    }
    if (streams.out_is_terminal) {
      WriteShown(streams, *payload_line, form, shown);
    } else {
      platform::WriteAll(streams.out, *payload_line, *streams.syscalls);
    }
  }
  return listed;
}

}  // namespace spq_dump

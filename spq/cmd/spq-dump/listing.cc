#include "spq/cmd/spq-dump/listing.h"

#include <array>
#include <string>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/json/json.h"
#include "spq/cmd/spq-dump/pretty.h"
#include "spq/io.h"

namespace spq_dump {
namespace {

// The largest rendered-text buffer the listing keeps between messages.
constexpr size_t kKeptPrettyCapacity = 64 << 20;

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

}  // namespace

// The lines are built in buffers that live for the whole listing, so a message costs its payload
// and two writes.
int64_t ListMessages(platform::File& file, const Options& options, ListingStreams streams) {
  std::array<char, spq::FqueuePrefixSize> prefix;
  std::string line;
  std::string pretty;
  platform::json::Document json;  // the value tree's storage, reused for every payload
  int64_t listed = 0;
  int64_t expected_offset = kUnknownOffset;  // where the previous frame ended
  while (options.limit <= 0 || listed < options.limit) {
    platform::Result<int64_t> offset = file.Seek(0, platform::Whence::kCurrent);
    if (offset.err()) {
      WriteReadError(streams.err, expected_offset, offset.err(), line);
      break;
    }
    spq::ReadFqueueDataResult frame = spq::ReadFqueueData(file, prefix, std::string());
    if (frame.err) {
      // The end of the data, a cut-short frame and a damaged marker all end the listing quietly.
      if (frame.err.Is(platform::errEOF) || frame.err.Is(platform::errUnexpectedEOF)) break;
      WriteReadError(streams.err, offset.value(), frame.err, line);
      break;
    }
    ++listed;
    expected_offset = offset.value() + frame.n;
    line.clear();
    platform::StrAppend(line, "#", listed, " offset=", offset.value(), " length=", frame.n, "\n");
    platform::WriteAll(streams.out, line);

    const std::string* payload_line = &line;
    if (options.pretty && prettyJSON(frame.data, pretty, json)) {
      pretty += '\n';
      payload_line = &pretty;
    } else {
      line.assign(frame.data);
      line += '\n';
    }
    platform::WriteAll(streams.out, *payload_line);
    // A rare huge rendering need not stay allocated for the rest of the listing.
    if (pretty.capacity() > kKeptPrettyCapacity) std::string().swap(pretty);
  }
  return listed;
}

}  // namespace spq_dump

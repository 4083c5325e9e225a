// The listing: every frame from the handle's position on, as a frame line and a payload line.
#ifndef SPQ_CMD_SPQ_DUMP_LISTING_H_
#define SPQ_CMD_SPQ_DUMP_LISTING_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/file.h"
#include "platform/base/output.h"
#include "platform/text/shown_pieces.h"
#include "spq/cmd/spq-dump/options.h"

namespace spq_dump {

// The most bytes of a payload line's shown form written to a terminal at once: the buffer it is
// made in (platform/text/shown_pieces.h), the only memory it takes.
inline constexpr size_t kShownPiece = platform::kShownPiece;

// Where the listing writes: the report, and the line that ends it on a read error.
struct ListingStreams {
  int out;
  int err;
  // `out` is a terminal: payload lines, raw or rendered, have their controls shown as text
  // (platform/text/terminal_safe.h) instead of reaching it.
  bool out_is_terminal = false;
  // The write the lines go through, which a fuzz target replaces to keep them.
  const platform::OutputSyscalls* syscalls = &platform::RealOutputSyscalls();
};

// Lists frames from the handle's position, at most options.limit of them when that is above 0,
// each as "#N offset=O length=L" and its payload (re-indented under options.pretty when it is
// JSON), and returns how many were listed. The end of the data, a cut-short frame and a damaged
// marker end the listing quietly; a read error, or a failure to ask the handle for its position,
// ends it with "read error at offset O: MESSAGE" on `streams.err`.
int64_t ListMessages(platform::File& file, const Options& options, ListingStreams streams);

}  // namespace spq_dump

#endif  // SPQ_CMD_SPQ_DUMP_LISTING_H_

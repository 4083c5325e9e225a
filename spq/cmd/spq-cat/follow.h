// -follow: the newest segment of a queue read on as its writer appends to it, and the segments
// that come after it read as they appear.
#ifndef SPQ_CMD_SPQ_CAT_FOLLOW_H_
#define SPQ_CMD_SPQ_CAT_FOLLOW_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/buffered_output.h"
#include "platform/base/file.h"
#include "platform/watch/watcher.h"
#include "spq/cmd/spq-cat/followed_identity.h"
#include "spq/cmd/spq-cat/segment_stream.h"
#include "spq/frame_reader.h"
#include "spq/segments.h"

namespace spq_cat {

// The segment being followed. `reader` (over `file`) stands where the frames written so far end;
// both are null when the segment is still to be opened, or, with `dead`, when it can give no more
// (its failure reported already) and only a later segment can. `identity` tells whether the
// path still names the file read, holding what was read (frames written before the follow are
// kept in it too).
struct FollowedSegment {
  spq::Segment segment;
  std::unique_ptr<platform::File> file;
  std::unique_ptr<spq::FrameReader> reader;
  bool dead = false;
  FollowedIdentity identity;
};

// Reads `current` on as it grows, flushing `out` each time it has caught up, and waits between
// times without using the processor. A frame cut short at the end is awaited. When a later
// segment of the same dest and method appears in `folder` (spq::FindNextSegment), `current` is read
// to its end (a frame still cut short there is damage) and the new one is followed. A segment
// that shrinks below the read offset, is written anew in place or has another file put under its
// name is read again from its first frame, with a note; one removed is read to its end and said
// to be gone when no later segment follows it. Waits on `watcher`, which watches the segment's
// folder. Returns at a stop request (after the message in progress), once the stream's limit is
// reached, or when `out` cannot be written.
void Follow(platform::FileSystem& fs, platform::Watcher& watcher, FollowedSegment current,
            SegmentStream& stream, platform::BufferedOutput& out);

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_FOLLOW_H_

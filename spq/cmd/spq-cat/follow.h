// -follow: the newest segment of a queue read on as its writer appends to it, and the segments
// that come after it read as they appear.
#ifndef SPQ_CMD_SPQ_CAT_FOLLOW_H_
#define SPQ_CMD_SPQ_CAT_FOLLOW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// One queue followed: its current segment read on as it grows, and its later segments as they
// appear. A frame cut short at the end is awaited. When a later segment of the same dest and
// method appears in the folder (spq::FindNextSegment), the current one is read to its end (a frame
// still cut short there is damage) and the new one is followed. A segment that shrinks below the
// read offset, is written anew in place or has another file put under its name is read again from
// its first frame, with a note; one removed is read to its end and said to be gone when no later
// segment follows it.
class QueueFollower {
 public:
  explicit QueueFollower(FollowedSegment current) : current_(std::move(current)) {}

  // Watches the current segment (before it is read again, so that no write after that read goes
  // unheard).
  void Start(platform::Watcher& watcher);

  // Reads what the queue holds now. `woken`: a wait has passed since the last call, so the
  // segment may have been replaced; `look_in_folder`: entries may have appeared, so a later
  // segment is looked for. False when the run is to end (the stream's limit, a stop, a failed
  // write).
  bool CatchUp(platform::FileSystem& fs, platform::Watcher& watcher, SegmentStream& stream,
               bool woken, bool look_in_folder);

 private:
  FollowedSegment current_;
};

// Gives the first segments of queues that have appeared since the follow began, each once; none
// when no PATH names a folder.
using NewQueues = std::function<std::vector<spq::Segment>()>;

// Follows every queue in `queues`, writing each message as it arrives, from whichever queue, and
// flushing `out` each time all have caught up; waits on `watcher` between times without using the
// processor. When entries appear, `new_queues` (may be empty) is asked for queues to follow too.
// Returns at a stop request (after the message in progress), once the stream's limit is reached,
// or when `out` cannot be written.
void Follow(platform::FileSystem& fs, platform::Watcher& watcher,
            std::vector<FollowedSegment> queues, const NewQueues& new_queues, SegmentStream& stream,
            platform::BufferedOutput& out);

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_FOLLOW_H_

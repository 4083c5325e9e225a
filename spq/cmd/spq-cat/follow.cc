#include "spq/cmd/spq-cat/follow.h"

#include <utility>

#include "platform/base/str_cat.h"
#include "platform/watch/stop_signals.h"

namespace spq_cat {
namespace {

// Opens the followed segment when it is not open yet. False while its header is not all there
// and `header_may_grow` (a writer that has just created it); a segment that cannot be used is
// reported, and stays closed with `dead` set.
bool OpenFollowed(SegmentStream& stream, FollowedSegment& current, bool& dead,
                  bool header_may_grow) {
  if (current.reader || dead) return true;
  OpenedSegment opened = stream.Open(current.segment);
  if (opened.err) {
    if (opened.header_incomplete && header_may_grow) return false;
    stream.ReportOpenFailure(current.segment, opened.err);
    dead = true;
    return true;
  }
  current.file = std::move(opened.file);
  current.reader = std::make_unique<spq::FrameReader>(*current.file, opened.first_frame, 1);
  current.identity.Learn(*current.file);
  return true;
}

// Where the next frame was to start: the reader's place, or, once it is closed, the end of the
// last frame written.
int64_t ReadOffset(FollowedSegment& current) {
  return current.reader ? current.reader->offset() : current.identity.last_frame()->end;
}

// After a wake: a segment shrunk, written anew or replaced under its name is closed, to be
// opened again and read from its first frame, with a note that says so. One removed is read on
// (its file still can be); true then, so that the folder is looked in for a later segment.
bool LookAgain(platform::FileSystem& fs, platform::Watcher& watcher, SegmentStream& stream,
               FollowedSegment& current, bool& dead) {
  const FollowedCheck check =
      current.identity.Check(fs, current.segment.path, current.file.get(), ReadOffset(current));
  if (!check.restart()) {
    // What it holds of a frame being written may be gone or other bytes by now.
    if (current.reader) current.reader->Reread();
    return check.change == FollowedChange::kGone;
  }
  stream.diagnostics().Note(current.segment.path, check.note);
  current.reader.reset();
  current.file.reset();
  current.identity = FollowedIdentity();
  dead = false;
  watcher.WatchFile(current.segment.path);
  return false;
}

}  // namespace

void QueueFollower::Start(platform::Watcher& watcher) {
  watcher.WatchFile(current_.segment.path);
  if (current_.file) current_.identity.Learn(*current_.file);
}

bool QueueFollower::CatchUp(platform::FileSystem& fs, platform::Watcher& watcher,
                            SegmentStream& stream, bool woken, bool look_in_folder) {
  FollowedSegment& current = current_;
  for (;;) {
    if (woken && LookAgain(fs, watcher, stream, current, current.dead)) look_in_folder = true;
    const bool opened = OpenFollowed(stream, current, current.dead, true);
    if (opened && !current.dead) {
      spq::FrameStep end;
      const SegmentStream::Outcome outcome =
          stream.WriteFrames(current.segment, *current.reader, end, current.identity.last_frame());
      if (outcome != SegmentStream::Outcome::kEnded) return false;
      // A frame cut short is awaited; anything else ends what this segment can give.
      if (end.outcome != spq::FrameOutcome::kEnd && end.outcome != spq::FrameOutcome::kCutShort) {
        stream.ReportEnd(current.segment, end, false);
        current.dead = true;
      }
    }
    if (!look_in_folder) return true;
    std::optional<spq::Segment> next = spq::FindNextSegment(fs, current.segment.queue);
    if (!next) {
      if (current.identity.FirstGone()) {
        stream.diagnostics().Note(
            current.segment.path,
            platform::StrCat("removed at the read offset ", ReadOffset(current),
                             ": waiting for a file under its name or a later segment"));
      }
      return true;
    }
    // The writer has moved on: what this segment holds is all it will hold. Opened once more
    // when it was not: its header may have come whole since the look above, and its frames with
    // it.
    OpenFollowed(stream, current, current.dead, false);
    if (!current.dead) {
      spq::FrameStep end;
      if (stream.WriteFrames(current.segment, *current.reader, end) !=
          SegmentStream::Outcome::kEnded) {
        return false;
      }
      stream.ReportEnd(current.segment, end, false);
    }
    current = FollowedSegment{std::move(*next), nullptr, nullptr, false, {}};
    watcher.WatchFile(current.segment.path);
    woken = false;
  }
}

void Follow(platform::FileSystem& fs, platform::Watcher& watcher,
            std::vector<FollowedSegment> queues, const NewQueues& new_queues, SegmentStream& stream,
            platform::BufferedOutput& out) {
  std::vector<QueueFollower> followers;
  followers.reserve(queues.size());
  for (FollowedSegment& queue : queues) {
    followers.emplace_back(std::move(queue));
    followers.back().Start(watcher);
  }
  bool look_in_folder = true;
  // Looked at once before the first read too: a file may have been replaced between its open
  // and the watch.
  bool woken = true;
  for (;;) {
    for (QueueFollower& follower : followers) {
      if (!follower.CatchUp(fs, watcher, stream, woken, look_in_folder)) return;
    }
    // Caught up: what there is goes out now, not when the buffer fills.
    if (out.Flush()) return;
    if (look_in_folder && new_queues) {
      std::vector<spq::Segment> found = new_queues();
      if (!found.empty()) {
        for (spq::Segment& segment : found) {
          followers.emplace_back(FollowedSegment{std::move(segment), nullptr, nullptr, false, {}});
          followers.back().Start(watcher);
        }
        // Read at once: their frames may all be there already.
        woken = false;
        look_in_folder = true;
        continue;
      }
    }
    const platform::Watcher::Wake wake = watcher.Wait();
    if (wake.stop || platform::StopRequested()) return;
    look_in_folder = wake.folder;
    woken = true;
  }
}

}  // namespace spq_cat

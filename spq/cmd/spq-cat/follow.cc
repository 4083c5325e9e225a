#include "spq/cmd/spq-cat/follow.h"

#include <utility>

#include "platform/base/path.h"
#include "platform/watch/change_watch.h"
#include "platform/watch/stop_signals.h"

namespace spq_cat {
namespace {

bool Before(const spq::Segment& a, const spq::Segment& b) {
  const int order = spq::CompareSequences(a.queue.Sequence(), b.queue.Sequence());
  return order != 0 ? order < 0 : a.queue.Name() < b.queue.Name();
}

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
  current.reader = std::make_unique<FrameReader>(*current.file, opened.first_frame, 1);
  return true;
}

}  // namespace

std::optional<spq::Segment> FindNextSegment(platform::FileSystem& fs, const std::string& folder,
                                            std::string_view dest, std::string_view method,
                                            std::string_view after) {
  platform::Result<std::vector<platform::DirEntry>> entries = fs.ReadDir(folder);
  if (entries.err()) return std::nullopt;
  std::optional<spq::Segment> next;
  for (const platform::DirEntry& entry : entries.value()) {
    if (entry.kind != platform::FileKind::kRegular) continue;
    std::string path = platform::path::Join(folder, entry.name);
    platform::Result<spq::FQueue> queue = spq::OpenFQueue(path);
    if (queue.err() || queue.value().Dest() != dest || queue.value().Method() != method ||
        spq::CompareSequences(queue.value().Sequence(), after) <= 0) {
      continue;
    }
    spq::Segment candidate{std::move(path), std::move(queue.value())};
    if (!next || Before(candidate, *next)) next = std::move(candidate);
  }
  return next;
}

void Follow(platform::FileSystem& fs, const std::string& folder, FollowedSegment current,
            SegmentStream& stream, platform::BufferedOutput& out) {
  platform::ChangeWatch watch(folder, platform::StopSignalFd());
  // Watched before it is read again, so that no write after that read goes unheard.
  watch.WatchFile(current.segment.path);
  bool dead = current.dead;  // the current segment can be read no further
  bool look_in_folder = true;
  for (;;) {
    const bool opened = OpenFollowed(stream, current, dead, true);
    if (opened && !dead) {
      FrameStep end;
      const SegmentStream::Outcome outcome =
          stream.WriteFrames(current.segment, *current.reader, end);
      if (outcome != SegmentStream::Outcome::kEnded) return;
      // A frame cut short is awaited; anything else ends what this segment can give.
      if (end.status != FrameStatus::kEnd && end.status != FrameStatus::kCutShort) {
        stream.ReportEnd(current.segment, end, false);
        dead = true;
      }
    }
    // Caught up: what there is goes out now, not when the buffer fills.
    if (out.Flush()) return;
    if (look_in_folder) {
      std::optional<spq::Segment> next =
          FindNextSegment(fs, folder, current.segment.queue.Dest(), current.segment.queue.Method(),
                          current.segment.queue.Sequence());
      if (next) {
        // The writer has moved on: what this segment holds is all it will hold. Opened once
        // more when it was not: its header may have come whole since the look above, and its
        // frames with it.
        OpenFollowed(stream, current, dead, false);
        if (!dead) {
          FrameStep end;
          if (stream.WriteFrames(current.segment, *current.reader, end) !=
              SegmentStream::Outcome::kEnded) {
            return;
          }
          stream.ReportEnd(current.segment, end, false);
        }
        current = FollowedSegment{std::move(*next), nullptr, nullptr, false};
        dead = false;
        watch.WatchFile(current.segment.path);
        continue;
      }
    }
    const platform::ChangeWatch::Wake wake = watch.Wait();
    if (wake.stop || platform::StopRequested()) return;
    look_in_folder = wake.folder;
  }
}

}  // namespace spq_cat

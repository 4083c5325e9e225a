#include "spq/cmd/spq-cat/cat_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>

#include "platform/base/output.h"
#include "platform/base/path.h"
#include "platform/base/str_cat.h"
#include "platform/text/quote.h"
#include "platform/watch/change_watch.h"
#include "platform/watch/folders_watch.h"
#include "platform/watch/stop_signals.h"
#include "spq/cmd/spq-cat/diagnostics.h"
#include "spq/cmd/spq-cat/follow.h"
#include "spq/cmd/spq-cat/message_output.h"
#include "spq/cmd/spq-cat/segment_stream.h"
#include "spq/fqueue.h"
#include "spq/frame_reader.h"
#include "spq/offset_locator.h"
#include "spq/pos_file.h"
#include "spq/segments.h"

namespace spq_cat {
namespace {

using platform::StrAppend;
using platform::StrCat;

// A walk over the frames for -tail keeps where every kCheckpointEvery-th frame starts, so that
// the frames to be skipped are passed with one seek and at most this many steps.
constexpr int64_t kCheckpointEvery = 4096;

// The names of a folder's skipped entries shown in its note; the rest are counted.
constexpr size_t kSkippedShown = 8;

// One segment in the order of the stream, and what is known of it before it is written.
struct Item {
  const spq::Segment* segment;
  bool newest;  // the last of its group
  // Where to begin: the frame at `start_offset`, numbered `start_n`; the first frame when unset.
  std::optional<int64_t> start_offset;
  int64_t start_n = 1;
  // -tail: the frames after the start, and how many of them to pass over.
  int64_t count = 0;
  int64_t skip = 0;
  std::vector<std::pair<int64_t, int64_t>> checkpoints;  // (offset, n), every kCheckpointEvery
  std::optional<spq::FrameStep> walked_end;              // how the walk ended, when it ran
  bool unreadable = false;                               // reported by the walk already
  // -tail with a filter: the last matches lie in later segments, so this one is never read.
  bool passed_unread = false;
};

class Run {
 public:
  Run(platform::FileSystem& fs, const Options& options, const RunSettings& settings,
      platform::BufferedOutput& out)
      : fs_(fs),
        options_(options),
        settings_(settings),
        out_(out),
        diagnostics_(settings.stderr_terminal, settings.stderr_fd),
        output_(options, settings.stdout_terminal, out),
        stream_(fs, output_, out, diagnostics_, options.filter.get(), options.n, options.follow,
                options.resync) {}

  int Go(const std::vector<std::string>& paths);

 private:
  int UsageError(std::string_view message);
  void ReportCollection(const spq::QueueFiles& files);
  // The first segment's start from -offset or -from-pos, checked to be a place where frames start
  // (a boundary, or where they resume after damage: spq::LocateOffset); false (reported) when it
  // is not, or cannot be found.
  bool ResolveStart(Item& first);
  // Opens `item`'s segment at its start, in `opened` (first_frame set to the start); false when
  // it cannot be (reported), or is a followed segment whose header is still being written.
  bool OpenAtStart(Item& item, OpenedSegment& opened);
  // Walks `item`'s frames to count them for -tail.
  void Walk(Item& item);
  // -tail over one queue's segments: the last options_.tail frames, or matches of the filter.
  void PlanTail(std::span<Item> queue);
  void PlanFilteredTail(std::span<Item> queue);
  // Reads `frames` frames of `item`'s `file` from `from` (offset, n) for the filtered -tail, and
  // puts where each match starts, (offset, n), in `matches`.
  void FindMatches(Item& item, platform::File& file, std::pair<int64_t, int64_t> from,
                   int64_t frames, std::vector<std::pair<int64_t, int64_t>>& matches);
  // Writes `item`'s messages; the newest segment of a queue, under -follow, is kept in followed_
  // to be followed. Returns false when the run is to end (the limit, a stop, a failed write).
  bool WriteItem(Item& item);
  // Follows the queues in followed_, and under a folder PATH the queues that appear in it.
  void FollowQueues(const std::vector<std::string>& paths, const spq::QueueFiles& files);
  // Places the reader at the item's first frame to be written.
  bool PassSkipped(Item& item, platform::File& file, std::unique_ptr<spq::FrameReader>& reader,
                   int64_t first_frame);
  int Finish();

  platform::FileSystem& fs_;
  const Options& options_;
  const RunSettings& settings_;
  platform::BufferedOutput& out_;
  Diagnostics diagnostics_;
  MessageOutput output_;
  SegmentStream stream_;
  std::vector<FollowedSegment> followed_;  // -follow: each queue's newest segment, as written
};

int Run::UsageError(std::string_view message) {
  platform::WriteAll(platform::kStderr, StrCat(message, "\n"));
  platform::WriteLines(platform::kStderr, settings_.usage);
  return kStatusUsage;
}

void Run::ReportCollection(const spq::QueueFiles& files) {
  for (const spq::PathError& error : files.errors) {
    diagnostics_.Problem(error.path, error.err.Message());
  }
  for (const std::string& path : files.misnamed) {
    diagnostics_.Problem(path, StrCat("invalid spq file: ", spq::errInvalidFQueue.message()));
  }
  // Said once per folder: the entries are many at times, and they are not what was asked for.
  std::map<std::string, std::vector<const spq::SkippedEntry*>> by_folder;
  std::vector<std::string> folders;
  for (const spq::SkippedEntry& entry : files.skipped) {
    const std::string folder = platform::path::Dir(entry.path);
    if (by_folder.find(folder) == by_folder.end()) folders.push_back(folder);
    by_folder[folder].push_back(&entry);
  }
  for (const std::string& folder : folders) {
    const std::vector<const spq::SkippedEntry*>& entries = by_folder[folder];
    std::string text = StrCat("skipped ", entries.size(),
                              entries.size() == 1 ? " entry that is not a queue file: "
                                                  : " entries that are not queue files: ");
    for (size_t i = 0; i < entries.size() && i < kSkippedShown; ++i) {
      if (i > 0) text += ", ";
      StrAppend(text, platform::OutsideValue(platform::path::Base(entries[i]->path)), " (",
                spq::SkipReasonText(entries[i]->reason), ")");
    }
    if (entries.size() > kSkippedShown) {
      StrAppend(text, " and ", entries.size() - kSkippedShown, " more");
    }
    diagnostics_.Note(folder, text);
  }
}

bool Run::ResolveStart(Item& first) {
  int64_t target = options_.offset;
  std::string what = StrCat("-offset ", target);
  if (!options_.from_pos.empty()) {
    spq::PosFile pos = spq::readPosFile(fs_, options_.from_pos);
    if (pos.err) {
      diagnostics_.Problem(options_.from_pos,
                           StrCat("failed to read pos file: ", pos.err.Message()));
      return false;
    }
    target = pos.offset;
    what = StrCat("the offset ", target, " of ", options_.from_pos);
  }
  OpenedSegment opened = stream_.Open(*first.segment);
  if (opened.err) {
    stream_.ReportOpenFailure(*first.segment, opened.err);
    return false;
  }
  const spq::OffsetLocation at = spq::LocateOffset(*opened.file, opened.first_frame, target);
  switch (at.place) {
    case spq::OffsetPlace::kBoundary:
    case spq::OffsetPlace::kResumePoint:
      first.start_offset = target;
      first.start_n = at.n;
      return true;
    case spq::OffsetPlace::kBeforeFirst:
      diagnostics_.Problem(first.segment->path,
                           StrCat(what, " lies before the first frame, at ", at.after));
      return false;
    case spq::OffsetPlace::kBetween:
      diagnostics_.Problem(first.segment->path,
                           StrCat(what, " is not on a frame boundary: the nearest are ", at.before,
                                  " and ", at.after));
      return false;
    case spq::OffsetPlace::kPastEnd:
      break;
  }
  if (at.end.kind == spq::EndKind::kClean || at.end.kind == spq::EndKind::kCutShort) {
    diagnostics_.Problem(
        first.segment->path,
        StrCat(what, " lies past the last whole frame, which ends at ", at.end.offset.value_or(0)));
  } else {
    diagnostics_.Problem(
        first.segment->path,
        StrCat(what, " lies past the frames that can be read: ", spq::DescribeEnd(at.end)));
  }
  return false;
}

bool Run::OpenAtStart(Item& item, OpenedSegment& opened) {
  opened = stream_.Open(*item.segment);
  if (opened.err) {
    // A followed segment whose header is still being written has no frames to count yet; it is
    // awaited, as it is without -tail.
    if (opened.header_incomplete && options_.follow && item.newest) return false;
    stream_.ReportOpenFailure(*item.segment, opened.err);
    item.unreadable = true;
    return false;
  }
  const int64_t offset = item.start_offset.value_or(opened.first_frame);
  if (offset != opened.first_frame) {
    // Counting from the first frame instead would number and count frames before the start.
    if (platform::Result<int64_t> moved = opened.file->Seek(offset, platform::Whence::kStart);
        moved.err()) {
      diagnostics_.Problem(item.segment->path, moved.err().Message());
      item.unreadable = true;
      return false;
    }
  }
  opened.first_frame = offset;
  return true;
}

void Run::Walk(Item& item) {
  OpenedSegment opened;
  if (!OpenAtStart(item, opened)) return;
  spq::FrameReader reader(*opened.file, opened.first_frame, item.start_n);
  for (;;) {
    if (item.count % kCheckpointEvery == 0)
      item.checkpoints.emplace_back(reader.offset(), reader.n());
    spq::FrameStep step = stream_.Step(*item.segment, reader, spq::StepMode::kSeekOver);
    if (step.outcome != spq::FrameOutcome::kFrame) {
      item.walked_end = step;
      return;
    }
    ++item.count;
  }
}

// The last options_.tail frames of the queue: every segment walked and counted, and the frames
// before them passed over.
void Run::PlanTail(std::span<Item> queue) {
  if (options_.filter) {
    PlanFilteredTail(queue);
    return;
  }
  int64_t total = 0;
  for (Item& item : queue) {
    Walk(item);
    total += item.count;
  }
  int64_t skip = std::max<int64_t>(0, total - options_.tail);
  for (Item& item : queue) {
    item.skip = std::min(skip, item.count);
    skip -= item.skip;
  }
}

// Which frames pass is known only from their payloads, and the last matches mostly lie near the
// end: the segments are taken from the newest back, and in each the frame lengths are walked
// first (as without a filter), then the payloads read block by block from the last block back,
// each once, until enough matches are found. The write then starts at the first of them (the
// filter passes over the frames between).
void Run::PlanFilteredTail(std::span<Item> queue) {
  int64_t wanted = options_.tail;
  for (size_t i = queue.size(); i-- > 0;) {
    Item& item = queue[i];
    if (wanted == 0 && !(options_.follow && item.newest)) {
      item.passed_unread = true;
      continue;
    }
    Walk(item);
    // Passed over whole unless a match is found in it; -tail 0 -follow goes on from the end.
    item.skip = item.count;
    if (wanted == 0 || item.unreadable || item.count == 0) continue;
    OpenedSegment opened;
    if (!OpenAtStart(item, opened)) continue;
    std::optional<std::pair<int64_t, int64_t>> first_match;  // (offset, n)
    std::vector<std::pair<int64_t, int64_t>> matches;
    for (size_t block = item.checkpoints.size(); block-- > 0 && wanted > 0;) {
      const int64_t frames = std::min<int64_t>(
          kCheckpointEvery, item.count - static_cast<int64_t>(block) * kCheckpointEvery);
      if (frames <= 0) continue;
      FindMatches(item, *opened.file, item.checkpoints[block], frames, matches);
      if (matches.empty()) continue;
      const size_t taken = std::min<size_t>(matches.size(), static_cast<size_t>(wanted));
      first_match = matches[matches.size() - taken];
      wanted -= static_cast<int64_t>(taken);
    }
    if (first_match) {
      item.start_offset = first_match->first;
      item.start_n = first_match->second;
      item.skip = 0;
    }
  }
}

void Run::FindMatches(Item& item, platform::File& file, std::pair<int64_t, int64_t> from,
                      int64_t frames, std::vector<std::pair<int64_t, int64_t>>& matches) {
  matches.clear();
  if (platform::Result<int64_t> moved = file.Seek(from.first, platform::Whence::kStart);
      moved.err()) {
    diagnostics_.Problem(item.segment->path, moved.err().Message());
    return;
  }
  spq::FrameReader reader(file, from.first, from.second);
  for (int64_t i = 0; i < frames; ++i) {
    spq::FrameStep step = stream_.Step(*item.segment, reader, spq::StepMode::kPayload);
    // Walked whole already; a file changed since is read as it now is when written.
    if (step.outcome != spq::FrameOutcome::kFrame) return;
    if (options_.filter->Matches({step.payload.data(), step.payload.size()})) {
      matches.emplace_back(step.offset, step.n);
    }
  }
}

bool Run::PassSkipped(Item& item, platform::File& file, std::unique_ptr<spq::FrameReader>& reader,
                      int64_t first_frame) {
  int64_t offset = item.start_offset.value_or(first_frame);
  int64_t n = item.start_n;
  int64_t to_pass = item.skip;
  if (to_pass > 0 && !item.checkpoints.empty()) {
    const size_t at = std::min<size_t>(static_cast<size_t>(to_pass / kCheckpointEvery),
                                       item.checkpoints.size() - 1);
    offset = item.checkpoints[at].first;
    n = item.checkpoints[at].second;
    to_pass -= static_cast<int64_t>(at) * kCheckpointEvery;
  }
  if (offset != first_frame) {
    if (platform::Result<int64_t> moved = file.Seek(offset, platform::Whence::kStart);
        moved.err()) {
      diagnostics_.Problem(item.segment->path, moved.err().Message());
      return false;
    }
  }
  reader = std::make_unique<spq::FrameReader>(file, offset, n);
  for (; to_pass > 0; --to_pass) {
    spq::FrameStep step = stream_.Step(*item.segment, *reader, spq::StepMode::kSeekOver);
    if (step.outcome != spq::FrameOutcome::kFrame) {
      stream_.ReportEnd(*item.segment, step, item.newest);
      return false;
    }
  }
  return true;
}

bool Run::WriteItem(Item& item) {
  const bool followed = options_.follow && item.newest;
  if ((item.unreadable || item.passed_unread) && !followed) return true;
  // Passed over whole by -tail: only how it ended is left to say.
  if (item.walked_end && item.skip == item.count && !followed) {
    stream_.ReportEnd(*item.segment, *item.walked_end, item.newest);
    return true;
  }
  OpenedSegment opened = stream_.Open(*item.segment);
  // A followed segment whose header is still being written is opened again when it grows.
  const bool failed = opened.err && !(followed && opened.header_incomplete);
  if (failed) {
    if (!item.unreadable) stream_.ReportOpenFailure(*item.segment, opened.err);
    if (!followed) return true;
  }
  FollowedSegment current{*item.segment, std::move(opened.file), nullptr, failed};
  // Learnt while open, so that a segment closed after damage is still known when replaced.
  if (followed && current.file) current.identity.Learn(*current.file);
  if (current.file && !PassSkipped(item, *current.file, current.reader, opened.first_frame)) {
    if (!followed) return true;
    // Reported; as after damage met while writing, only a later segment can give more.
    current.reader.reset();
    current.file.reset();
    current.dead = true;
  }
  if (current.file) {
    spq::FrameStep end;
    const SegmentStream::Outcome outcome = stream_.WriteFrames(
        *item.segment, *current.reader, end, followed ? current.identity.last_frame() : nullptr);
    if (outcome != SegmentStream::Outcome::kEnded) return false;
    if (!followed) {
      stream_.ReportEnd(*item.segment, end, item.newest);
      return true;
    }
    if (end.outcome != spq::FrameOutcome::kEnd && end.outcome != spq::FrameOutcome::kCutShort) {
      stream_.ReportEnd(*item.segment, end, false);
      current.reader.reset();
      current.file.reset();
      current.dead = true;
    }
  }
  followed_.push_back(std::move(current));
  return true;
}

void Run::FollowQueues(const std::vector<std::string>& paths, const spq::QueueFiles& files) {
  // A PATH that names a folder stands for the queues in it now and later.
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    platform::Result<platform::FileKind> kind = fs_.Kind(path);
    if (!kind.err() && kind.value() == platform::FileKind::kDirectory) folders.push_back(path);
  }
  std::set<std::tuple<std::string, std::string, std::string>> known;
  for (const spq::SegmentGroup& group : files.groups) {
    known.emplace(group.folder, group.dest, group.method);
  }
  NewQueues new_queues;
  if (!folders.empty()) {
    new_queues = [this, &folders, &known]() {
      std::vector<spq::Segment> found;
      spq::QueueFiles now = spq::CollectQueueFiles(fs_, folders, {settings_.pwd_env, false});
      for (spq::SegmentGroup& group : now.groups) {
        if (known.emplace(group.folder, group.dest, group.method).second) {
          found.push_back(std::move(group.segments.front()));
        }
      }
      return found;
    };
  }
  if (settings_.watcher != nullptr) {
    Follow(fs_, *settings_.watcher, std::move(followed_), new_queues, stream_, out_);
    return;
  }
  // One queue named by its files: its folder, and the one file read, are watched.
  if (folders.empty() && files.groups.size() == 1) {
    platform::ChangeWatch watch(files.groups.front().folder, platform::StopSignalFd());
    Follow(fs_, watch, std::move(followed_), new_queues, stream_, out_);
    return;
  }
  // Several queues, or queues still to come: every file in their folders.
  std::vector<std::string> watched = folders;
  for (const spq::SegmentGroup& group : files.groups) watched.push_back(group.folder);
  std::sort(watched.begin(), watched.end());
  watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
  platform::FoldersWatch watch(watched, platform::StopSignalFd());
  Follow(fs_, watch, std::move(followed_), new_queues, stream_, out_);
}

int Run::Finish() {
  if (platform::Error err = out_.Flush(); err) {
    platform::WriteAll(platform::kStderr, StrCat("spq-cat: ", err.Message(), "\n"));
    return kStatusWriteFailed;
  }
  return diagnostics_.problems() ? kStatusProblems : kStatusOk;
}

int Run::Go(const std::vector<std::string>& paths) {
  if (options_.form == Format::kQueue && settings_.stdout_terminal) {
    platform::WriteAll(platform::kStderr,
                       "spq-cat: -format queue writes a queue file, not text: redirect standard "
                       "output to a file (spq-cat -format queue PATH... > copy.log)\n");
    return kStatusUsage;
  }
  const spq::QueueFiles files = spq::CollectQueueFiles(fs_, paths, {settings_.pwd_env, false});
  if (options_.form == Format::kQueue && files.groups.size() > 1) {
    return UsageError(StrCat("-format queue writes one queue, but the PATHs stand for ",
                             files.groups.size(), " (queue files of one folder, dest and method)"));
  }
  const bool starts_elsewhere = options_.offset >= 0 || !options_.from_pos.empty();
  if (starts_elsewhere && files.groups.size() > 1) {
    return UsageError(StrCat(options_.offset >= 0 ? "-offset" : "-from-pos",
                             " reads one queue, but the PATHs stand for ", files.groups.size(),
                             " (queue files of one folder, dest and method)"));
  }
  ReportCollection(files);
  if (options_.follow) {
    if (files.groups.empty()) {
      diagnostics_.Problem(paths.front(), "no queue file to follow");
      return Finish();
    }
    if (platform::Error err = platform::InstallStopSignals(); err) {
      diagnostics_.Problem(paths.front(), err.Message());
      return Finish();
    }
  }
  std::vector<Item> items;
  std::vector<const spq::SegmentGroup*> groups_of;
  for (const spq::SegmentGroup& group : files.groups) {
    for (size_t i = 0; i < group.segments.size(); ++i) {
      items.push_back({&group.segments[i], i + 1 == group.segments.size()});
      groups_of.push_back(&group);
    }
  }
  if (starts_elsewhere && !items.empty() && !ResolveStart(items.front())) return Finish();
  if (options_.tail >= 0) {
    // Each queue's last messages, one queue after another, as tail does with several files.
    for (size_t begin = 0; begin < items.size();) {
      size_t end = begin + 1;
      while (end < items.size() && groups_of[end] == groups_of[begin]) ++end;
      PlanTail(std::span<Item>(items).subspan(begin, end - begin));
      begin = end;
    }
  }
  bool go_on = true;
  for (size_t i = 0; i < items.size() && go_on; ++i) {
    go_on = !stream_.LimitReached() && WriteItem(items[i]);
  }
  if (go_on && options_.follow && !stream_.LimitReached()) FollowQueues(paths, files);
  // A copy that is to hold no frame (-n 0) has opened no segment yet: its header is the first's.
  if (options_.form == Format::kQueue && !items.empty() && !output_.HeaderOffered()) {
    (void)stream_.Open(*items.front().segment);
  }
  output_.EndOfFrames();
  return Finish();
}

}  // namespace

int RunCat(platform::FileSystem& fs, const Options& options, const std::vector<std::string>& paths,
           const RunSettings& settings, platform::BufferedOutput& out) {
  return Run(fs, options, settings, out).Go(paths);
}

}  // namespace spq_cat

/*
 * Turns paths into queue files grouped by folder, dest and method, and answers questions about the
 * order within a group. CollectQueueFiles hands each path to a Collector, which writes errors,
 * misnamed paths and skipped entries straight into the result and keeps the segments aside.
 * GroupSegments then sorts those and cuts them into groups. CompareSequences is the one order
 * behind both that sort and FindNextSegment, and FindSequenceGaps relies on a group already being
 * in it.
 */
#include "spq/segments.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "platform/base/path.h"

namespace spq {
namespace {

// An empty part is not a number. The check is needed because all_of is true for an empty range.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Zeros alone become an empty view, so "0" and "000" are equal and go before "1". The result
// points into the caller's bytes.
std::string_view WithoutLeadingZeros(std::string_view digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// string_view::compare promises only a sign, so this brings its result to -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

constinit const platform::FixedError errEmptyPath("empty path");

// Walks the folders given and below them, filling `out`.
class Collector {
 public:
  // Keeps references to all three arguments, so they must outlive the collector.
  Collector(platform::FileSystem& fs, const CollectOptions& options, QueueFiles& out)
      : fs_(fs), options_(options), out_(out) {}

  void AddPath(const std::string& given) {
    if (given.empty()) {
      out_.errors.push_back({given, errEmptyPath});
      return;
    }
    platform::Result<std::string> absolute = platform::path::MakeAbsolute(given, options_.pwd_env);
    if (absolute.err()) {
      out_.errors.push_back({given, absolute.err()});
      return;
    }
    platform::Result<platform::FileKind> kind = fs_.Kind(absolute.value());
    // A failed Kind is not an error here: the path goes on as a named file, so one that does not
    // exist is still taken when its name fits.
    if (!kind.err() && kind.value() == platform::FileKind::kDirectory) {
      if (platform::Error err = AddFolder(absolute.value()); err) {
        out_.errors.push_back({given, err});
      }
      return;
    }
    AddNamedFile(std::move(absolute.value()));
  }

  // Moves the list out, so it is called once, after the last AddPath.
  std::vector<Segment> TakeSegments() { return std::move(segments_); }

 private:
  void AddNamedFile(std::string path) {
    platform::Result<FQueue> queue = OpenFQueue(path);
    if (!queue.err()) {
      // Repeats are let through here; GroupSegments drops them once sorting has put them side by
      // side. Misnamed paths never get there, hence their own set.
      segments_.push_back({std::move(path), std::move(queue.value())});
    } else if (misnamed_seen_.insert(path).second) {
      out_.misnamed.push_back(std::move(path));
    }
  }

  // Returns only the failure to read this folder itself; AddSubFolder records those further down,
  // so one unreadable sub-folder does not stop the rest. The folder is marked as seen before it is
  // read, so reaching it again after a failure reports nothing more.
  platform::Error AddFolder(const std::string& folder) {
    // A folder reached twice (named twice, or named and found below another) is read once.
    if (!folders_seen_.insert(folder).second) return platform::Error();
    platform::Result<std::vector<platform::DirEntry>> entries = fs_.ReadDir(folder);
    if (entries.err()) return entries.err();
    for (const platform::DirEntry& entry : entries.value()) {
      std::string path = platform::path::Join(folder, entry.name);
      switch (entry.kind) {
        case platform::FileKind::kRegular:
          AddFoundFile(std::move(path));
          break;
        case platform::FileKind::kDirectory:
          AddSubFolder(std::move(path), entry.link);
          break;
        case platform::FileKind::kFifo:
        case platform::FileKind::kOther:
          out_.skipped.push_back({std::move(path), SkipReason::kNotRegular});
          break;
      }
    }
    return platform::Error();
  }

  void AddFoundFile(std::string path) {
    platform::Result<FQueue> queue = OpenFQueue(path);
    if (queue.err()) {
      // Unlike a path the user named, a misfit found in a folder is only skipped, not listed as
      // misnamed.
      out_.skipped.push_back({std::move(path), SkipReason::kName});
      return;
    }
    segments_.push_back({std::move(path), std::move(queue.value())});
  }

  void AddSubFolder(std::string path, bool link) {
    // This test comes first, so without `recursive` a linked folder is reported as a plain folder.
    if (!options_.recursive) {
      out_.skipped.push_back({std::move(path), SkipReason::kFolder});
    } else if (link) {
      out_.skipped.push_back({std::move(path), SkipReason::kLinkedFolder});
    } else if (platform::Error err = AddFolder(path); err) {
      out_.errors.push_back({std::move(path), err});
    }
  }

  platform::FileSystem& fs_;
  const CollectOptions& options_;
  QueueFiles& out_;
  std::vector<Segment> segments_;
  std::set<std::string> folders_seen_;
  std::set<std::string> misnamed_seen_;
};

}  // namespace

// Digits are compared as text, so no length can overflow. "000009" strips to "9", shorter than
// "10", and goes before it; "007" and "7" both strip to "7" and give 0.
int CompareSequences(std::string_view a, std::string_view b) {
  const bool a_number = AllDigits(a);
  const bool b_number = AllDigits(b);
  if (a_number != b_number) return a_number ? -1 : 1;
  if (!a_number) return Sign(a.compare(b));
  // Without leading zeros, the longer number is the larger; of equal length, the bytes decide.
  std::string_view x = WithoutLeadingZeros(a);
  std::string_view y = WithoutLeadingZeros(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return Sign(x.compare(y));
}

std::optional<uint64_t> SequenceNumber(std::string_view sequence) {
  if (!AllDigits(sequence)) return std::nullopt;
  uint64_t value = 0;
  for (char c : sequence) {
    // Leading zeros do no harm, as only the value can overflow: 18446744073709551616 fails when
    // its last digit, 6, is added to 18446744073709551610.
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

bool SegmentBefore(const FQueue& a, const FQueue& b) {
  if (int order = CompareSequences(a.Sequence(), b.Sequence()); order != 0) return order < 0;
  // Decides between parts of equal value, such as "7" and "007".
  return a.Name() < b.Name();
}

std::vector<SegmentGroup> GroupSegments(std::vector<Segment> segments) {
  // The key is a tuple of references into the segment, so it copies no strings and must not
  // outlive the segment.
  auto group_key = [](const Segment& s) {
    return std::tie(s.queue.Basedir(), s.queue.Dest(), s.queue.Method());
  };
  std::sort(segments.begin(), segments.end(), [&](const Segment& a, const Segment& b) {
    if (group_key(a) != group_key(b)) return group_key(a) < group_key(b);
    return SegmentBefore(a.queue, b.queue);
  });
  std::vector<SegmentGroup> groups;
  for (Segment& segment : segments) {
    // A new group receives its first segment in the same pass, so no group is ever empty and
    // front() and back() always have an element.
    if (groups.empty() || group_key(groups.back().segments.front()) != group_key(segment)) {
      // These strings are copied before the segment itself is moved into the group below.
      groups.push_back({segment.queue.Basedir(), segment.queue.Dest(), segment.queue.Method(), {}});
    } else if (groups.back().segments.back().path == segment.path) {
      continue;  // the same file named again
    }
    groups.back().segments.push_back(std::move(segment));
  }
  return groups;
}

std::optional<Segment> FindNextSegment(platform::FileSystem& fs, const FQueue& after) {
  platform::Result<std::vector<platform::DirEntry>> entries = fs.ReadDir(after.Basedir());
  if (entries.err()) return std::nullopt;
  std::optional<Segment> next;
  for (const platform::DirEntry& entry : entries.value()) {
    if (entry.kind != platform::FileKind::kRegular) continue;
    std::string path = platform::path::Join(after.Basedir(), entry.name);
    platform::Result<FQueue> queue = OpenFQueue(path);
    // Requiring a strictly later sequence also leaves out `after` itself.
    if (queue.err() || queue.value().Dest() != after.Dest() ||
        queue.value().Method() != after.Method() ||
        CompareSequences(queue.value().Sequence(), after.Sequence()) <= 0) {
      continue;
    }
    // Keeps the smallest candidate so far, so the listing may come in any order: after 000002, a
    // 000010 met first gives way to a 000004.
    if (!next || SegmentBefore(queue.value(), next->queue)) {
      next = Segment{std::move(path), std::move(queue.value())};
    }
  }
  return next;
}

std::vector<SequenceGap> FindSequenceGaps(const SegmentGroup& group) {
  std::vector<SequenceGap> gaps;
  for (size_t i = 1; i < group.segments.size(); ++i) {
    const std::string& after = group.segments[i - 1].queue.Sequence();
    const std::string& before = group.segments[i].queue.Sequence();
    std::optional<uint64_t> a = SequenceNumber(after);
    std::optional<uint64_t> b = SequenceNumber(before);
    // The UINT64_MAX test must come before the sum, which would wrap to 0. For 000004 and 000008,
    // 8 is above 5, and 8 - 4 - 1 = 3 are missing.
    if (!a || !b || *a == UINT64_MAX || *b <= *a + 1) continue;
    gaps.push_back({after, before, *b - *a - 1});
  }
  return gaps;
}

std::string_view SkipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::kName:
      return "name does not fit the pattern";
    case SkipReason::kNotRegular:
      return "not a regular file";
    case SkipReason::kFolder:
      return "folder";
    case SkipReason::kLinkedFolder:
      return "link to a folder";
  }
  // Each named reason returns above; this is reached only by a value outside the enum.
  return "";
}

QueueFiles CollectQueueFiles(platform::FileSystem& fs, std::span<const std::string> paths,
                             const CollectOptions& options) {
  QueueFiles out;
  Collector collector(fs, options, out);
  for (const std::string& path : paths) collector.AddPath(path);
  // Grouping waits until all paths are in, since files of one queue may come from different paths.
  out.groups = GroupSegments(collector.TakeSegments());
  return out;
}

}  // namespace spq

// Queues as segments: the queue files of one folder, dest and method are the segments of one
// queue, read one after another in the order of their sequence part (the fourth part of the
// name). The commands that take whole queues (several files, or folders) find and order their
// files here, so that every command reads a queue in the same order.
#ifndef SPQ_SEGMENTS_H_
#define SPQ_SEGMENTS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "spq/fqueue.h"

namespace spq {

// The order of two sequence parts: negative, zero or positive as `a` goes before, with or after
// `b`. Parts of digits only go by their value, whatever their length and leading zeros, and come
// before all others, which go by their bytes. "000009" < "10" < "x1" < "x2".
int CompareSequences(std::string_view a, std::string_view b);

// The value of a sequence part of digits only, when it fits 64 bits.
std::optional<uint64_t> SequenceNumber(std::string_view sequence);

// One queue file with its path (absolute and cleaned) and its name's parts.
struct Segment {
  std::string path;
  FQueue queue;
};

// The order of segments within a group: by sequence part (CompareSequences), then by name.
bool SegmentBefore(const FQueue& a, const FQueue& b);

// The segments of one folder, dest and method, oldest first: by sequence part (CompareSequences),
// then by name. The last is the newest, the one a writer appends to.
struct SegmentGroup {
  std::string folder;
  std::string dest;
  std::string method;
  std::vector<Segment> segments;
};

// Groups `segments` by folder, dest and method and orders each group. Groups come in the order
// of their folder, dest and method (bytes, in that order of keys); a path given more than once
// counts once.
std::vector<SegmentGroup> GroupSegments(std::vector<Segment> segments);

// The segment of `after`'s folder, dest and method that comes next after it: the first, by
// SegmentBefore, of the regular files there whose sequence part goes after `after`'s (a file
// with the same sequence part is not a later segment). Empty when there is none yet, or the
// folder cannot be read.
std::optional<Segment> FindNextSegment(platform::FileSystem& fs, const FQueue& after);

// A hole in a group's numbering: the sequence parts on either side (as written) and how many
// numbers are missing between them.
struct SequenceGap {
  std::string after;
  std::string before;
  uint64_t missing = 0;
};

// The gaps between neighbouring segments whose sequence parts are both numbers: 000002 followed
// by 000004 misses one. Parts that are not numbers, and equal numbers, make no gap.
std::vector<SequenceGap> FindSequenceGaps(const SegmentGroup& group);

// Why an entry found in a folder is not taken as a queue file.
enum class SkipReason {
  kName,          // its name does not fit the queue file pattern
  kNotRegular,    // a FIFO, a device, a socket or a link that leads nowhere: never opened
  kFolder,        // a sub-folder, when sub-folders are not looked into
  kLinkedFolder,  // a link to a folder, never followed (a link can lead back up, for ever)
};
// A word for the reason: "name does not fit the pattern", "not a regular file", "folder",
// "link to a folder".
std::string_view SkipReasonText(SkipReason reason);

struct SkippedEntry {
  std::string path;  // absolute and cleaned
  SkipReason reason;
};

// A PATH that could not be used: it is empty, it could not be made absolute, or it names a
// folder that could not be read (also a sub-folder found on the way).
struct PathError {
  std::string path;  // as given; a sub-folder's absolute path
  platform::Error err;
};

// What a list of PATHs stands for.
struct QueueFiles {
  std::vector<SegmentGroup> groups;
  // PATHs that name files (or nothing) whose names do not fit the pattern, absolute and cleaned,
  // in the order given, each once. A command that reads only queue files refuses them; one that
  // checks files reports on them.
  std::vector<std::string> misnamed;
  std::vector<SkippedEntry> skipped;  // in the order the folders were read
  std::vector<PathError> errors;      // in the order given
};

struct CollectOptions {
  const char* pwd_env = nullptr;  // the value of PWD, or null when it is not set
  bool recursive = false;         // look into sub-folders too
};

// The queue files that `paths` stand for: a PATH that names a folder stands for the regular
// files in it whose names fit the pattern (and with `recursive`, those of its sub-folders); any
// other PATH is a file, taken as named even when it does not exist, so that the command says why
// it cannot be read. Nothing found in a folder is opened; a FIFO or device named as a PATH is
// left for the command to open.
QueueFiles CollectQueueFiles(platform::FileSystem& fs, std::span<const std::string> paths,
                             const CollectOptions& options);

}  // namespace spq

#endif  // SPQ_SEGMENTS_H_

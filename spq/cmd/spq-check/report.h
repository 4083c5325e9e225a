// FileReport: everything the check of one queue file found, as plain values, for the text and
// JSON writers to lay out. It never holds a payload byte.
#ifndef SPQ_CMD_SPQ_CHECK_REPORT_H_
#define SPQ_CMD_SPQ_CHECK_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spq/header.h"

namespace spq_check {

// What a finding is about; each has a stable name (FindingKindName).
enum class FindingKind {
  kPath,      // "path": the path could not be made absolute
  kName,      // "name": the base name does not fit the queue file pattern
  kFile,      // "file": the file cannot be opened or its size cannot be asked
  kHeader,    // "header": the header cannot be read or decoded
  kMaxCount,  // "max_count": the maxCount limit refuses the header
  kTTL,       // "ttl": the ttl rule refuses the header
  kEnd,       // "end": the data does not end cleanly at the end of the file
  kPos,       // "pos": the position file is unreadable, or its offset is on no frame boundary
};
std::string_view FindingKindName(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::string message;
};

// The header block as far as it could be read.
struct HeaderFacts {
  std::optional<int32_t> length;  // the length field, once its 4 bytes were read
  bool decoded = false;           // `header` holds the decoded header
  spq::FQueueHeader header;
};

// The complete frames, in file order. The payload figures and offsets mean something only when
// count > 0.
struct FrameStats {
  int64_t count = 0;
  int64_t payload_bytes = 0;
  int64_t min_payload = 0;
  int64_t max_payload = 0;
  int64_t first_offset = 0;  // where the first frame starts
  int64_t last_offset = 0;   // where the last complete frame starts
};

// How the data ends; each kind has a stable name (EndKindName).
enum class EndKind {
  kClean,      // "clean": after the last frame, exactly at the end of the file
  kCutShort,   // "cut_short": the file ends inside a frame
  kBadMarker,  // "bad_marker": a frame's start or end marker is not "~"
  kTooLarge,   // "too_large": a frame declares a payload over 10 MiB
  kReadError,  // "read_error": a read failed, or the file changed size while it was read
  kNotRead,    // "not_read": the frames were not read (no usable header)
};
std::string_view EndKindName(EndKind kind);

// The part of a frame that a cut-short file ends in.
enum class FramePart { kPrefix, kPayload };
std::string_view FramePartName(FramePart part);  // "prefix", "payload"

// The marker of a frame that is damaged.
enum class Marker { kStart, kEnd };
std::string_view MarkerName(Marker marker);  // "start", "end"

struct DataEnd {
  EndKind kind = EndKind::kNotRead;
  int64_t offset = 0;  // where the frame that ends the data starts (not for kNotRead)
  // kCutShort: the part the file ends in, the bytes it declares (6 for the prefix) and the bytes
  // of it that are there.
  FramePart part = FramePart::kPrefix;
  int64_t declared = 0;  // also kTooLarge: the payload length declared
  int64_t present = 0;
  // kBadMarker: which marker, and the byte found in its place.
  Marker marker = Marker::kStart;
  uint8_t found = 0;
  std::string error;  // kTooLarge, kReadError: the error's text
};

// A sentence for `end`, the same in both output forms: "clean at offset 200", "cut short at
// offset 190 in the payload: 4 of 100 declared bytes are there", and so on.
std::string DescribeEnd(const DataEnd& end);

// The position file given with -pos, compared with the frames.
struct PosFacts {
  std::string path;   // as typed
  bool read = false;  // the file was read: offset and processed_events are set
  std::string error;  // when it was not
  int64_t offset = 0;
  uint32_t processed_events = 0;
  // Whether the offset is the end of the header or of a complete frame; unknown when the frames
  // were not read.
  std::optional<bool> on_boundary;
  int64_t frames_after = 0;  // complete frames that start at or after the offset
  int64_t bytes_after = 0;   // their bytes, prefixes included
};

struct FileReport {
  std::string path;  // absolute and cleaned; as typed when it could not be made absolute
  bool name_ok = false;
  std::string dest;        // when name_ok
  std::string method;      // when name_ok
  std::string name_error;  // when not name_ok
  bool opened = false;     // the file was opened: the fields below are set
  // The file's size; unknown for a pipe or a device, whose size says nothing of its data.
  std::optional<int64_t> file_size;
  // The bytes looked at: up to the end of the data, and what there is of the frame that ends it
  // (where a frame reader would stop). The scan itself may have read further ahead.
  int64_t bytes_read = 0;
  HeaderFacts header;
  FrameStats frames;  // when end.kind is not kNotRead
  DataEnd end;
  std::optional<PosFacts> pos;
  std::vector<Finding> findings;

  // A file is sound when nothing was found.
  bool ok() const { return findings.empty(); }
};

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_REPORT_H_

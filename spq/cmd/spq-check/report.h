// FileReport: everything the check of one queue file found, as plain values, for the text and
// JSON writers to lay out. It never holds a payload byte.
//
// The check fills it once, and a fact that does not apply is absent (an empty optional), never a
// zero that means nothing: the frames' extremes only with frames, a position's placement only when
// the frames were read, the parts of an end only for the kinds that have them. So each writer
// prints what is there and decides nothing again.
#ifndef SPQ_CMD_SPQ_CHECK_REPORT_H_
#define SPQ_CMD_SPQ_CHECK_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "spq/data_end.h"
#include "spq/doubtful_frame.h"
#include "spq/header.h"
#include "spq/io.h"

namespace spq_check {

// The pattern a queue file's base name must fit, as the name finding states it.
inline constexpr std::string_view kNamePattern = "SRC.DEST.METHOD.SEQ.log";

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

// The values behind a name finding: the pattern the name does not fit.
struct NameDetail {
  std::string_view pattern;
};

// The values behind a max_count finding.
struct MaxCountDetail {
  int64_t max_count = 0;
  int64_t limit = 0;
};

// The values behind a ttl finding: the outdate time, the latest one the rule allows (an hour
// after the instant of the check) and how far beyond it the outdate time lies, all in seconds.
struct TtlDetail {
  int64_t outdate_time = 0;
  int64_t latest_allowed = 0;
  int64_t beyond = 0;
};

using FindingDetail = std::variant<std::monostate, NameDetail, MaxCountDetail, TtlDetail>;

struct Finding {
  FindingKind kind;
  std::string message;  // a sentence that names the values of `detail`, if any
  FindingDetail detail;
};

// The header block as far as it could be read.
struct HeaderFacts {
  std::optional<int32_t> length;            // the length field, once its 4 bytes were read
  std::optional<spq::FQueueHeader> fields;  // the header, once decoded
};

// The smallest and largest payload and where the first and the last frame start; there are
// such figures only when there are frames.
struct FrameExtremes {
  int64_t min_payload = 0;
  int64_t max_payload = 0;
  int64_t first_offset = 0;
  int64_t last_offset = 0;  // where the last complete frame starts
  bool operator==(const FrameExtremes&) const = default;
};

// The complete frames from the end of the header up to the end of the data, in file order.
struct FrameStats {
  int64_t count = 0;
  int64_t payload_bytes = 0;
  std::optional<FrameExtremes> extremes;  // when count > 0
};

// How the data ends, in the library's vocabulary and sentences (spq/data_end.h).
using spq::DataEnd;
using spq::DescribeEnd;
using spq::EndKind;
using spq::EndKindName;
using spq::EndPart;
using spq::EndPartName;
using spq::Marker;
using spq::MarkerName;

// A whole frame, by its number and place.
struct FrameAt {
  int64_t n = 0;
  int64_t offset = 0;
  int64_t size = 0;  // the payload's
  int64_t end() const { return offset + spq::FramesBytes(1, size); }
  bool operator==(const FrameAt&) const = default;
};

// What a damaged range cost, in frames numbered as a reader that goes on past damage numbers
// them (spq-cat -resync): the frames from the damage before (or from the first frame) are whole
// up to `last_before`, which ends where the range starts; the first frame after it is numbered
// `first_after`.
struct DamageCost {
  int64_t frames_before = 0;           // whole frames since the damage before, or the start
  std::optional<FrameAt> last_before;  // the last of them, when there are any
  int64_t first_after = 0;             // the number of the frame after the range
  // The last frame before may hold the damage's first bytes (spq::FindSuspectTail).
  std::optional<spq::SuspectTail> suspect;
  bool operator==(const DamageCost&) const = default;
};

// A stretch of the file after a bad marker or an impossible length, up to where intact frames
// resume (or to the end of the file when they do not), and the frames that follow it up to the
// next damage or the end of the data. Reported, never repaired.
struct DamagedRange {
  int64_t start = 0;         // where the frame that could not be read starts
  int64_t end = 0;           // where intact frames resume, or the end of the file
  int64_t frames_after = 0;  // complete frames from `end` up to the next damage
  int64_t bytes_after = 0;   // their bytes, prefixes included
  // The text of a read error that ended the scan here, at offset end + bytes_after: in the
  // damaged bytes (then `end` is where it struck) or in the frames after them. Nothing after it
  // was looked at.
  std::optional<std::string> read_error;
  DamageCost cost;
  int64_t bytes() const { return end - start; }
  bool operator==(const DamagedRange&) const = default;
};

// What a damaged range cost, in words: "frames 1 to 20 are whole before it, the last (frame 20 at
// offset 152) ending where the damage starts; frames 21 to 40 follow it", with "; frame 20 is
// suspect: its payload ends in 44 bytes of 0x00, the byte the damage begins with, so the damage
// may begin inside it (the format has no checksum)" for a suspect frame; "frame 5 is whole before
// it (at offset 40), ending ...", "no whole frame is before it", "frame 21 follows it" and "no
// frame follows it" for one frame or none.
std::string DescribeCost(const DamagedRange& range);

// A sentence for a damaged range: "bytes 100 to 4196 (4096 bytes) are damaged; 12 frames (840
// bytes) follow from offset 4196", or "bytes 100 to 200 (100 bytes) are damaged, to the end of
// the file" when no frames follow; with a read error, "..., then a read error at offset N: TEXT"
// in place of the end of the file.
std::string DescribeDamage(const DamagedRange& range);

// What the position file given with -pos holds.
struct PosRecord {
  int64_t offset = 0;
  uint32_t processed_events = 0;
};

// Where the position's offset falls among the frames.
struct PosPlacement {
  // Whether the offset is the end of the header or of a complete frame.
  bool on_boundary = false;
  int64_t frames_after = 0;  // complete frames that start at or after the offset
  int64_t bytes_after = 0;   // their bytes, prefixes included
  // Complete frames that start before the offset: a consumer's count up to it, when the
  // position belongs to the file.
  int64_t frames_before = 0;
  bool operator==(const PosPlacement&) const = default;
};

// The position file given with -pos, compared with the frames.
struct PosFacts {
  std::string path;                    // as typed
  std::optional<std::string> error;    // why it could not be read
  std::optional<PosRecord> record;     // when it was read
  std::optional<PosPlacement> placed;  // when it was read and the frames were read
};

// The queue name's parts, when the name fits the pattern.
struct QueueName {
  std::string dest;
  std::string method;
};

struct FileReport {
  std::string path;  // absolute and cleaned; as typed when it could not be made absolute
  std::optional<QueueName> name;          // when the name fits the pattern
  std::optional<std::string> name_error;  // why it does not, when it was judged
  // The header, present once the file was opened.
  std::optional<HeaderFacts> header;
  std::optional<FrameStats> frames;  // when the frames were read
  // The bytes looked at, present once the file was opened: up to the end of the data, and what
  // there is of the frame that ends it (where a frame reader would stop). The scan itself may
  // have read further ahead, and past damage.
  std::optional<int64_t> bytes_read;
  // The file's size when its check began and when it ended; unknown for a pipe or a device,
  // whose size says nothing of its data (and the second also when it could not be asked).
  std::optional<int64_t> file_size;
  std::optional<int64_t> file_size_at_end;
  DataEnd end;
  // The damaged stretches after the end of the data, in file order; present when the frames
  // were read (and then empty when the data is not damaged there).
  std::optional<std::vector<DamagedRange>> damage;
  std::optional<PosFacts> pos;
  std::vector<Finding> findings;

  // A file is sound when nothing was found.
  bool ok() const { return findings.empty(); }
  // The size changed while the file was read.
  bool changed() const { return file_size && file_size_at_end && *file_size != *file_size_at_end; }
  // The data is damaged: its end is damage (cut short outside a write in progress, a bad marker,
  // a length over the limit, a read error), or damage was found past it.
  bool damaged() const { return end.IsDamage() || (damage && !damage->empty()); }
};

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_REPORT_H_

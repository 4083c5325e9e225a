// How a queue file's data ends: one vocabulary and one sentence for each way, for every command
// that reads frames.
#ifndef SPQ_DATA_END_H_
#define SPQ_DATA_END_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spq {

// How the data ends; each kind has a stable name (EndKindName).
enum class EndKind {
  kClean,       // "clean": after the last frame, at the end of what the file gave
  kCutShort,    // "cut_short": the file ends inside a frame
  kInProgress,  // "in_progress": a live file ends inside a frame (or its header) being written
  kBadMarker,   // "bad_marker": a frame's start or end marker is not "~"
  kTooLarge,    // "too_large": a frame declares a payload over 10 MiB
  kReadError,   // "read_error": a read failed, or the data ended away from the file's size
  kNotRead,     // "not_read": the frames were not read (no usable header)
};
std::string_view EndKindName(EndKind kind);

// The part of the file that its data ends in: a frame's prefix or payload, or, for a live
// segment whose header is still being written, the header block.
enum class EndPart { kHeader, kPrefix, kPayload };
std::string_view EndPartName(EndPart part);  // "header", "prefix", "payload"

// The marker of a frame that is damaged.
enum class Marker { kStart, kEnd };
std::string_view MarkerName(Marker marker);  // "start", "end"

// How the data ends, with the facts of its kind and no others. Made by the functions below,
// one per kind, which hold the rule of which fact belongs to which kind.
struct DataEnd {
  EndKind kind = EndKind::kNotRead;
  std::optional<int64_t> offset;  // where the frame that ends the data starts (0 for the header)
  // kCutShort, kInProgress: the part the file ends in, the bytes it declares (6 for the prefix;
  // for the header block 4 and the length field's value, or 4 while that is not all there) and
  // the bytes of it that are there. Only kInProgress ends in the header, at offset 0. kTooLarge:
  // `declared` is the payload length declared.
  std::optional<EndPart> part;
  std::optional<int64_t> declared;
  std::optional<int64_t> present;
  // kBadMarker: which marker, and the byte found in its place.
  std::optional<Marker> marker;
  std::optional<uint8_t> found;
  std::optional<std::string> error;  // kTooLarge, kReadError: the error's text

  static DataEnd Clean(int64_t offset);
  static DataEnd CutShort(int64_t offset, EndPart part, int64_t declared, int64_t present);
  // A cut-short end that is a write in progress (the same facts, another kind).
  static DataEnd InProgress(int64_t offset, EndPart part, int64_t declared, int64_t present);
  static DataEnd BadMarker(int64_t offset, Marker marker, uint8_t found);
  static DataEnd TooLarge(int64_t offset, int64_t declared, std::string error);
  static DataEnd ReadError(int64_t offset, std::string error);
  static DataEnd NotRead() { return {}; }

  // Damage: the data ends before the end of the file, or a read failed. Clean, in-progress and
  // unread ends are not damage.
  bool IsDamage() const;
  // A frame refused by its prefix (a bad marker or a length over the limit): damage after
  // which intact frames may resume.
  bool IsRefusal() const { return kind == EndKind::kBadMarker || kind == EndKind::kTooLarge; }
  // The same end read as a write in progress when it is a frame cut short.
  DataEnd AsLive() const;
  bool operator==(const DataEnd&) const = default;
};

// A sentence for `end`: "clean at offset 200", "cut short at offset 190 in the payload: 4 of 100
// declared bytes are there", "a write in progress at offset 190, in the payload: 4 of 100
// declared bytes are there", "bad marker at offset 81: the start marker is 0x41, not '~'",
// "length over the limit at offset 7: size 10485761 exceeds the limit 10485760: invalid message
// size", "read error at offset 23: read PATH: input/output error", "not read".
std::string DescribeEnd(const DataEnd& end);

}  // namespace spq

#endif  // SPQ_DATA_END_H_

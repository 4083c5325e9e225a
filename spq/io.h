// Message frames: "~", a 4-byte big-endian payload length P (at most 10 MiB), "~", then P bytes of
// payload. Frames follow the header back to back, with no padding or checksum.
#ifndef SPQ_IO_H_
#define SPQ_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/big_endian.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/page_buffer.h"

namespace spq {

// The size of a frame's prefix: two markers around the length.
inline constexpr size_t FqueuePrefixSize = 6;

// The largest payload a frame may declare: 10 MiB.
inline constexpr uint32_t kMaxMessageSize = 10 * 1024 * 1024;

// The byte at both ends of a frame's prefix.
inline constexpr char kFrameMarker = '~';

// The bytes that `count` frames carrying `payload_bytes` in all take, prefixes included.
inline constexpr int64_t FramesBytes(int64_t count, int64_t payload_bytes) {
  return count * static_cast<int64_t>(FqueuePrefixSize) + payload_bytes;
}

// "invalid message size": the cause of the too-large failure.
extern const platform::FixedError errInvalidMessageSize;

// What a frame's prefix says: the one check of it, behind every reader of frames.
enum class PrefixVerdict : uint8_t {
  kWhole,           // both markers are "~" and the length is within the limit
  kBadStartMarker,  // the first byte is not "~" (whatever the rest says)
  kBadEndMarker,    // the sixth byte is not "~"
  kTooLarge,        // the markers are right, the length is over 10 MiB
};

struct PrefixCheck {
  PrefixVerdict verdict;
  // The payload length P declared (also when it is over the limit, and after a bad marker).
  uint32_t size;
};

// Checks a frame's prefix. Inline, since a scan over many small frames calls it for each.
inline PrefixCheck CheckFqueuePrefix(std::span<const char, FqueuePrefixSize> prefix) {
  const auto size =
      static_cast<uint32_t>(platform::DecodeBigEndian(std::string_view(prefix.data() + 1, 4)));
  if (prefix[0] != kFrameMarker) [[unlikely]] {
    return {PrefixVerdict::kBadStartMarker, size};
  }
  if (prefix[5] != kFrameMarker) [[unlikely]] {
    return {PrefixVerdict::kBadEndMarker, size};
  }
  if (size > kMaxMessageSize) [[unlikely]] {
    return {PrefixVerdict::kTooLarge, size};
  }
  return {PrefixVerdict::kWhole, size};
}

// The error ReadFqueueData gives for a refused prefix (not kWhole): errUnexpectedEOF for a bad
// marker, so a damaged frame reads like a cut-short file; "size P exceeds the limit 10485760:
// invalid message size", wrapping errInvalidMessageSize, for a length over the limit.
platform::Error PrefixError(const PrefixCheck& check);

struct [[nodiscard]] FqueuePrefix {
  // The payload length P. On the too-large failure it is still the P declared, so that a caller
  // can report it; on a bad marker it is 0.
  uint32_t size;
  platform::Error err;
};

// Checks a frame's prefix (CheckFqueuePrefix) and returns the payload length it declares, or
// PrefixError's failure.
inline FqueuePrefix ParseFqueuePrefix(std::span<const char, FqueuePrefixSize> prefix) {
  const PrefixCheck check = CheckFqueuePrefix(prefix);
  if (check.verdict != PrefixVerdict::kWhole) [[unlikely]] {
    const bool bad_marker = check.verdict != PrefixVerdict::kTooLarge;
    return {bad_marker ? 0 : check.size, PrefixError(check)};
  }
  return {check.size, platform::Error()};
}

struct [[nodiscard]] ReadFqueueDataResult {
  // `data` extended by the payload; empty on failure.
  std::string data;
  // Bytes consumed from the reader by this call.
  int64_t n;
  platform::Error err;
};

// Reads one frame from `reader` and appends its payload to `data`. `prefix` is the caller's scratch
// buffer of exactly FqueuePrefixSize bytes, overwritten on every call, so that a frame costs no
// allocation but the payload's, and none at all when `data` is a cleared buffer passed back in
// with room enough. On success `data` has room for one byte more than it holds.
//
// Results on failure, with `data` empty:
// - the prefix read fails: its error (errEOF, errUnexpectedEOF or the read error), n = 0;
// - a marker is not "~": errUnexpectedEOF, n = 6, so a damaged frame reads like a cut-short file;
// - P > 10 MiB: "size P exceeds the limit 10485760: invalid message size", wrapping
//   errInvalidMessageSize, n = 6;
// - room for the payload cannot be allocated: errOutOfMemory ("cannot allocate memory"), n = 6;
// - the payload read falls short: its error (errEOF when no payload byte arrived,
//   errUnexpectedEOF when some did, or the read error), n = 6 + the payload bytes that arrived;
// - `prefix` has another size: "invalid prefix buffer size N", n = 0, nothing read.
// On success n = 6 + P. Nothing is skipped or resynchronised after a failure.
ReadFqueueDataResult ReadFqueueData(platform::Reader& reader, std::span<char> prefix,
                                    std::string data);

// Storage for payloads read one after another, kept from one to the next. It grows without
// writing its bytes first, since the read fills them at once, and leaves room for one byte after
// a payload (for a caller's line feed). A large buffer far larger than the payload it is to hold is
// given back first, so that one huge payload does not stay allocated behind small ones, while a run
// of large payloads reuses one buffer and its pages.
class PayloadBuffer {
 public:
  char* data() { return bytes_; }
  const char* data() const { return bytes_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return std::string_view(bytes_, size_); }
  operator std::string_view() const { return view(); }

  // Holds `size` bytes of unspecified value, with room for one more, keeping none of what it held.
  // False, with the buffer empty, when the storage cannot be had.
  [[nodiscard]] bool Resize(size_t size);
  // Holds no bytes, keeping its storage.
  void Clear() { size_ = 0; }
  void Release();

 private:
  // Small buffers come from the allocator; large ones are mapped from the system, so that
  // letting one go gives its pages back at once.
  std::unique_ptr<char[]> heap_;
  platform::PageBuffer pages_;
  char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct [[nodiscard]] ReadFqueueFrameResult {
  // Bytes consumed from the reader by this call.
  int64_t n;
  platform::Error err;
};

// ReadFqueueData into a PayloadBuffer, which then holds exactly the payload (empty on failure):
// the same frames, counts and failures.
ReadFqueueFrameResult ReadFqueueFrame(platform::Reader& reader, std::span<char> prefix,
                                      PayloadBuffer& payload);

}  // namespace spq

#endif  // SPQ_IO_H_

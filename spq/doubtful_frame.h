// Whether the last whole frame before damage holds the damage's first bytes. The format has no
// checksum: a frame whose payload was overwritten at its end (a hole of zeros that begins inside
// it) still reads as whole, and only the prefix after it is refused.
#ifndef SPQ_DOUBTFUL_FRAME_H_
#define SPQ_DOUBTFUL_FRAME_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/file.h"

namespace spq {

// The payload's last `run` bytes are `byte`, the byte the damage begins with.
struct SuspectTail {
  uint8_t byte = 0;
  int64_t run = 0;
  bool operator==(const SuspectTail&) const = default;
};

// "44 bytes of 0x00", "1 byte of 0x7e".
std::string DescribeSuspectTail(const SuspectTail& tail);

// How far each side of the damage's start is looked at.
inline constexpr int64_t kSuspectLookBack = 64 << 10;
inline constexpr int64_t kSuspectLookAhead = 16;

// The frame whose payload of `size` bytes ends at `damage_start` is suspect when the damage
// begins with two bytes or more of one value (a fill, not a byte that differs by chance) and the
// payload ends in that value: the run, counted over the payload's last kSuspectLookBack bytes at
// most. Reads `file` where it needs (it seeks), so it is called once the frames are read; empty
// when the frame is not suspect, or the bytes cannot be read (a pipe, a read error).
std::optional<SuspectTail> FindSuspectTail(platform::File& file, int64_t damage_start,
                                           int64_t size);

}  // namespace spq

#endif  // SPQ_DOUBTFUL_FRAME_H_

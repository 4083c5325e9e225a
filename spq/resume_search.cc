#include "spq/resume_search.h"

#include <cstring>
#include <span>

#include "spq/io.h"

namespace spq {
namespace {

// Whether intact frames chain from the reader's offset, where a whole prefix is held.
bool Chains(FrameReader& reader) {
  size_t at = 0;
  for (int frames = 1;; ++frames) {
    const std::span<const char> held = reader.Held();
    const PrefixCheck check = CheckFqueuePrefix(held.subspan(at).first<FqueuePrefixSize>());
    if (check.verdict != PrefixVerdict::kWhole) return false;
    const size_t end = at + FqueuePrefixSize + check.size;
    // The frame and the prefix after it: one look tells whether the frame is complete, ends the
    // data, or is followed by a whole prefix.
    if (reader.Hold(end + FqueuePrefixSize)) {
      if (frames == kResumeFrames) return true;
      at = end;
      continue;
    }
    if (reader.error()) return true;
    const size_t there = reader.Held().size();
    if (there < end) return false;   // the frame is cut short
    if (there == end) return true;   // it ends exactly at the end of the data
    return frames == kResumeFrames;  // else the next prefix is cut short
  }
}

}  // namespace

std::optional<int64_t> FindResume(FrameReader& reader, const std::function<void(int64_t)>& tell) {
  const int64_t n = reader.n();
  if (!reader.Hold(1)) return std::nullopt;
  reader.Skip(1, n);
  for (;;) {
    if (tell) tell(reader.offset());
    std::span<const char> held = reader.Held();
    if (held.size() < FqueuePrefixSize) {
      if (!reader.Hold(FqueuePrefixSize)) return std::nullopt;
      continue;
    }
    // A frame can start only at a marker, and is looked at only with its whole prefix held: the
    // last bytes wait for more to be read. Most candidates fail on their own prefix, which is
    // checked here without moving the reader.
    size_t starts = held.size() - FqueuePrefixSize + 1;
    size_t at = 0;
    while (at < starts) {
      if (held[at] != kFrameMarker) {
        const void* marker = std::memchr(held.data() + at, kFrameMarker, starts - at);
        if (marker == nullptr) {
          at = starts;
          break;
        }
        at = static_cast<size_t>(static_cast<const char*>(marker) - held.data());
      }
      const PrefixCheck check = CheckFqueuePrefix(held.subspan(at).first<FqueuePrefixSize>());
      if (check.verdict != PrefixVerdict::kWhole) {
        ++at;
        continue;
      }
      reader.Skip(at, n);
      if (Chains(reader)) return reader.offset();
      // The look ahead may have moved the held bytes.
      held = reader.Held();
      starts = held.size() - FqueuePrefixSize + 1;
      at = 1;
    }
    reader.Skip(at, n);
  }
}

}  // namespace spq

#include "spq/cmd/spq-check/resume_search.h"

#include <array>
#include <cstring>
#include <span>

#include "spq/cmd/spq-check/frame_scan.h"
#include "spq/io.h"

namespace spq_check {
namespace {

constexpr int64_t kPrefixSize = static_cast<int64_t>(spq::FqueuePrefixSize);

// Whether intact frames chain from the chunk's offset, where a whole prefix is at hand.
bool Chains(ChunkReader& chunk) {
  int64_t at = chunk.offset();
  // The last byte of a frame and the prefix after it: one look tells whether the frame is
  // complete, ends the file, or is followed by a whole prefix.
  std::array<char, 1 + spq::FqueuePrefixSize> peek{};
  std::memcpy(peek.data() + 1, chunk.Available().data(), spq::FqueuePrefixSize);
  for (int frames = 1;; ++frames) {
    const spq::FqueuePrefix parsed = spq::ParseFqueuePrefix(
        std::span<const char, spq::FqueuePrefixSize>(peek.data() + 1, spq::FqueuePrefixSize));
    if (parsed.err) return false;
    const int64_t end = at + kPrefixSize + parsed.size;
    const std::optional<size_t> got = chunk.Peek(end - 1, peek);
    if (!got) return true;
    if (*got == 0) return false;  // the frame is cut short
    if (*got == 1) return true;   // it ends exactly at the end of the file
    if (frames == kResumeFrames) return true;
    if (*got < peek.size()) return false;  // the next prefix is cut short
    at = end;
  }
}

}  // namespace

std::optional<int64_t> FindResume(ChunkReader& chunk, const std::function<void(int64_t)>& tell) {
  chunk.Consume(1);
  for (;;) {
    tell(chunk.offset());
    const std::span<const char> bytes = chunk.Available();
    if (bytes.size() < spq::FqueuePrefixSize) {
      if (!chunk.Refill()) return std::nullopt;
      continue;
    }
    // A frame can start only at a marker, and is looked at only with its whole prefix in the
    // chunk: the last bytes wait for the next chunk.
    const size_t starts = bytes.size() - spq::FqueuePrefixSize + 1;
    const void* marker = std::memchr(bytes.data(), spq::kFrameMarker, starts);
    if (marker == nullptr) {
      chunk.Consume(starts);
      continue;
    }
    chunk.Consume(static_cast<size_t>(static_cast<const char*>(marker) - bytes.data()));
    if (Chains(chunk)) return chunk.offset();
    chunk.Consume(1);
  }
}

}  // namespace spq_check

#include "spq/cmd/spq-check/frame_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/read_exact.h"
#include "spq/io.h"

namespace spq_check {
namespace {

constexpr int64_t kPrefixSize = static_cast<int64_t>(spq::FqueuePrefixSize);

// No frame starts at the largest offset, so a missing position never matches.
constexpr int64_t kNoOffset = std::numeric_limits<int64_t>::max();

// The scan reads the file in chunks of this size and walks the frames inside them, so that a
// small frame costs a look at its prefix and no call or copy of its own. It is larger than the
// OS file's buffer, so that every chunk goes from the page cache straight into it.
constexpr size_t kChunkSize = (size_t{1} << 20) + spq::FqueuePrefixSize;

// The bytes of the file in chunks, and the file offset of each byte. Bytes that have been looked
// at are dropped; only a prefix cut by a chunk's end is carried over into the next.
class ChunkReader {
 public:
  ChunkReader(platform::File& file, int64_t offset) : file_(file), offset_(offset) {}

  // The unread bytes of the current chunk; `offset()` is that of the first.
  std::span<const char> Available() const { return {chunk_.data() + begin_, end_ - begin_}; }
  int64_t offset() const { return offset_; }

  void Consume(size_t n) {
    begin_ += n;
    offset_ += static_cast<int64_t>(n);
  }

  // Moves the unread bytes to the front and reads more behind them. False when no more came: at
  // the end of the file, or after a read error (error()); the bytes that arrived with an error
  // are still there, but nothing is read after it.
  bool Refill() {
    if (err_) return false;
    if (chunk_.empty()) chunk_.resize(kChunkSize);
    const size_t kept = end_ - begin_;
    std::memmove(chunk_.data(), chunk_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    platform::ReadResult got = file_.Read(std::span<char>(chunk_).subspan(kept));
    end_ += got.n;
    err_ = std::move(got.err);
    return got.n > 0;
  }

  // The read error that ended the reading, if any.
  const platform::Error& error() const { return err_; }

  // Copies the bytes of the file from `offset` (not before offset()) into `out`, as many as
  // there are, without consuming any: from the chunk, read further when they fit in it, or else
  // read aside with a seek there and back. Empty when they cannot be looked at: the file cannot
  // seek, or a read failed.
  std::optional<size_t> Peek(int64_t offset, std::span<char> out) {
    const auto rel = static_cast<size_t>(offset - offset_);
    if (rel + out.size() <= kChunkSize) {
      while (Available().size() < rel + out.size() && Refill()) {
      }
      if (err_) return std::nullopt;
      if (rel >= Available().size()) return 0;
      const size_t n = std::min(out.size(), Available().size() - rel);
      std::memcpy(out.data(), Available().data() + rel, n);
      return n;
    }
    return PeekAside(offset, out);
  }

 private:
  std::optional<size_t> PeekAside(int64_t offset, std::span<char> out) {
    const int64_t back = offset_ + static_cast<int64_t>(Available().size());
    if (file_.Seek(offset, platform::Whence::kStart).err()) return std::nullopt;
    const platform::ReadResult got = platform::ReadExact(file_, out);
    if (platform::Result<int64_t> sought = file_.Seek(back, platform::Whence::kStart);
        sought.err()) {
      // The chunk's next read would come from the wrong place: nothing more is read.
      err_ = platform::Error::Wrap("failed to seek back after looking ahead: ", sought.err());
      return std::nullopt;
    }
    const bool ended =
        !got.err || got.err.Is(platform::errEOF) || got.err.Is(platform::errUnexpectedEOF);
    if (!ended) return std::nullopt;
    return got.n;
  }

  platform::File& file_;
  std::vector<char> chunk_;
  size_t begin_ = 0;
  size_t end_ = 0;
  int64_t offset_;  // the file offset of chunk_[begin_]
  platform::Error err_;
};

// The frames of one run, counted as they go by.
struct FrameTally {
  int64_t count = 0;
  int64_t payload_bytes = 0;
  int64_t min_payload = 0;
  int64_t max_payload = 0;
  int64_t first_offset = 0;
  int64_t last_offset = 0;

  int64_t bytes() const { return count * kPrefixSize + payload_bytes; }

  FrameStats Stats() const {
    FrameStats stats{.count = count, .payload_bytes = payload_bytes};
    if (count > 0) stats.extremes = {min_payload, max_payload, first_offset, last_offset};
    return stats;
  }
};

std::string ErrorText(const platform::Error& err) { return std::string(err.Message()); }

// The end of the data at a prefix that the frame reader's own check refused with `refused`.
DataEnd RefusedPrefix(int64_t offset, std::span<const char, spq::FqueuePrefixSize> prefix,
                      const spq::FqueuePrefix& refused) {
  if (refused.err.Is(spq::errInvalidMessageSize)) {
    return DataEnd::TooLarge(offset, refused.size, ErrorText(refused.err));
  }
  const bool start_bad = prefix[0] != spq::kFrameMarker;
  return DataEnd::BadMarker(offset, start_bad ? Marker::kStart : Marker::kEnd,
                            static_cast<uint8_t>(start_bad ? prefix[0] : prefix[5]));
}

bool IsRefusal(const DataEnd& end) {
  return end.kind == EndKind::kBadMarker || end.kind == EndKind::kTooLarge;
}

class Scanner {
 public:
  Scanner(platform::File& file, int64_t first_offset, const ScanSettings& settings)
      : chunk_(file, first_offset), settings_(settings) {
    if (settings.progress) next_progress_ = first_offset;
  }

  ScanResult Run() {
    ScanResult result;
    FrameTally tally{.first_offset = chunk_.offset()};
    PosPlacement placed;
    const int64_t pos = settings_.pos_offset.value_or(kNoOffset);
    RunEnd run = Walk(tally, pos, placed);
    result.frames = tally.Stats();
    result.bytes_read = run.bytes_read;
    if (settings_.pos_offset) result.pos = placed;
    result.end = std::move(run.end);
    if (settings_.live_tail && result.end.kind == EndKind::kCutShort) {
      result.end.kind = EndKind::kInProgress;
    }
    if (IsRefusal(result.end)) result.damage = DamageFrom(*result.end.offset);
    return result;
  }

 private:
  struct RunEnd {
    DataEnd end;
    int64_t bytes_read = 0;
  };

  void Tell(int64_t offset) {
    if (offset < next_progress_) return;
    settings_.progress->Advance(offset);
    next_progress_ = offset + kProgressStep;
  }

  // Walks the complete frames from the chunk's offset until the data ends, counting them in
  // `tally` and those at or after `pos` in `placed`. The chunk is left at the frame that ends
  // the data.
  RunEnd Walk(FrameTally& tally, int64_t pos, PosPlacement& placed) {
    for (;;) {
      const int64_t offset = chunk_.offset();
      if (offset == pos) placed.on_boundary = true;
      Tell(offset);

      while (chunk_.Available().size() < spq::FqueuePrefixSize) {
        if (!chunk_.Refill() && chunk_.Available().size() < spq::FqueuePrefixSize) {
          return EndInPrefix(offset, static_cast<int64_t>(chunk_.Available().size()));
        }
      }
      const std::span<const char, spq::FqueuePrefixSize> prefix =
          chunk_.Available().first<spq::FqueuePrefixSize>();
      spq::FqueuePrefix parsed = spq::ParseFqueuePrefix(prefix);
      if (parsed.err) return {RefusedPrefix(offset, prefix, parsed), offset + kPrefixSize};
      chunk_.Consume(spq::FqueuePrefixSize);

      // The payload is read, into the chunk, and skipped there.
      size_t missing = parsed.size;
      while (missing > chunk_.Available().size()) {
        missing -= chunk_.Available().size();
        chunk_.Consume(chunk_.Available().size());
        if (!chunk_.Refill() && missing > chunk_.Available().size()) {
          const int64_t present =
              parsed.size - static_cast<int64_t>(missing - chunk_.Available().size());
          return {chunk_.error()
                      ? DataEnd::ReadError(offset, ErrorText(chunk_.error()))
                      : DataEnd::CutShort(offset, FramePart::kPayload, parsed.size, present),
                  offset + kPrefixSize + present};
        }
      }
      chunk_.Consume(missing);

      const int64_t size = parsed.size;
      if (tally.count == 0 || size < tally.min_payload) tally.min_payload = size;
      if (size > tally.max_payload) tally.max_payload = size;
      ++tally.count;
      tally.payload_bytes += size;
      tally.last_offset = offset;
      if (offset >= pos) {
        ++placed.frames_after;
        placed.bytes_after += kPrefixSize + size;
      }
    }
  }

  // The end of the data, found while waiting for the prefix of the frame at `offset`, of which
  // `present` bytes had arrived.
  RunEnd EndInPrefix(int64_t offset, int64_t present) const {
    if (chunk_.error()) {
      return {DataEnd::ReadError(offset, ErrorText(chunk_.error())), offset + present};
    }
    if (present > 0) {
      return {DataEnd::CutShort(offset, FramePart::kPrefix, kPrefixSize, present),
              offset + present};
    }
    return {DataEnd::Clean(offset), offset};
  }

  // The damaged ranges from the refused frame at `start` on, to the end of the file.
  std::vector<DamagedRange> DamageFrom(int64_t start) {
    std::vector<DamagedRange> ranges;
    for (;;) {
      DamagedRange range{.start = start};
      const std::optional<int64_t> resume = FindResume();
      if (!resume) {
        // The damage runs to the end of the file, or to where a read failed.
        range.end = chunk_.offset() + static_cast<int64_t>(chunk_.Available().size());
        ranges.push_back(range);
        return ranges;
      }
      range.end = *resume;
      FrameTally after;
      PosPlacement unused;
      RunEnd run = Walk(after, kNoOffset, unused);
      range.frames_after = after.count;
      range.bytes_after = after.bytes();
      ranges.push_back(range);
      if (run.end.kind == EndKind::kCutShort && !settings_.live_tail) {
        ranges.push_back({.start = *run.end.offset, .end = run.bytes_read});
      }
      if (!IsRefusal(run.end)) return ranges;
      start = *run.end.offset;
    }
  }

  // Moves the chunk past the refused frame it stands at, to the first offset from which intact
  // frames chain (Chains), and returns it; empty when the data ends first.
  std::optional<int64_t> FindResume() {
    chunk_.Consume(1);
    for (;;) {
      Tell(chunk_.offset());
      const std::span<const char> bytes = chunk_.Available();
      if (bytes.size() < spq::FqueuePrefixSize) {
        if (!chunk_.Refill()) return std::nullopt;
        continue;
      }
      // A frame can start only at a marker, and is looked at only with its whole prefix in the
      // chunk: the last bytes wait for the next chunk.
      const size_t starts = bytes.size() - spq::FqueuePrefixSize + 1;
      const void* marker = std::memchr(bytes.data(), spq::kFrameMarker, starts);
      if (marker == nullptr) {
        chunk_.Consume(starts);
        continue;
      }
      chunk_.Consume(static_cast<size_t>(static_cast<const char*>(marker) - bytes.data()));
      if (Chains()) return chunk_.offset();
      chunk_.Consume(1);
    }
  }

  // Whether intact frames chain from the chunk's offset, where a whole prefix is at hand:
  // kResumeFrames complete frames, each after the one before, or fewer that end exactly at the
  // end of the file. Frames that cannot be looked at count as chaining.
  bool Chains() {
    int64_t at = chunk_.offset();
    // The last byte of a frame and the prefix after it.
    std::array<char, 1 + spq::FqueuePrefixSize> peek{};
    std::memcpy(peek.data() + 1, chunk_.Available().data(), spq::FqueuePrefixSize);
    for (int frames = 1;; ++frames) {
      const spq::FqueuePrefix parsed = spq::ParseFqueuePrefix(
          std::span<const char, spq::FqueuePrefixSize>(peek.data() + 1, spq::FqueuePrefixSize));
      if (parsed.err) return false;
      const int64_t end = at + kPrefixSize + parsed.size;
      const std::optional<size_t> got = chunk_.Peek(end - 1, peek);
      if (!got) return true;
      if (*got == 0) return false;  // the frame is cut short
      if (*got == 1) return true;   // it ends exactly at the end of the file
      if (frames == kResumeFrames) return true;
      if (*got < peek.size()) return false;  // the next prefix is cut short
      at = end;
    }
  }

  ChunkReader chunk_;
  const ScanSettings& settings_;
  int64_t next_progress_ = kNoOffset;
};

}  // namespace

ScanResult ScanFrames(platform::File& file, int64_t first_offset, const ScanSettings& settings) {
  return Scanner(file, first_offset, settings).Run();
}

}  // namespace spq_check

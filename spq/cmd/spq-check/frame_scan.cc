#include "spq/cmd/spq-check/frame_scan.h"

#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/str_cat.h"
#include "spq/io.h"

namespace spq_check {
namespace {

constexpr int64_t kPrefixSize = static_cast<int64_t>(spq::FqueuePrefixSize);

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

 private:
  platform::File& file_;
  std::vector<char> chunk_;
  size_t begin_ = 0;
  size_t end_ = 0;
  int64_t offset_;  // the file offset of chunk_[begin_]
  platform::Error err_;
};

DataEnd ReadError(int64_t offset, const platform::Error& err) {
  return {.kind = EndKind::kReadError, .offset = offset, .error = std::string(err.Message())};
}

// The end of the data, found while waiting for the prefix of the frame at `offset`, of which
// `present` bytes had arrived.
DataEnd EndInPrefix(int64_t offset, int64_t present, const platform::Error& err,
                    std::optional<int64_t> file_size) {
  if (err) return ReadError(offset, err);
  if (present > 0) {
    return {.kind = EndKind::kCutShort,
            .offset = offset,
            .part = FramePart::kPrefix,
            .declared = kPrefixSize,
            .present = present};
  }
  if (!file_size || offset == *file_size) return {.kind = EndKind::kClean, .offset = offset};
  return {.kind = EndKind::kReadError,
          .offset = offset,
          .error = platform::StrCat("the data ended at offset ", offset, " but the file was ",
                                    *file_size, " bytes long: it changed while it was read")};
}

// The end of the data at a prefix that the frame reader's own check refused with `refused`.
DataEnd RefusedPrefix(int64_t offset, std::span<const char, spq::FqueuePrefixSize> prefix,
                      const spq::FqueuePrefix& refused) {
  if (refused.err.Is(spq::errInvalidMessageSize)) {
    return {.kind = EndKind::kTooLarge,
            .offset = offset,
            .declared = refused.size,
            .error = std::string(refused.err.Message())};
  }
  const bool start_bad = prefix[0] != spq::kFrameMarker;
  return {.kind = EndKind::kBadMarker,
          .offset = offset,
          .marker = start_bad ? Marker::kStart : Marker::kEnd,
          .found = static_cast<uint8_t>(start_bad ? prefix[0] : prefix[5])};
}

}  // namespace

ScanResult ScanFrames(platform::File& file, int64_t first_offset, std::optional<int64_t> file_size,
                      std::optional<int64_t> pos_offset, ScanProgress* progress) {
  ScanResult result;
  FrameStats& stats = result.frames;
  stats.first_offset = first_offset;
  ChunkReader chunk(file, first_offset);
  // No frame starts at the largest offset, so a missing position never matches.
  const int64_t pos = pos_offset.value_or(std::numeric_limits<int64_t>::max());
  int64_t next_progress = progress ? first_offset : std::numeric_limits<int64_t>::max();
  for (;;) {
    const int64_t offset = chunk.offset();
    if (offset == pos) result.pos.on_boundary = true;
    if (offset >= next_progress) {
      progress->Advance(offset);
      next_progress = offset + kProgressStep;
    }

    while (chunk.Available().size() < spq::FqueuePrefixSize) {
      if (!chunk.Refill() && chunk.Available().size() < spq::FqueuePrefixSize) {
        const auto present = static_cast<int64_t>(chunk.Available().size());
        result.end = EndInPrefix(offset, present, chunk.error(), file_size);
        result.bytes_read = offset + present;
        return result;
      }
    }
    const std::span<const char, spq::FqueuePrefixSize> prefix =
        chunk.Available().first<spq::FqueuePrefixSize>();
    spq::FqueuePrefix parsed = spq::ParseFqueuePrefix(prefix);
    if (parsed.err) {
      result.end = RefusedPrefix(offset, prefix, parsed);
      result.bytes_read = offset + kPrefixSize;
      return result;
    }
    chunk.Consume(spq::FqueuePrefixSize);

    // The payload is read, into the chunk, and skipped there.
    size_t missing = parsed.size;
    while (missing > chunk.Available().size()) {
      missing -= chunk.Available().size();
      chunk.Consume(chunk.Available().size());
      if (!chunk.Refill() && missing > chunk.Available().size()) {
        const int64_t present =
            parsed.size - static_cast<int64_t>(missing - chunk.Available().size());
        result.end = chunk.error() ? ReadError(offset, chunk.error())
                                   : DataEnd{.kind = EndKind::kCutShort,
                                             .offset = offset,
                                             .part = FramePart::kPayload,
                                             .declared = parsed.size,
                                             .present = present};
        result.bytes_read = offset + kPrefixSize + present;
        return result;
      }
    }
    chunk.Consume(missing);

    const int64_t size = parsed.size;
    if (stats.count == 0 || size < stats.min_payload) stats.min_payload = size;
    if (size > stats.max_payload) stats.max_payload = size;
    ++stats.count;
    stats.payload_bytes += size;
    stats.last_offset = offset;
    if (offset >= pos) {
      ++result.pos.frames_after;
      result.pos.bytes_after += kPrefixSize + size;
    }
  }
}

}  // namespace spq_check

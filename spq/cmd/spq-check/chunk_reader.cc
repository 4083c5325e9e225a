/*
 * Serves a forward scan from one buffer: Refill moves the unread bytes to the front and reads
 * behind them, and Peek looks ahead without consuming. Both rely on the file standing just after
 * the last buffered byte, so PeekAside, which seeks away, has to seek back.
 */
#include "spq/cmd/spq-check/chunk_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/base/read_exact.h"

namespace spq_check {

bool ChunkReader::Refill() {
  if (err_) return false;
  if (!chunk_) {
    chunk_.reset(new (std::nothrow) char[kChunkSize]);
    if (!chunk_) {
      err_ = platform::errOutOfMemory;
      return false;
    }
  }
  const size_t kept = end_ - begin_;
  std::memmove(chunk_.get(), chunk_.get() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  platform::ReadResult got = file_.Read(std::span<char>(chunk_.get() + kept, kChunkSize - kept));
  end_ += got.n;
  err_ = std::move(got.err);
  // Bytes that came with an error still count as progress; the next call returns false.
  return got.n > 0;
}

std::optional<size_t> ChunkReader::Peek(int64_t offset, std::span<char> out) {
  const auto rel = static_cast<size_t>(offset - offset_);
  // Looking past a chunk's length would need unread bytes dropped, so it goes round the buffer.
  if (rel + out.size() > kChunkSize) return PeekAside(offset, out);
  // There is room behind the unread bytes for all that is asked.
  while (Available().size() < rel + out.size() && Refill()) {
  }
  if (err_) return std::nullopt;
  if (rel >= Available().size()) return 0;
  const size_t n = std::min(out.size(), Available().size() - rel);
  std::memcpy(out.data(), Available().data() + rel, n);
  return n;
}

std::optional<size_t> ChunkReader::PeekAside(int64_t offset, std::span<char> out) {
  // The file stands after the chunk's last byte.
  const int64_t back = offset_ + static_cast<int64_t>(Available().size());
  // err_ stays unset here, so a file that cannot seek can still be scanned.
  if (file_.Seek(offset, platform::Whence::kStart).err()) return std::nullopt;
  const platform::ReadResult got = platform::ReadExact(file_, out);
  if (platform::Result<int64_t> sought = file_.Seek(back, platform::Whence::kStart); sought.err()) {
    // The chunk's next read would come from the wrong place: nothing more is read.
    err_ = platform::Error::Wrap("failed to seek back after looking ahead: ", sought.err());
    return std::nullopt;
  }
  const bool ended =
      !got.err || got.err.Is(platform::errEOF) || got.err.Is(platform::errUnexpectedEOF);
  if (!ended) return std::nullopt;
  return got.n;
}

}  // namespace spq_check

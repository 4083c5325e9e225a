// The bytes of a file read in large chunks, for scans that walk many small frames: a frame costs
// a look into the chunk and no call or copy of its own.
#ifndef SPQ_CMD_SPQ_CHECK_CHUNK_READER_H_
#define SPQ_CMD_SPQ_CHECK_CHUNK_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/base/file.h"
#include "spq/io.h"

namespace spq_check {

// The size of a chunk. It is larger than the OS file's buffer, so that every chunk goes from the
// page cache straight into it.
inline constexpr size_t kChunkSize = (size_t{1} << 20) + spq::FqueuePrefixSize;

// The bytes of the file in chunks, and the file offset of each byte. Bytes that have been looked
// at are dropped; only the unread bytes at a chunk's end are carried over into the next.
class ChunkReader {
 public:
  // Reads `file` from where it stands, which is `offset`.
  ChunkReader(platform::File& file, int64_t offset) : file_(file), offset_(offset) {}

  // The unread bytes of the current chunk; `offset()` is that of the first.
  std::span<const char> Available() const { return {chunk_.get() + begin_, end_ - begin_}; }
  int64_t offset() const { return offset_; }

  void Consume(size_t n) {
    begin_ += n;
    offset_ += static_cast<int64_t>(n);
  }

  // Moves the unread bytes to the front and reads more behind them. False when no more came: at
  // the end of the file, or after a read error (error()); the bytes that arrived with an error
  // are still there, but nothing is read after it.
  bool Refill();

  // The read error that ended the reading, if any.
  const platform::Error& error() const { return err_; }

  // Copies the bytes of the file from `offset` (not before offset()) into `out`, as many as
  // there are, without consuming any: from the chunk, read further when they fit in it, or else
  // read aside with a seek there and back. Empty when they cannot be looked at: the file cannot
  // seek, or a read failed.
  std::optional<size_t> Peek(int64_t offset, std::span<char> out);

 private:
  std::optional<size_t> PeekAside(int64_t offset, std::span<char> out);

  platform::File& file_;
  // Allocated on the first refill and never zero-filled: a file costs no page writes for bytes
  // that its reads overwrite at once (most files are far smaller than a chunk).
  std::unique_ptr<char[]> chunk_;
  size_t begin_ = 0;
  size_t end_ = 0;
  int64_t offset_;  // the file offset of chunk_[begin_]
  platform::Error err_;
};

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_CHUNK_READER_H_

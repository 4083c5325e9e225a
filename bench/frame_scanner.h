// The smallest faithful reader of a queue file's frames, for the benchmark's reference programs:
// one open, large buffered reads, no seeks, no checks of the name or the header beyond its length.
// The listing's own library is deliberately not used, so that the references cost only what the
// bytes demand.
#ifndef BENCH_FRAME_SCANNER_H_
#define BENCH_FRAME_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Bytes kept readable after every payload handed out: the padding a vectorised parser may read past
// the end of its input, and room for a line feed. They may be the next frame's bytes, so a caller
// that writes there restores them before the next call to Next.
inline constexpr size_t kPayloadTail = 64;

struct Frame {
  int64_t number = 0;       // 1 for the first frame
  int64_t offset = 0;       // of the frame's first byte in the file
  int64_t length = 0;       // 6 plus the payload's size
  char* payload = nullptr;  // followed by kPayloadTail readable bytes
  size_t size = 0;
};

class FrameScanner {
 public:
  FrameScanner() = default;
  FrameScanner(const FrameScanner&) = delete;
  FrameScanner& operator=(const FrameScanner&) = delete;
  ~FrameScanner();

  // Opens `path` and steps over the header block. Returns an empty text on success, else what
  // went wrong.
  std::string Open(const char* path);

  // Reads the next frame. False at the end of the data, at a cut-short or damaged frame, at a
  // length over the frame limit and on a read error, all of which end a listing.
  bool Next(Frame& frame);

 private:
  // Makes at least `n` bytes available from begin_ on, with kPayloadTail bytes of room after
  // them. False when the file ends first.
  bool Fill(size_t n);

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // next unread byte in buffer_
  size_t end_ = 0;    // end of the bytes read into buffer_
  int64_t offset_ = 0;
  int64_t count_ = 0;
};

// Writes all of `bytes` to `fd` in as few write(2) calls as the system allows.
void WriteAll(int fd, std::string_view bytes);

// Writes the frame's payload and a line feed to `fd` in one write, straight from the read buffer:
// the line feed stands in for the byte after the payload for the time of the write, instead of a
// copy of the payload, and that byte is restored before returning.
void WritePayloadLine(int fd, Frame& frame);

// The frame line that the listing writes before each payload: "#N offset=O length=L\n".
void AppendFrameLine(const Frame& frame, std::string& out);

}  // namespace bench

#endif  // BENCH_FRAME_SCANNER_H_

/*
 * Reads length-prefixed frames in sequence through one buffer and writes them out again. Open must
 * succeed before Next, which hands out payloads pointing into that buffer; they last only until
 * the following Next, because Fill may move or reallocate it. begin_ marks the position in the
 * buffer and offset_ the same position in the file.
 */
#include "frame_scanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace bench {
namespace {

// The read size of the listing's own file layer, so that both make about as many reads.
constexpr size_t kChunk = 256 * 1024;
constexpr size_t kPrefix = 6;
constexpr uint32_t kFrameLimit = 10485760;

uint32_t BigEndian32(const char* p) {
  // Unsigned bytes keep values over 127 from sign-extending; 00 00 01 02 gives 258.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

void AppendNumber(std::string& out, int64_t n) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

}  // namespace

FrameScanner::~FrameScanner() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FrameScanner::Open(const char* path) {
  fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return std::string("open ") + path + ": " + std::strerror(errno);
  if (!Fill(4)) return std::string("no header length in ") + path;
  const uint32_t header = BigEndian32(buffer_.data() + begin_);
  if (!Fill(4 + header)) return std::string("header cut short in ") + path;
  begin_ += 4 + header;
  offset_ = 4 + int64_t{header};
  return {};
}

bool FrameScanner::Next(Frame& frame) {
  if (!Fill(kPrefix)) return false;
  const char* prefix = buffer_.data() + begin_;
  const uint32_t size = BigEndian32(prefix + 1);
  if (prefix[0] != '~' || prefix[5] != '~' || size > kFrameLimit) return false;
  // This can leave prefix dangling, so size is read before it and the payload address taken after.
  // A prefix of ~ 00 00 00 05 ~ gives size 5 and length 11.
  if (!Fill(kPrefix + size)) return false;
  frame.number = ++count_;
  frame.offset = offset_;
  frame.length = int64_t{kPrefix} + size;
  frame.payload = buffer_.data() + begin_ + kPrefix;
  frame.size = size;
  begin_ += kPrefix + size;
  offset_ += frame.length;
  return true;
}

bool FrameScanner::Fill(size_t n) {
  if (end_ - begin_ >= n && begin_ + n + kPayloadTail <= buffer_.size()) return true;
  const size_t capacity = std::max(kChunk, n);
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() < capacity + kPayloadTail) buffer_.resize(capacity + kPayloadTail);
  // Here end_ < n <= capacity, so a read never asks for zero bytes, whose result would pass for
  // the end of the file. Stopping at capacity leaves the tail room free.
  while (end_ < n) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, capacity - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    end_ += static_cast<size_t>(got);
  }
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void WritePayloadLine(int fd, Frame& frame) {
  // With an empty payload this is index 0, still inside the tail that Fill reserved.
  const char after = frame.payload[frame.size];
  frame.payload[frame.size] = '\n';
  WriteAll(fd, std::string_view(frame.payload, frame.size + 1));
  frame.payload[frame.size] = after;
}

void AppendFrameLine(const Frame& frame, std::string& out) {
  out += '#';
  AppendNumber(out, frame.number);
  out += " offset=";
  AppendNumber(out, frame.offset);
  out += " length=";
  AppendNumber(out, frame.length);
  out += '\n';
}

}  // namespace bench

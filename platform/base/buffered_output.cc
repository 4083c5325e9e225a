#include "platform/base/buffered_output.h"

#include <cstring>

namespace platform {

// Room for a full buffer and the record that takes it past the mark, so that a run of small records
// never has to flush early or grow.
BufferedOutput::BufferedOutput(int fd, size_t capacity, const OutputSyscalls& sys)
    : fd_(fd),
      capacity_(capacity),
      sys_(sys),
      data_(new char[capacity + capacity / 4]),
      room_(capacity + capacity / 4) {}

void BufferedOutput::Write(std::string_view bytes) {
  if (error_ || bytes.empty()) return;
  error_ = WriteOut(fd_, bytes, sys_);
}

void BufferedOutput::Append(std::string_view bytes) {
  if (bytes.size() >= capacity_) {
    (void)Flush();
    Write(bytes);
    return;
  }
  char* at = Reserve(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  Commit(at + bytes.size());
  FlushIfFull();
}

char* BufferedOutput::MakeRoom(size_t n) {
  (void)Flush();
  if (room_ < n) {
    data_.reset(new char[n]);
    room_ = n;
  }
  return data_.get();
}

Error BufferedOutput::Flush() {
  Write(std::string_view(data_.get(), size_));
  size_ = 0;
  // A buffer grown for one large record is not kept for the small ones after it.
  if (room_ > capacity_ + capacity_ / 4) {
    data_.reset(new char[capacity_ + capacity_ / 4]);
    room_ = capacity_ + capacity_ / 4;
  }
  return error_;
}

}  // namespace platform

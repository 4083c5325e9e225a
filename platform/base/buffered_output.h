// Output gathered in the process and handed to the system in large writes, for a command whose
// output is a stream of many small records rather than a report written line by line.
#ifndef PLATFORM_BASE_BUFFERED_OUTPUT_H_
#define PLATFORM_BASE_BUFFERED_OUTPUT_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/output.h"

namespace platform {

// Bytes appended here reach `fd` through WriteOut once the buffer holds `capacity` of them, and
// whenever Flush is called; nothing is written on destruction, so the owner decides when output
// ends and sees its error. A write that fails (other than by a closed pipe, which ends the process
// as WriteOut does) is kept: Flush returns it, and nothing more is written after it.
class BufferedOutput {
 public:
  static constexpr size_t kDefaultCapacity = size_t{256} << 10;

  explicit BufferedOutput(int fd, size_t capacity = kDefaultCapacity,
                          const OutputSyscalls& sys = RealOutputSyscalls());
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Appends `bytes`. A piece of `capacity` or more goes out in a write of its own, after what was
  // buffered, instead of being copied.
  void Append(std::string_view bytes);

  // Room for `n` more bytes, written at the pointer returned and kept by Commit(end), where `end`
  // is one past the last byte written (at most n on). What is buffered may be written out first to
  // make the room, and a request larger than the capacity makes the buffer that large until the
  // next flush. Appending in place is what saves a record's copy.
  char* Reserve(size_t n) {
    if (room_ - size_ >= n) return data_.get() + size_;
    return MakeRoom(n);
  }
  void Commit(char* end) { size_ = static_cast<size_t>(end - data_.get()); }

  // Writes out what is buffered when it has reached the capacity.
  void FlushIfFull() {
    if (size_ >= capacity_) (void)Flush();
  }

  // Writes what is buffered. Returns the first failure of any write so far, or the empty error.
  Error Flush();

  // The first failure of any write so far.
  const Error& error() const { return error_; }

 private:
  void Write(std::string_view bytes);
  // Reserve when what is buffered leaves too little room: it is written out first.
  char* MakeRoom(size_t n);

  int fd_;
  size_t capacity_;
  const OutputSyscalls& sys_;
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t room_;  // the size of data_
  Error error_;
};

}  // namespace platform

#endif  // PLATFORM_BASE_BUFFERED_OUTPUT_H_

// The tree's arena: bytes appended at the end of storage kept from one text to the next. Unlike a
// std::string it appends with an inline check for room and nothing more, which matters to the
// rewriting of strings, whose written forms arrive in many short pieces.
#ifndef PLATFORM_JSON_BYTE_BUFFER_H_
#define PLATFORM_JSON_BYTE_BUFFER_H_

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/json/pod_array.h"

namespace platform::json {

class ByteBuffer {
 public:
  const char* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return bytes_.capacity(); }

  // Room for `more` bytes after the end without growing. Throws std::bad_alloc, as every append
  // may, when it cannot be had.
  void reserve_more(size_t more) {
    if (capacity() - size_ < more) bytes_.Reserve(std::max(size_ + more, 2 * capacity()), size_);
  }
  void append(const char* p, size_t n) {
    // An empty buffer has no storage, which memcpy may not be handed even for no bytes.
    if (n == 0) return;
    reserve_more(n);
    std::memcpy(bytes_.data() + size_, p, n);
    size_ += n;
  }
  void append(size_t n, char c) {
    if (n == 0) return;
    reserve_more(n);
    std::memset(bytes_.data() + size_, c, n);
    size_ += n;
  }
  void push_back(char c) {
    reserve_more(1);
    bytes_.data()[size_++] = c;
  }

  // Room for `more` bytes after the end, as where they go; the bytes written there, up to
  // RoomEnd(), are taken in by ExtendTo.
  char* Room(size_t more) {
    reserve_more(more);
    return bytes_.data() + size_;
  }
  char* RoomEnd() { return bytes_.data() + capacity(); }
  // Takes in the bytes written after the end up to `end`.
  void ExtendTo(const char* end) { size_ = static_cast<size_t>(end - bytes_.data()); }

  void clear() { size_ = 0; }
  void Release() {
    bytes_.Release();
    size_ = 0;
  }
  size_t MemoryUsage() const { return bytes_.MemoryUsage(); }
  // Gives back the memory after the bytes held (PodArray::Discard).
  void Discard() { bytes_.Discard(size_); }

 private:
  PodArray<char> bytes_;
  size_t size_ = 0;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_BYTE_BUFFER_H_

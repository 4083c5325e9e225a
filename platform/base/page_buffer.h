// Large buffers mapped straight from the system, in huge pages where it allows them.
//
// A rendering of many megabytes written once and let go costs a page fault for every 4 KiB it
// touches; mapped in 2 MiB pages it costs one for every 2 MiB. The memory goes back to the system
// when the buffer is released, whatever the allocator would keep.
#ifndef PLATFORM_BASE_PAGE_BUFFER_H_
#define PLATFORM_BASE_PAGE_BUFFER_H_

#include <cstddef>

namespace platform {

class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer() { Release(); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Replaces what the buffer holds with at least `size` bytes of zeros. False, with the buffer
  // empty, when the system cannot provide them.
  [[nodiscard]] bool Allocate(size_t size);
  void Release();
  // Gives the pages from byte `from` on back to the system but keeps them mapped: they read as
  // zeros again, and cost a fault when next touched. A buffer kept for reuse then holds no memory
  // that nothing uses. (A huge page partly given back is split into small ones.)
  void Discard(size_t from);

  char* data() const { return data_; }
  // The bytes usable from data(), at least what was asked for.
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_BASE_PAGE_BUFFER_H_

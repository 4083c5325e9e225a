#include "platform/base/page_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

// Buffers of a huge page or more are placed on a huge-page boundary, so that every whole huge page
// of them can be one; the system is asked to back them so, and may decline.
bool PageBuffer::Allocate(size_t size) {
  Release();
  if (size == 0) size = 1;
  const bool huge = size >= kHugePage;
  const size_t length = RoundUp(size, huge ? kHugePage : kPage);
  const size_t mapped = huge ? length + kHugePage : length;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  auto* start = static_cast<char*>(p);
  if (huge) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(start);
    char* aligned = start + (RoundUp(address, kHugePage) - address);
    if (aligned != start) munmap(start, static_cast<size_t>(aligned - start));
    const size_t tail = static_cast<size_t>(start + mapped - (aligned + length));
    if (tail != 0) munmap(aligned + length, tail);
    start = aligned;
    (void)madvise(start, length, MADV_HUGEPAGE);
  }
  data_ = start;
  size_ = length;
  return true;
}

void PageBuffer::Discard(size_t from) {
  if (data_ == nullptr) return;
  const size_t start = RoundUp(from, kPage);
  if (start < size_) (void)madvise(data_ + start, size_ - start, MADV_DONTNEED);
}

void PageBuffer::Release() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform

// Storage for items that are copied as bytes (nodes, member entries, open containers), grown
// without initialising the new room: the reader fills it through raw cursors and keeps it from
// one text to the next.
#ifndef PLATFORM_JSON_POD_ARRAY_H_
#define PLATFORM_JSON_POD_ARRAY_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/base/page_buffer.h"

namespace platform::json {

template <typename T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  T* data() { return items_; }
  const T* data() const { return items_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  size_t capacity() const { return capacity_; }

  // Makes room for at least `capacity` items, keeping the first `used` ones. Throws
  // std::bad_alloc when the room cannot be had, and then holds what it held.
  void Reserve(size_t capacity, size_t used) {
    if (capacity <= capacity_) return;
    const size_t bytes = capacity * sizeof(T);
    // Large storage is mapped from the system, so that letting it go gives its pages back at
    // once instead of leaving them with the allocator, where they would add to the memory held
    // while the next large text needs as much again.
    if (bytes >= kMappedSize) {
      auto pages = std::make_unique<PageBuffer>();
      if (!pages->Allocate(bytes)) throw std::bad_alloc();
      Keep(reinterpret_cast<T*>(pages->data()), capacity, used);
      heap_.reset();
      pages_ = std::move(pages);
    } else {
      std::unique_ptr<T[]> grown = std::make_unique_for_overwrite<T[]>(capacity);
      Keep(grown.get(), capacity, used);
      pages_.reset();
      heap_ = std::move(grown);
    }
  }

  void Release() {
    heap_.reset();
    pages_.reset();
    items_ = nullptr;
    capacity_ = 0;
  }

  size_t MemoryUsage() const { return capacity_ * sizeof(T); }

  // Gives back the memory of mapped storage after the first `used` items, keeping the storage
  // (PageBuffer::Discard); storage from the allocator is small and left as it is.
  void Discard(size_t used) {
    if (pages_) pages_->Discard(used * sizeof(T));
  }

 private:
  static constexpr size_t kMappedSize = size_t{1} << 20;

  void Keep(T* grown, size_t capacity, size_t used) {
    if (used != 0) std::memcpy(grown, items_, used * sizeof(T));
    items_ = grown;
    capacity_ = capacity;
  }

  std::unique_ptr<T[]> heap_;
  std::unique_ptr<PageBuffer> pages_;
  T* items_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_POD_ARRAY_H_

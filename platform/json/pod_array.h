// Storage for items that are copied as bytes (nodes, member entries, open containers), grown
// without initialising the new room: the reader fills it through raw cursors and keeps it from
// one text to the next.
#ifndef PLATFORM_JSON_POD_ARRAY_H_
#define PLATFORM_JSON_POD_ARRAY_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace platform::json {

template <typename T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  T* data() { return items_.get(); }
  const T* data() const { return items_.get(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  size_t capacity() const { return capacity_; }

  // Makes room for at least `capacity` items, keeping the first `used` ones. Throws
  // std::bad_alloc when the room cannot be had, and then holds what it held.
  void Reserve(size_t capacity, size_t used) {
    if (capacity <= capacity_) return;
    std::unique_ptr<T[]> grown = std::make_unique_for_overwrite<T[]>(capacity);
    if (used != 0) std::memcpy(grown.get(), items_.get(), used * sizeof(T));
    items_ = std::move(grown);
    capacity_ = capacity;
  }

  void Release() {
    items_.reset();
    capacity_ = 0;
  }

  size_t MemoryUsage() const { return capacity_ * sizeof(T); }

 private:
  std::unique_ptr<T[]> items_;
  size_t capacity_ = 0;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_POD_ARRAY_H_

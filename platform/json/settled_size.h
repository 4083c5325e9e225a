// The early refusal of a text whose written form would pass a limit: the part of the written size
// that is already certain while the text is still being read.
#ifndef PLATFORM_JSON_SETTLED_SIZE_H_
#define PLATFORM_JSON_SETTLED_SIZE_H_

#include <cstddef>
#include <cstdint>

namespace platform::json {

// A repeated key drops the members read before it, so bytes inside an object are not certain
// until the text ends; bytes of values with no object around them are, and once they pass the
// limit the written text surely would. The reader reports those bytes here as it reads.
class SettledSize {
 public:
  explicit SettledSize(uint64_t limit) : limit_(limit) {}

  void ObjectOpened() { ++open_objects_; }
  void ObjectClosed() { --open_objects_; }

  // Bytes of the written text that were read outside any object, or, for a value inside one,
  // that no repeated key can take away once it closes (nothing, while an object is open).
  void Add(uint64_t bytes) {
    if (open_objects_ == 0) settled_ += bytes;
  }
  // The size of the whole text, once its top-level value is complete.
  void SetWhole(uint64_t bytes) { settled_ = bytes; }

  bool Exceeded() const { return settled_ > limit_; }

 private:
  const uint64_t limit_;
  uint64_t settled_ = 0;
  size_t open_objects_ = 0;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_SETTLED_SIZE_H_

// The fuzz targets' operator new and delete: what every target links in place of the standard
// ones, for two reasons.
//
// Large blocks are kept for reuse. Under AddressSanitizer every block of more than 128 KiB is a
// mapping of its own, made, faulted in page by page and unmapped again for each input; a target
// whose code takes a 1 MiB buffer, or the room for a declared 10 MiB payload, per input spent
// most of its time in the kernel doing that. A kept block is poisoned until it is handed out
// again, and the room past what was asked for stays poisoned, so overruns and uses after free are
// still reported.
//
// Allocations can be made to fail, so that a target reaches the paths that handle
// std::bad_alloc.
#ifndef FUZZ_FUZZ_ALLOCATOR_H_
#define FUZZ_FUZZ_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>

namespace spq_fuzz {

// While one lives, the allocation that comes `after` allocations from now and every one after it
// fails (operator new throws std::bad_alloc, the nothrow forms return null). Not nested.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(uint64_t after);
  ~ScopedAllocationFailure();
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

  // How many allocations have failed since it was made.
  uint64_t failures() const;
};

}  // namespace spq_fuzz

#endif  // FUZZ_FUZZ_ALLOCATOR_H_

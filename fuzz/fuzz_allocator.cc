#include "fuzz_allocator.h"

#include <malloc.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <new>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace spq_fuzz {
namespace {

// Blocks from 64 KiB to 64 MiB are made in powers of two and kept, a few of each size, when they
// are let go; smaller and larger ones come from malloc and go back to it.
constexpr int kSmallestKeptLog = 16;
constexpr int kLargestKeptLog = 26;
constexpr size_t kKeptPerSize = 2;

struct KeptBlocks {
  std::array<void*, kKeptPerSize> blocks{};
  size_t count = 0;
};

constinit std::mutex kept_mutex;
constinit std::array<KeptBlocks, kLargestKeptLog - kSmallestKeptLog + 1> kept{};

// The armed failure of this thread: fuzzing engines allocate on threads of their own, which must
// never see it.
constinit thread_local bool failing = false;
constinit thread_local uint64_t allocations_left = 0;
constinit thread_local uint64_t failed = 0;

bool ShouldFail() {
  if (!failing) return false;
  if (allocations_left > 0) {
    --allocations_left;
    return false;
  }
  ++failed;
  return true;
}

void* Allocate(size_t size) {
  if (ShouldFail()) return nullptr;
  if (size == 0) size = 1;
  const int log = static_cast<int>(std::bit_width(size - 1));
  if (log < kSmallestKeptLog || log > kLargestKeptLog) return std::malloc(size);
  const size_t block_size = size_t{1} << log;
  void* block = nullptr;
  {
    std::lock_guard lock(kept_mutex);
    KeptBlocks& k = kept[log - kSmallestKeptLog];
    if (k.count > 0) block = k.blocks[--k.count];
  }
  if (block == nullptr) {
    block = std::malloc(block_size);
    if (block == nullptr) return nullptr;
    // The room beyond what was asked for must not be touched, as if the block ended there.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + size, block_size - size);
  }
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  return block;
}

void Free(void* block) {
  if (block == nullptr) return;
  const size_t usable = malloc_usable_size(block);
  const int log =
      static_cast<int>(std::bit_width(usable)) - 1;  // the largest power of two that fits
  if (log >= kSmallestKeptLog && log <= kLargestKeptLog) {
    std::lock_guard lock(kept_mutex);
    KeptBlocks& k = kept[log - kSmallestKeptLog];
    if (k.count < kKeptPerSize) {
      ASAN_POISON_MEMORY_REGION(block, size_t{1} << log);
      k.blocks[k.count++] = block;
      return;
    }
  }
  ASAN_UNPOISON_MEMORY_REGION(block, usable);
  std::free(block);
}

void* AllocateOrThrow(size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

ScopedAllocationFailure::ScopedAllocationFailure(uint64_t after) {
  failing = true;
  allocations_left = after;
  failed = 0;
}

ScopedAllocationFailure::~ScopedAllocationFailure() { failing = false; }

uint64_t ScopedAllocationFailure::failures() const { return failed; }

}  // namespace spq_fuzz

void* operator new(size_t size) { return spq_fuzz::AllocateOrThrow(size); }
void* operator new[](size_t size) { return spq_fuzz::AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return spq_fuzz::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return spq_fuzz::Allocate(size);
}
void operator delete(void* block) noexcept { spq_fuzz::Free(block); }
void operator delete[](void* block) noexcept { spq_fuzz::Free(block); }
void operator delete(void* block, size_t) noexcept { spq_fuzz::Free(block); }
void operator delete[](void* block, size_t) noexcept { spq_fuzz::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { spq_fuzz::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { spq_fuzz::Free(block); }

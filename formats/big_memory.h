// Large blocks of scratch memory for edgeprep: anonymous mappings asked for
// huge pages, so that filling hundreds of MB takes a few hundred page
// faults instead of a hundred thousand, and giving them back is as cheap.
#pragma once
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

// Blocks of at least this size are mapped; smaller ones come from the heap.
inline constexpr std::size_t kBigBlock = std::size_t(16) << 20;

// `bytes` of fresh memory (zero-filled), or null when the system refuses.
// With `reserve`, only the pages touched are committed.
inline void* big_map(std::size_t bytes, bool reserve = false) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | (reserve ? MAP_NORESERVE : 0), -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}
inline void big_unmap(void* p, std::size_t bytes) { munmap(p, bytes); }

// A region of reserved memory handed out front to back, from any thread.
class BigArena {
 public:
  explicit BigArena(std::size_t cap) : cap_(cap) { base_ = (char*)big_map(cap, true); }
  BigArena(const BigArena&) = delete;
  BigArena& operator=(const BigArena&) = delete;
  ~BigArena() {
    if (base_) big_unmap(base_, cap_);
  }
  bool ok() const { return base_ != nullptr; }
  std::size_t capacity() const { return cap_; }
  // `bytes` aligned to 64, or null when the region is used up.
  char* take(std::size_t bytes) {
    bytes = (bytes + 63) & ~std::size_t(63);
    const std::size_t at = used_.fetch_add(bytes, std::memory_order_relaxed);
    if (at + bytes > cap_ || at + bytes < at) return nullptr;
    return base_ + at;
  }
  // Everything handed out is free again (its pages stay committed).
  void reset() { used_.store(0, std::memory_order_relaxed); }
  // Gives back the address space beyond what was handed out and `keep`
  // bytes (a limit on address space then counts what is used).
  void trim(std::size_t keep) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    std::size_t want = std::max(keep, used_.load(std::memory_order_relaxed));
    want = (want + kHuge - 1) & ~(kHuge - 1);
    if (base_ && want < cap_) {
      big_unmap(base_ + want, cap_ - want);
      cap_ = want;
    }
  }

 private:
  char* base_ = nullptr;
  std::size_t cap_;
  std::atomic<std::size_t> used_{0};
};

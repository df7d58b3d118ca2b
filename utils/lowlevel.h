// Low-level memory helpers shared by the containers and the fast programs:
// blocks backed by huge pages, and prefetch hints.
//
// Large tables that are touched at random (hash sets, search states, draw
// indexes) miss the TLB on nearly every access with 4 KiB pages; with 2 MiB
// pages the translations of a few hundred megabytes fit in the TLB. The
// kernel gives huge pages to a mapping that is advised for them and aligned
// to their size.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// `bytes` rounded up to a whole number of huge pages.
inline std::size_t huge_page_round(std::size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// Asks the kernel to back the whole huge pages inside [p, p + bytes) with
// huge pages; a block of memory from anywhere (malloc, realloc) may be
// given. Blocks under two huge pages are left alone: they would gain at
// most one page.
inline void huge_pages_advise(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes < 2 * kHugePage) return;
  std::uintptr_t a = ((std::uintptr_t)p + kHugePage - 1) & ~(std::uintptr_t)(kHugePage - 1);
  std::uintptr_t e = ((std::uintptr_t)p + bytes) & ~(std::uintptr_t)(kHugePage - 1);
  if (e > a) madvise((void*)a, e - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// `bytes` of zeroed memory straight from the kernel, starting at a huge-page
// boundary when the block is at least one huge page long, and advised for
// huge pages. nullptr when the mapping fails. Release with huge_pages_unmap
// and the same size.
inline void* huge_pages_map(std::size_t bytes) {
  bytes = (bytes + 4095) & ~std::size_t(4095);  // whole small pages, so that both ends can be trimmed
  if (bytes == 0) bytes = 4096;
  if (bytes < kHugePage) {
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : m;
  }
  // Map a huge page more than asked for and trim both ends to the boundary.
  std::size_t span = bytes + kHugePage;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  std::uintptr_t lo = (std::uintptr_t)m;
  std::uintptr_t a = (lo + kHugePage - 1) & ~(std::uintptr_t)(kHugePage - 1);
  if (a > lo) munmap(m, a - lo);
  std::uintptr_t tail = lo + span - (a + bytes);
  if (tail > 0) munmap((void*)(a + bytes), tail);
#ifdef MADV_HUGEPAGE
  madvise((void*)a, bytes, MADV_HUGEPAGE);
#endif
  return (void*)a;
}

// `bytes` of zeroed memory straight from the kernel in small pages, for a
// block that is written through in order (an edge stream); with take_now,
// all of its pages are taken at once. On a virtual machine that hands
// freed memory back to its host, a huge page that no process has just
// freed costs several times more at its first write than the same bytes
// in small pages, and an array read in order gains little from huge pages;
// taking the pages in one call spares a page fault for each (about 7% of
// hopstats on 10M edges), but takes them all even if few are written, so
// streams ask for it from their second block on. nullptr when the mapping
// fails; release with huge_pages_unmap.
inline void* small_pages_map(std::size_t bytes, bool take_now) {
  void* m = mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | (take_now ? MAP_POPULATE : 0), -1, 0);
  return m == MAP_FAILED ? nullptr : m;
}

// Takes the pages of [p, p + bytes) now, in one call, instead of one fault
// per page at their first writes: for a block that is filled in order a
// step ahead of its writer (best effort; nothing happens on kernels
// without MADV_POPULATE_WRITE).
inline void take_pages_now(void* p, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  madvise(p, bytes, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

// Releases a block of huge_pages_map or small_pages_map.
inline void huge_pages_unmap(void* p, std::size_t bytes) {
  if (p) munmap(p, bytes ? bytes : 1);  // munmap rounds the length up to whole pages
}

// Prefetch hints: the cache line of p for reading, or for writing.
#if defined(__GNUC__)
#define PLEXUS_PREFETCH(p) __builtin_prefetch(p)
#define PLEXUS_PREFETCH_W(p) __builtin_prefetch(p, 1)
#else
#define PLEXUS_PREFETCH(p) ((void)0)
#define PLEXUS_PREFETCH_W(p) ((void)0)
#endif

// Arrays in pages mapped for them alone, outside the heap.
#pragma once
#include <cstdint>
#include <sys/mman.h>

#include "fail.h"
#include "lowlevel.h"

// Whether an array of Pages is advised for huge pages. Huge pages spare
// most page faults and translation misses of an array touched at random
// (search arrays). Arrays written and read in order (edge blocks) keep
// small pages, which cost less at their first write on a machine that
// hands freed memory back to its host (lowlevel.h), and so does an array
// written at many places at once that must take memory only as far as it
// is written (the notes of the placement by ranges), since a first write
// brings in a whole huge page.
// PageSize::stream is small pages taken all at once (small_pages_map), for
// a block written through in order that will be filled.
enum class PageSize { small, huge, stream };

// An array of n values in pages mapped for it alone, outside the heap
// (with PageSize::huge from a huge-page boundary and advised for huge pages
// when it is at least one huge page long): a page takes memory when it is
// first written, release gives back the
// whole pages of a span, and all of it goes back to the system when the
// array goes. (Freed blocks of the heap stay with the process, so memory
// that takes the place of freed edges must not come from there, nor the
// edges themselves.)
template <class T>
class Pages {
 public:
  // `what` names the memory in the out-of-memory message.
  Pages(std::uint64_t n, const char* what, PageSize size = PageSize::small)
      : bytes_(n ? n * sizeof(T) : 1) {
    void* p;
    if (size == PageSize::huge)
      p = huge_pages_map(bytes_);
    else
      p = small_pages_map(bytes_, size == PageSize::stream);
    if (!p) fatal_nomem(what, (unsigned long long)bytes_);
    data_ = static_cast<T*>(p);
  }
  ~Pages() { huge_pages_unmap(data_, bytes_); }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  T* data() { return data_; }
  T& operator[](std::size_t k) { return data_[k]; }
  // Gives back the pages that lie wholly within values [from, to).
  void release(std::uint64_t from, std::uint64_t to) {
    const std::uintptr_t page = 4096;
    std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(data_ + from);
    std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(data_ + to);
    lo = (lo + page - 1) & ~(page - 1);
    hi &= ~(page - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
  }

 private:
  std::size_t bytes_;
  T* data_;
};

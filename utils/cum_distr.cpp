#include "cum_distr.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "fail.h"
#include "rng.h"

void* (*cum_distr_realloc_fn)(void* block, std::size_t bytes) = std::realloc;
int (*cum_distr_rand_fn)() = plexus_rand;

// The search index.
//
// The draw looks for the first entry whose cumulative weight is at least
// x = total * r / RAND_MAX. A plain binary search over millions of entries
// costs a cache miss per level. The index cuts the range of x into buckets
// of width w (about the average weight): first[c] is the first entry whose
// cumulative weight is at least t_c = c * w (computed in double precision).
// For any x with t_c <= x, the entry sought is at or after first[c], and,
// unless its cumulative weight is below x, at or before first[c + 1]; the
// draw picks such a c from x with a safety margin and searches that short
// range, falling back to the rest of the array in the rare case that the
// entry lies beyond it. The comparisons are those of the plain search, on
// the same extended-precision values, so the entry found is the same.
//
// This needs cumulative weights that never decrease (weights of 0 or more):
// a record that ever receives a negative or NaN weight is searched by the
// plain binary search alone. Entries only ever go at the end and bring
// higher totals, so additions extend the index with new buckets; when the
// buckets and the entries drift more than a factor of four apart the index
// is rebuilt at the next draw, which keeps its cost amortised constant per
// entry.
struct cum_distr_index {
  std::vector<std::uint32_t> first;
  double w = 0;      // bucket width
  double inv_w = 0;  // 1/w, lowered by a relative margin of 2^-40
  bool valid = false;
};

namespace {

constexpr std::uint32_t kStep = 10;
// Below this many entries the binary search stays in cache and is as fast.
constexpr std::uint32_t kMinIndexed = 256;

// Lets the kernel back a large block with huge pages: draws touch it at
// random, and with 4 KiB pages nearly every one would also miss the TLB.
void advise_huge(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  if (bytes < 2 * kHuge) return;
  std::uintptr_t a = ((std::uintptr_t)p + kHuge - 1) & ~(std::uintptr_t)(kHuge - 1);
  std::uintptr_t e = ((std::uintptr_t)p + bytes) & ~(std::uintptr_t)(kHuge - 1);
  if (e > a) madvise((void*)a, e - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// The search of the draw over entries[lo .. hi]: the first entry whose
// cumulative weight is not below x; hi when x exceeds them all.
inline std::uint32_t search_range(const cum_distr_entry* e, std::uint32_t lo, std::uint32_t hi,
                                  long double x) {
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (x > e[mid].cumulative) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Totals for which the bucket arithmetic in double precision is safe.
bool indexable_total(long double total) { return total > 1e-250L && total < 1e250L; }

void build_index(cum_distr* d) {
  cum_distr_index* ix = d->index;
  ix->valid = false;
  ix->first.clear();
  if (!d->monotone || !indexable_total(d->total)) return;
  double w = (double)d->total / (double)d->count;
  if (!(w > 0) || !std::isfinite(w)) return;
  ix->w = w;
  ix->inv_w = (1.0 / w) * (1.0 - 0x1p-40);
  try {
    // One bucket per entry on average (t_c <= total for c up to count).
    std::size_t want = (std::size_t)d->count + 2;
    if (ix->first.capacity() < want) {
      std::vector<std::uint32_t>().swap(ix->first);
      ix->first.reserve(want + want / 8);
      advise_huge(ix->first.data(), ix->first.capacity() * sizeof(std::uint32_t));
    }
    const cum_distr_entry* e = d->entries;
    std::uint32_t last = d->count - 1;
    std::uint32_t i = 0;
    for (std::uint64_t c = 0;; ++c) {
      long double t = (long double)((double)c * w);
      if (t > d->total) break;
      while (i < last && t > e[i].cumulative) ++i;
      ix->first.push_back(i);
    }
  } catch (const std::bad_alloc&) {
    std::vector<std::uint32_t>().swap(ix->first);
    return;
  }
  ix->valid = true;
}

// After the entry count - 1 was appended: new buckets up to the new total,
// all of which start at that entry, since their thresholds lie above every
// earlier cumulative weight.
void extend_index(cum_distr* d) {
  cum_distr_index* ix = d->index;
  if (!ix->valid) return;
  if (!d->monotone || !indexable_total(d->total)) {
    ix->valid = false;
    return;
  }
  std::size_t buckets = ix->first.size();
  long double need = d->total / (long double)ix->w;  // about the buckets the total calls for
  if (need > 4.0L * d->count + 64 || d->count > 4 * buckets + 64) {
    ix->valid = false;  // rebuilt at the next draw
    return;
  }
  std::uint32_t last = d->count - 1;
  try {
    for (std::uint64_t c = buckets;; ++c) {
      long double t = (long double)((double)c * ix->w);
      if (t > d->total) break;
      ix->first.push_back(last);
    }
  } catch (const std::bad_alloc&) {
    std::vector<std::uint32_t>().swap(ix->first);
    ix->valid = false;
  }
}

[[noreturn]] void fatal_empty() {
  std::fputs("Error!!! Cannot sample from an empty cumulative distribution -- Exiting!!!\n",
             stderr);
  std::exit(STATUS_EMPTY_DISTR);
}

}  // namespace

cum_distr* cum_distr_init(std::uint32_t capacity) {
  cum_distr* d = new cum_distr{};
  d->capacity = capacity;
  d->count = 0;
  d->total = 0.0L;
  d->monotone = true;
  d->entries = nullptr;
  d->allocated = 0;
  if (capacity > 0) {
    std::size_t bytes = (std::size_t)capacity * sizeof(cum_distr_entry);
    d->entries = (cum_distr_entry*)cum_distr_realloc_fn(nullptr, bytes);
    if (!d->entries) fatal_nomem("the cumulative distribution", bytes);
    d->allocated = capacity;
    advise_huge(d->entries, bytes);
  }
  d->index = new cum_distr_index;
  return d;
}

int cum_distr_add(cum_distr* d, int value, const long double& weight) {
  if (d->count == d->capacity) {
    // Grow: capacity + 10 as counted; the array itself grows by half its
    // size at a time (or just enough when that much cannot be had), so
    // that a long run of additions is not a reallocation every ten.
    bool ok = d->capacity <= UINT32_MAX - kStep;
    std::uint32_t cap = ok ? d->capacity + kStep : d->capacity;
    if (ok && cap > d->allocated) {
      std::size_t roomy = d->allocated + d->allocated / 2;
      if (roomy > UINT32_MAX) roomy = UINT32_MAX;
      if (roomy < cap) roomy = cap;
      void* p = cum_distr_realloc_fn(d->entries, roomy * sizeof(cum_distr_entry));
      if (!p && roomy > cap) {
        roomy = cap;
        p = cum_distr_realloc_fn(d->entries, roomy * sizeof(cum_distr_entry));
      }
      if (p) {
        d->entries = (cum_distr_entry*)p;
        d->allocated = roomy;
        advise_huge(p, roomy * sizeof(cum_distr_entry));
      } else {
        ok = false;
      }
    }
    if (!ok) {
      std::fputs("#### Error!!! Unable to add more values to the cumulative distribution!!!\n",
                 stderr);
      return -1;
    }
    d->capacity = cap;
  }
  long double prev = d->total;
  d->total = d->total + weight;
  if (!(d->total >= prev) && d->count > 0) d->monotone = false;
  if (std::isnan(d->total)) d->monotone = false;
  d->entries[d->count].value = value;
  d->entries[d->count].cumulative = d->total;
  ++d->count;
  extend_index(d);
  return 0;
}

int cum_distr_sample(cum_distr* d) {
  if (d->count == 0) fatal_empty();
  int r = cum_distr_rand_fn();
  long double x = d->total * r / PLEXUS_RAND_MAX;
  if (d->count == 1) return d->entries[0].value;
  const cum_distr_entry* e = d->entries;
  std::uint32_t last = d->count - 1;
  cum_distr_index* ix = d->index;
  if (!ix->valid && d->monotone && d->count >= kMinIndexed) build_index(d);
  if (!ix->valid) return e[search_range(e, 0, last, x)].value;

  // x >= 0 here (total > 0, r >= 0). c is chosen so that t_c <= x.
  std::size_t buckets = ix->first.size();
  std::size_t c = (std::size_t)((double)x * ix->inv_w);
  if (c >= buckets) c = buckets - 1;
  std::uint32_t lo = ix->first[c];
  std::uint32_t hi = c + 1 < buckets ? ix->first[c + 1] : last;
  if (hi < last && x > e[hi].cumulative) {
    lo = hi + 1;
    hi = last;
  }
  return e[search_range(e, lo, hi, x)].value;
}

int cum_distr_dump(const cum_distr* d) {
  // The lines go out in blocks; the result is that of the last line, as
  // fprintf would have returned it: its length, or -1 if it was lost.
  int result = 0;
  char buf[1 << 14];
  std::size_t n = 0;
  for (std::uint32_t i = 0; i < d->count; ++i) {
    if (sizeof buf - n < 128) {
      std::fwrite(buf, 1, n, stderr);
      n = 0;
    }
    int len = std::snprintf(buf + n, sizeof buf - n, "(%d, %g)\n", d->entries[i].value,
                            (double)d->entries[i].cumulative);
    n += (std::size_t)len;
    result = len;
  }
  if (n > 0 && std::fwrite(buf, 1, n, stderr) != n) result = -1;
  return result;
}

void cum_distr_destroy(cum_distr* d) {
  if (!d) return;
  std::free(d->entries);
  delete d->index;
  delete d;
}

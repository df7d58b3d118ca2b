#include "cum_distr.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "fail.h"
#include "lowlevel.h"
#include "rng.h"

void* (*cum_distr_realloc_fn)(void* block, std::size_t bytes) = std::realloc;
int (*cum_distr_rand_fn)() = plexus_rand;

// The search index.
//
// A draw looks for the first entry whose cumulative weight is at least
// x = total * r / RAND_MAX. A plain binary search over millions of entries
// costs a cache miss per level. The index cuts the range of x into buckets
// of width w (twice the average weight): first[c] is the first entry whose
// cumulative weight is at least t_c = c * w (the product in double
// precision, compared exactly). For any x >= t_c the entry sought is at or
// after first[c] and, unless its cumulative weight is below x, at or before
// first[c + 1]. The draw takes c straight from r (r * scale, with margins
// that keep t_c <= x), searches that short range, and falls back to the
// rest of the array in the rare case that the entry lies beyond it. The
// comparisons are those of the plain search, exact on the extended-precision
// values, so the entry found is the same.
//
// The index needs weights of 0 or more (cumulative weights that never
// decrease, none of them negative); a record that ever receives a negative
// or NaN weight is searched by the plain binary search alone. Entries only
// ever go at the end and bring higher totals, so additions extend the index
// with new buckets; when buckets and entries drift more than a factor of
// four apart, the index is rebuilt at the next draw, which keeps its cost
// amortised constant per entry.
struct cum_distr_index {
  std::vector<std::uint32_t> first;
  double w = 0;      // bucket width
  double scale = 0;  // r * scale <= x / w, with a relative margin of about 2^-40
  bool valid = false;
};

namespace {

constexpr std::uint32_t kStep = 10;
// Below this many entries the binary search stays in cache and is as fast.
constexpr std::uint32_t kMinIndexed = 256;
// Entries per bucket on average: two keeps the table small (four bytes per
// two entries) and a bucket's entries within a cache line or two.
constexpr double kPerBucket = 2;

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

// Extended-precision values of 0 or more compare as their bits: the
// exponent, then the 64-bit significand (whose leading bit is explicit).
// Comparing these keys is exact and keeps the x87 unit out of the search.
using Key = unsigned __int128;
static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended precision");

inline Key key_of(const long double& v) {
  std::uint64_t significand;
  std::uint16_t exponent;
  std::memcpy(&significand, &v, 8);
  std::memcpy(&exponent, (const char*)&v + 8, 2);
  return ((Key)exponent << 64) | significand;
}

// The key of a double of 0 or more, as converted to long double.
inline Key key_of_double(double t) {
  std::uint64_t bits;
  std::memcpy(&bits, &t, 8);
  std::uint64_t e = bits >> 52, m = bits & ((std::uint64_t(1) << 52) - 1);
  if (e == 0) return key_of((long double)t);  // zero (or subnormal: not met here)
  return ((Key)(e + 16383 - 1023) << 64) | (std::uint64_t(1) << 63) | (m << 11);
}

// Totals for which the bucket arithmetic in double precision is safe.
bool indexable_total(long double total) { return total > 1e-250L && total < 1e250L; }

void build_index(cum_distr* d) {
  cum_distr_index* ix = d->index;
  ix->valid = false;
  ix->first.clear();
  if (!d->nonnegative || !indexable_total(d->total)) return;
  double w = (double)d->total / (double)d->count * kPerBucket;
  if (!(w > 1e-280) || !std::isfinite(w)) return;
  ix->w = w;
  double inv_w = (1.0 / w) * (1.0 - 0x1p-40);
  ix->scale = (double)d->total * inv_w / PLEXUS_RAND_MAX * (1.0 - 0x1p-40);
  try {
    // t_c <= total for c up to count / kPerBucket.
    std::size_t want = (std::size_t)(d->count / kPerBucket) + 2;
    if (ix->first.capacity() < want) {
      std::vector<std::uint32_t>().swap(ix->first);
      ix->first.reserve(want + want / 8);
      huge_pages_advise(ix->first.data(), ix->first.capacity() * sizeof(std::uint32_t));
    }
    const cum_distr_entry* e = d->entries;
    const Key total = key_of(d->total);
    std::uint32_t last = d->count - 1;
    std::uint32_t i = 0;
    Key ki = key_of(e[0].cumulative);
    for (std::uint64_t c = 0;; ++c) {
      Key t = key_of_double((double)c * w);
      if (t > total) break;
      while (i < last && t > ki) ki = key_of(e[++i].cumulative);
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
  if (!d->nonnegative || !indexable_total(d->total)) {
    ix->valid = false;
    return;
  }
  std::size_t buckets = ix->first.size();
  long double need = d->total / (long double)ix->w;  // about the buckets the total calls for
  long double nominal = d->count / kPerBucket;
  if (need > 4 * nominal + 64 || nominal > 4.0L * buckets + 64) {
    ix->valid = false;  // rebuilt at the next draw
    return;
  }
  double inv_w = (1.0 / ix->w) * (1.0 - 0x1p-40);
  ix->scale = (double)d->total * inv_w / PLEXUS_RAND_MAX * (1.0 - 0x1p-40);
  const Key total = key_of(d->total);
  std::uint32_t last = d->count - 1;
  try {
    for (std::uint64_t c = buckets;; ++c) {
      if (key_of_double((double)c * ix->w) > total) break;
      ix->first.push_back(last);
    }
  } catch (const std::bad_alloc&) {
    std::vector<std::uint32_t>().swap(ix->first);
    ix->valid = false;
  }
}

// The bucket of a draw r: r * scale, truncated, within the table.
inline std::size_t bucket_of(const cum_distr_index* ix, int r, std::size_t buckets) {
  std::size_t c = (std::size_t)(std::int64_t)((double)r * ix->scale);
  return c < buckets ? c : buckets - 1;
}

[[noreturn]] void fatal_empty() {
  erase_status_line();
  std::fputs("Error!!! Cannot sample from an empty cumulative distribution -- Exiting!!!\n",
             stderr);
  fatal_exit(STATUS_EMPTY_DISTR);
}

}  // namespace

cum_distr* cum_distr_init(std::uint32_t capacity) {
  cum_distr* d = new cum_distr{};
  d->capacity = capacity;
  d->count = 0;
  d->total = 0.0L;
  d->nonnegative = true;
  d->entries = nullptr;
  d->allocated = 0;
  if (capacity > 0) {
    std::size_t bytes = (std::size_t)capacity * sizeof(cum_distr_entry);
    d->entries = (cum_distr_entry*)cum_distr_realloc_fn(nullptr, bytes);
    if (!d->entries) fatal_nomem("the cumulative distribution", bytes);
    d->allocated = capacity;
    huge_pages_advise(d->entries, bytes);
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
        huge_pages_advise(p, roomy * sizeof(cum_distr_entry));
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
  if (!(weight >= 0)) d->nonnegative = false;  // negative or NaN
  d->total = d->total + weight;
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
  if (!ix->valid && d->nonnegative && d->count >= kMinIndexed) build_index(d);
  if (!ix->valid) return e[search_range(e, 0, last, x)].value;

  const std::uint32_t* first = ix->first.data();
  std::size_t buckets = ix->first.size();
  if (cum_distr_rand_fn == plexus_rand) {
    // Draws come in runs: start fetching the bucket of the draw five ahead
    // and the entries of the draw two ahead, whose bucket was fetched three
    // draws ago. Nothing here changes a result.
    int ahead[6];
    plexus_rand_peek(ahead, 6);
    PLEXUS_PREFETCH(&first[bucket_of(ix, ahead[5], buckets)]);
    std::size_t c = bucket_of(ix, ahead[2], buckets);
    PLEXUS_PREFETCH(&e[first[c]]);
    if (c + 1 < buckets) PLEXUS_PREFETCH(&e[first[c + 1]]);
  }
  std::size_t c = bucket_of(ix, r, buckets);
  std::uint32_t lo = first[c];
  std::uint32_t hi = c + 1 < buckets ? first[c + 1] : last;
  const Key kx = key_of(x);  // x >= 0: total > 0 and r >= 0
  if (__builtin_expect(hi < last && kx > key_of(e[hi].cumulative), 0)) {
    return e[search_range(e, hi + 1, last, x)].value;
  }
  // lo .. hi holds one or two entries as a rule: halve it without branching
  // on the loaded values, so that the processor can go on to the next draw.
  std::uint32_t len = hi - lo;
  while (len > 1) {
    std::uint32_t half = len / 2;
    lo += (std::uint32_t)(kx > key_of(e[lo + half - 1].cumulative)) * half;
    len -= half;
  }
  lo += (std::uint32_t)(len != 0 && kx > key_of(e[lo].cumulative));
  return e[lo].value;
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

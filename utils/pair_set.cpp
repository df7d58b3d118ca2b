#include "pair_set.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "fail.h"
#include "lowlevel.h"
#include "pair_code.h"

// Layout.
//
// The whole codes are split by value into shards: shard 0 holds the codes
// below 8, and each octave [2^e, 2^(e+1)) above is cut into 8 shards by
// the three bits below its leading bit. Shards therefore come in ascending
// order of their codes, and the walk sorts one shard at a time. Each shard
// is an open-addressing table of its own with linear probing; a slot holds
// the code plus one (0 marks an empty slot, and codes stay below 2^63, so
// nothing overflows). The slot of a code is given by the top bits of a
// mix of it. A shard doubles when it is more than 3/4 full, so a table is
// from 3/8 to 3/4 full; and since the shards grow one at a time, the
// memory of a growth is that of one shard, not of the whole set. (Codes
// drawn evenly below some bound put half of them in the top octave, so a
// shard holds up to 1/16 of a set; finer shards would stay below a huge
// page and miss the TLB.)
//
// Tables of a huge page or more are mapped with huge pages (lookups land
// at random); smaller ones come from calloc.

namespace {

constexpr int kSubBits = 3;
constexpr std::uint64_t kSmall = std::uint64_t(1) << kSubBits;  // codes below: shard 0
constexpr std::size_t kShards = 1 + (63 - kSubBits) * kSmall;
constexpr int kFirstLogCap = 3;

struct Shard {
  std::uint64_t* slots = nullptr;
  std::uint32_t count = 0;
  std::uint8_t log_cap = 0;  // 2^log_cap slots; 0 while there are none
};

inline std::size_t shard_of(std::uint64_t c) {
  if (c < kSmall) return 0;
  const int e = 63 - __builtin_clzll(c);  // kSubBits .. 62
  return 1 + (std::size_t)(e - kSubBits) * kSmall + (std::size_t)((c >> (e - kSubBits)) & (kSmall - 1));
}

inline std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline std::size_t table_bytes(int log_cap) { return (sizeof(std::uint64_t)) << log_cap; }

std::uint64_t* table_alloc(int log_cap) {
  const std::size_t bytes = table_bytes(log_cap);
  void* p = bytes >= kHugePage ? huge_pages_map(bytes) : std::calloc(1, bytes);
  if (!p) fatal_nomem("the set of pairs", bytes);
  return (std::uint64_t*)p;
}

void table_free(std::uint64_t* slots, int log_cap) {
  if (!slots) return;
  const std::size_t bytes = table_bytes(log_cap);
  if (bytes >= kHugePage)
    huge_pages_unmap(slots, bytes);
  else
    std::free(slots);
}

// The slot holding c + 1, or the empty slot where it would go.
inline std::size_t probe(const Shard& sh, std::uint64_t c) {
  const std::size_t mask = ((std::size_t)1 << sh.log_cap) - 1;
  std::size_t i = (std::size_t)(mix(c) >> (64 - sh.log_cap));
  const std::uint64_t want = c + 1;
  for (;;) {
    const std::uint64_t s = sh.slots[i];
    if (s == want || s == 0) return i;
    i = (i + 1) & mask;
  }
}

void grow(Shard& sh) {
  const int log_new = sh.log_cap ? sh.log_cap + 1 : kFirstLogCap;
  Shard bigger;
  bigger.slots = table_alloc(log_new);
  bigger.log_cap = (std::uint8_t)log_new;
  bigger.count = sh.count;
  if (sh.log_cap)
    for (std::size_t i = 0, n = (std::size_t)1 << sh.log_cap; i < n; ++i)
      if (const std::uint64_t s = sh.slots[i]) bigger.slots[probe(bigger, s - 1)] = s;
  table_free(sh.slots, sh.log_cap);
  sh = bigger;
}

// LSD radix sort of the n keys at a in 11-bit digits, skipping the digits
// in which all keys agree; tmp has room for n keys. Returns a or tmp,
// whichever holds the sorted keys.
std::uint64_t* radix_sort(std::uint64_t* a, std::uint64_t* tmp, std::size_t n) {
  if (n < 256) {
    std::sort(a, a + n);
    return a;
  }
  std::uint64_t differ = 0;
  for (std::size_t k = 1; k < n; ++k) differ |= a[k] ^ a[0];
  constexpr int kDigit = 11;
  constexpr std::uint64_t kMask = (1u << kDigit) - 1;
  std::size_t count[1 << kDigit];
  for (int shift = 0; shift < 64; shift += kDigit) {
    if (((differ >> shift) & kMask) == 0) continue;
    std::memset(count, 0, sizeof count);
    for (std::size_t k = 0; k < n; ++k) ++count[(a[k] >> shift) & kMask];
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    for (std::size_t k = 0; k < n; ++k) tmp[count[(a[k] >> shift) & kMask]++] = a[k];
    std::swap(a, tmp);
  }
  return a;
}

}  // namespace

struct pair_set {
  Shard* shards = nullptr;  // kShards, allocated at the first whole code
  std::uint64_t whole = 0;  // whole codes
  std::uint32_t largest_shard = 0;
  // Every other value, ordered by <; 0 and -0 are equivalent in it.
  std::set<long double> other;
  long double lo = 0, hi = 0;  // smallest and largest code
};

namespace {

Shard& shard_for(pair_set* s, std::uint64_t c) {
  if (!s->shards) {
    s->shards = (Shard*)std::calloc(kShards, sizeof(Shard));
    if (!s->shards) fatal_nomem("the set of pairs", kShards * sizeof(Shard));
  }
  return s->shards[shard_of(c)];
}

bool whole_present(const pair_set* s, std::uint64_t c) {
  if (!s->shards) return false;
  const Shard& sh = s->shards[shard_of(c)];
  return sh.count && sh.slots[probe(sh, c)] != 0;
}

// The walk: the sorted whole codes of each shard in turn, merged with the
// other values. emit_whole(c) and emit_other(v) are called in ascending
// order.
template <class Whole, class Other>
void walk(const pair_set* s, Whole&& emit_whole, Other&& emit_other) {
  auto other = s->other.begin();
  if (s->shards) {
    std::vector<std::uint64_t> keys, tmp;
    resize_or_die(keys, s->largest_shard, "the walk of the set of pairs");
    resize_or_die(tmp, s->largest_shard, "the walk of the set of pairs");
    for (std::size_t k = 0; k < kShards; ++k) {
      const Shard& sh = s->shards[k];
      if (!sh.count) continue;
      std::size_t n = 0;
      for (std::size_t i = 0, cap = (std::size_t)1 << sh.log_cap; i < cap; ++i)
        if (sh.slots[i]) keys[n++] = sh.slots[i] - 1;
      const std::uint64_t* sorted = radix_sort(keys.data(), tmp.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t c = sorted[i];
        while (other != s->other.end() && *other < (long double)c) emit_other(*other++);
        emit_whole(c);
      }
    }
  }
  for (; other != s->other.end(); ++other) emit_other(*other);
}

}  // namespace

pair_set* pair_set_create() {
  try {
    return new pair_set;
  } catch (const std::bad_alloc&) {
    fatal_nomem("the set of pairs", sizeof(pair_set));
  }
}

void pair_set_destroy(pair_set* s) {
  if (!s) return;
  if (s->shards) {
    for (std::size_t k = 0; k < kShards; ++k) table_free(s->shards[k].slots, s->shards[k].log_cap);
    std::free(s->shards);
  }
  delete s;
}

std::uint64_t pair_set_size(const pair_set* s) { return s->whole + s->other.size(); }

bool pair_set_find(const pair_set* s, const long double& code, long double* stored) {
  std::uint64_t c;
  if (pair_code_whole(code, &c)) {
    if (whole_present(s, c)) {
      if (stored) *stored = (long double)(std::int64_t)c;
      return true;
    }
    if (c != 0) return false;  // only 0 can equal another value (-0)
  } else if (code == 0 && whole_present(s, 0)) {  // -0 finds 0
    if (stored) *stored = 0.0L;
    return true;
  }
  auto it = s->other.find(code);
  if (it == s->other.end()) return false;
  if (stored) *stored = *it;
  return true;
}

bool pair_set_insert(pair_set* s, const long double& code) {
  if (pair_set_find(s, code, nullptr)) return false;
  std::uint64_t c;
  if (pair_code_whole(code, &c)) {
    Shard& sh = shard_for(s, c);
    if ((std::uint64_t)(sh.count + 1) * 4 > (std::uint64_t(3) << sh.log_cap)) grow(sh);
    sh.slots[probe(sh, c)] = c + 1;
    ++sh.count;
    s->largest_shard = std::max(s->largest_shard, sh.count);
    ++s->whole;
  } else {
    try {
      s->other.insert(code);
    } catch (const std::bad_alloc&) {
      fatal_nomem("the set of pairs", sizeof(long double) * 4);
    }
  }
  if (pair_set_size(s) == 1) {
    s->lo = s->hi = code;
  } else {
    if (code < s->lo) s->lo = code;
    if (code > s->hi) s->hi = code;
  }
  return true;
}

long double pair_set_min(const pair_set* s) { return s->lo; }
long double pair_set_max(const pair_set* s) { return s->hi; }

void pair_set_walk(const pair_set* s, void (*visit)(const long double& code, void* arg),
                   void* arg) {
  walk(
      s,
      [&](std::uint64_t c) {
        const long double v = (long double)(std::int64_t)c;
        visit(v, arg);
      },
      [&](const long double& v) { visit(v, arg); });
}

void pair_set_print_edges(const pair_set* s, FILE* f) {
  constexpr std::size_t kCap = std::size_t(1) << 16;
  std::vector<char> buf(kCap);
  char* const out = buf.data();
  char* const lim = out + kCap - kPairLineMax;
  char* w = out;
  auto flush_if_full = [&] {
    if (w >= lim) {
      std::fwrite(out, 1, (std::size_t)(w - out), f);
      w = out;
    }
  };
  walk(
      s,
      [&](std::uint64_t c) {
        w = pair_code_format_whole(c, w);
        flush_if_full();
      },
      [&](const long double& v) {
        w = pair_code_format(v, w);
        flush_if_full();
      });
  if (w > out) std::fwrite(out, 1, (std::size_t)(w - out), f);
}

std::size_t pair_set_bytes(const pair_set* s) {
  std::size_t bytes = sizeof(pair_set);
  if (s->shards) {
    bytes += kShards * sizeof(Shard);
    for (std::size_t k = 0; k < kShards; ++k)
      if (s->shards[k].log_cap) bytes += table_bytes(s->shards[k].log_cap);
  }
  // A node of the ordered tree: its links and colour, the value, and the
  // allocator's own header.
  bytes += s->other.size() * (4 * sizeof(void*) + sizeof(long double) + 16);
  return bytes;
}

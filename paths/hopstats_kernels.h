// The kernels of hopstats' level passes: the node states, the filters and
// what an edge does, the passes one edge at a time, the vector passes'
// order of work in portable code, and the declarations of the vector
// kernels (hopstats_vector.cpp). Private to the program and its tests;
// docs/hopstats.md describes them. Which kernel a pass runs is chosen in
// one place, choose_kernel (hopstats_search.h).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cache_budget.h"
#include "hopstats_store.h"
#include "types.h"

// ---- node states --------------------------------------------------------------

// The state of a node in two bits, 32 nodes to a word:
//   00 not reached, 01 reached by this pass (the next level),
//   10 on the current level (the front), 11 on an earlier level.
// The high bit says that the node is seen: its distance is at most the
// current level. Marking a node ORs 01 into a node that is not seen; between
// passes 10 becomes 11 and 01 becomes 10.
constexpr std::uint64_t kLowBits = 0x5555555555555555ull;
constexpr unsigned kUnreached = 0, kNext = 1, kFront = 2, kOld = 3;

// A filter over the seen nodes while they are few: bit v mod 2^18, as
// many bits as the first-level cache holds, so that it stays there.
constexpr std::uint64_t kFilterBits = std::uint64_t(8) * cache_budget::kL1DataBytes;

// While at most this many nodes are seen, the vector passes test two
// filters of 4096 bits held in registers, one on bits 0 .. 11 of a label
// and one on bits 8 .. 19; an edge end passes when both bits are set.
constexpr std::uint64_t kRegisterFilterMax = 1024;
// Up to this many seen nodes the filter on bits 0 .. 11 alone leaves few
// false hits.
constexpr std::uint64_t kOneFilterMax = 64;
constexpr unsigned kRegisterFilterWords = 4096 / 32;
inline std::uint32_t register_hash_low(node_t v) { return v & 4095; }
inline std::uint32_t register_hash_high(node_t v) { return (v >> 8) & 4095; }

// What an edge does, by the states ci, cj of its ends (index 4 ci + cj):
// bit 0, mark j (i on the front, j not seen); bit 1, mark i; bit 2, the
// edge can go (an end is seen, or both were marked). One load from this
// table costs fewer instructions than working it out, and the pass is bound
// by its instructions.
struct EdgeUseTable {
  unsigned char t[16];
  constexpr EdgeUseTable() : t() {
    for (unsigned ci = 0; ci < 4; ++ci)
      for (unsigned cj = 0; cj < 4; ++cj) {
        const unsigned mark_j = (ci == kFront) & ((cj >> 1) ^ 1);
        const unsigned mark_i = (cj == kFront) & ((ci >> 1) ^ 1);
        const unsigned gone = ((ci | cj) >> 1) | (ci & cj & 1);
        t[4 * ci + cj] = (unsigned char)(mark_j | mark_i << 1 | gone << 2);
      }
  }
};
inline constexpr EdgeUseTable kEdgeUse;

// Marks across the edge i-j: a front end marks the other end unless it is
// seen. Returns 1 when the edge can go: it has a seen end, or both ends
// were marked before.
inline unsigned use_edge(std::uint64_t* st, node_t i, node_t j) {
  std::uint64_t& wi = st[i >> 5];
  std::uint64_t& wj = st[j >> 5];
  const unsigned si = 2 * (i & 31), sj = 2 * (j & 31);
  const unsigned ci = (unsigned)(wi >> si) & 3, cj = (unsigned)(wj >> sj) & 3;
  wj |= (std::uint64_t)((ci == kFront) & ((cj >> 1) ^ 1)) << sj;
  wi |= (std::uint64_t)((cj == kFront) & ((ci >> 1) ^ 1)) << si;
  return ((ci | cj) >> 1) | (ci & cj & 1);
}

// use_edge through the table, the first end's state in `sa` and the
// second's in `sb` (the same array, or the two ranges of a bucket whose
// ranges lie apart: range a, and range b less R, for the buckets too small
// to be worth a window). The two words may be one: both states are read
// before either is written.
inline unsigned use_edge_apart(std::uint64_t* sa, std::uint64_t* sb, node_t i, node_t j) {
  std::uint64_t& wi = sa[i >> 5];
  std::uint64_t& wj = sb[j >> 5];
  const unsigned si = 2 * (i & 31), sj = 2 * (j & 31);
  const unsigned ci = (unsigned)(wi >> si) & 3, cj = (unsigned)(wj >> sj) & 3;
  const unsigned t = kEdgeUse.t[4 * ci + cj];
  wj |= (std::uint64_t)(t & 1) << sj;
  wi |= (std::uint64_t)((t >> 1) & 1) << si;
  return t >> 2;
}

// use_edge through the table, for the passes one edge at a time (the plain
// pass of er10m: 46 -> 39 ms).
inline unsigned use_edge_by_table(std::uint64_t* st, node_t i, node_t j) {
  return use_edge_apart(st, st, i, j);
}

inline std::uint64_t filter_bit(const std::uint64_t* fl, node_t v) {
  const std::uint64_t f = v & (kFilterBits - 1);
  return (fl[f >> 6] >> (f & 63)) & 1;
}

// ---- the passes, one edge at a time ----

// One pass over the remaining edges. An edge with a seen end is used for
// the last time: a front end marks the other end unless it is seen, and
// the edge can go, since every level from now on lies beyond both of its
// ends. While few nodes are seen, most edges miss the filter and need no
// further look.
//
// This pass drops nothing: the edges it is done with stay in the blocks
// until a plain pass removes them, which saves writing the blocks back
// while hardly any edge is dropped. Such an edge only meets seen ends in
// later passes and marks nothing.
template <unsigned W>
void filtered_block(const unsigned char* __restrict d, std::size_t n, std::uint64_t* __restrict st,
                    const std::uint64_t* __restrict fl) {
  using P = Packed<W>;
  // Eight edges at a time: one branch per group, taken rarely.
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    unsigned hits = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t v = P::raw(d, x + k);
      hits |= (unsigned)(filter_bit(fl, P::first(v)) | filter_bit(fl, P::second(v))) << k;
    }
    for (; hits; hits &= hits - 1) {
      const std::uint64_t v = P::raw(d, x + (unsigned)__builtin_ctz(hits));
      use_edge_by_table(st, P::first(v), P::second(v));
    }
  }
  for (; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    if (filter_bit(fl, P::first(v)) | filter_bit(fl, P::second(v))) use_edge_by_table(st, P::first(v), P::second(v));
  }
}

// filtered_block with a filter of one byte per slot, 2^15 slots (a label's
// low 15 bits, as many bytes as the first-level cache holds): fewer
// instructions per edge than a bit filter, for the passes with so few seen
// nodes that its false hits do not matter.
constexpr std::uint32_t kByteFilterSlots = (std::uint32_t)cache_budget::kL1DataBytes;
static_assert((kByteFilterSlots & (kByteFilterSlots - 1)) == 0, "slots by a label's low bits");
template <unsigned W>
void byte_filtered_block(const unsigned char* __restrict d, std::size_t n, std::uint64_t* __restrict st,
                         const std::uint8_t* __restrict fb) {
  using P = Packed<W>;
  constexpr std::uint32_t m = kByteFilterSlots - 1;
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    unsigned hits = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t v = P::raw(d, x + k);
      hits |= (unsigned)(fb[(std::uint32_t)v & m] | fb[(std::uint32_t)(v >> P::kLabelBits) & m]) << k;
    }
    for (; hits; hits &= hits - 1) {
      const std::uint64_t v = P::raw(d, x + (unsigned)__builtin_ctz(hits));
      use_edge_by_table(st, P::first(v), P::second(v));
    }
  }
  for (; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    if (fb[P::first(v) & m] | fb[P::second(v) & m]) use_edge_by_table(st, P::first(v), P::second(v));
  }
}

// filtered_block for a filter that many edges pass (thousands of nodes in
// it): there the branch on each group of eight would be mispredicted for
// most groups. The edges that pass are noted first, with no branch, then
// used in the same order, so the marks are the same.
template <unsigned W>
void dense_filtered_block(const unsigned char* __restrict d, std::size_t n, std::uint64_t* __restrict st,
                          const std::uint64_t* __restrict fl) {
  using P = Packed<W>;
  constexpr std::size_t kRun = 2048;
  std::uint32_t hit[kRun];
  for (std::size_t done = 0; done < n; done += kRun) {
    const std::size_t m = std::min(kRun, n - done);
    std::size_t h = 0;
    for (std::size_t x = 0; x < m; ++x) {
      const std::uint64_t v = P::raw(d, done + x);
      hit[h] = (std::uint32_t)x;
      h += filter_bit(fl, P::first(v)) | filter_bit(fl, P::second(v));
    }
    for (std::size_t k = 0; k < h; ++k) {
      const std::uint64_t v = P::raw(d, done + hit[k]);
      use_edge_by_table(st, P::first(v), P::second(v));
    }
  }
}

// The same without the filter, for the passes that meet many seen nodes;
// it also drops the edges whose ends were both marked earlier in this pass.
//
// Kept edges move to the front of the block. The eight bytes stored for
// an edge reach into the next slot, which is never one still to be read:
// it is the slot just read when nothing was dropped yet (and then the
// bytes are the ones read), an earlier one otherwise.
template <unsigned W>
std::size_t plain_block(unsigned char* __restrict d, std::size_t n, std::uint64_t* __restrict st) {
  using P = Packed<W>;
  std::size_t k = 0;
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    const unsigned gone = use_edge_by_table(st, P::first(v), P::second(v));
    std::memcpy(d + k * W, &v, 8);
    k += gone ^ 1;
  }
  return k;
}

// The passes above on an edge of bucket (a, b) with b > a + 1, in place,
// through use_edge_apart.
template <unsigned W>
void filtered_block_apart(const unsigned char* d, std::size_t n, std::uint64_t* sa, std::uint64_t* sb,
                          const std::uint64_t* fl) {
  using P = Packed<W>;
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    if (filter_bit(fl, P::first(v)) | filter_bit(fl, P::second(v)))
      use_edge_apart(sa, sb, P::first(v), P::second(v));
  }
}

template <unsigned W>
std::size_t plain_block_apart(unsigned char* d, std::size_t n, std::uint64_t* sa, std::uint64_t* sb) {
  using P = Packed<W>;
  std::size_t k = 0;
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    const unsigned gone = use_edge_apart(sa, sb, P::first(v), P::second(v));
    std::memcpy(d + k * W, &v, 8);
    k += gone ^ 1;
  }
  return k;
}

// The filters in registers of the vector passes for bucket (a, b) of B:
// the bits of the seen nodes of ranges a and b (`seen`), at their labels
// in the window.
void window_register_filters(const EdgeBuckets& B, const std::vector<node_t>& seen, unsigned a, unsigned b,
                             std::uint32_t* low, std::uint32_t* high);

// ---- the vector kernels (hopstats_vector.cpp) ------------------------------------
//
// The passes above sixteen edges at a time, on processors with AVX-512.
// Each kernel reads the node states of sixteen edges at once, and marks
// later (a buffer of marks made a few thousand at a time). An edge
// therefore does not see the marks of the edges shortly before it; that can
// only keep an edge a one-at-a-time pass would drop, and never changes
// which nodes are marked: whether an edge marks depends only on the front
// and the seen nodes, which stay as they are during a pass.

// Marks wait in a buffer and are made a few thousand at a time, apart from
// the reads of the states: a mark only decides which later edges of the
// pass can be dropped early, so a later mark keeps at most a few edges
// longer. Room for a whole group of sixteen past kSize.
struct MarkBuffer {
  static constexpr unsigned kSize = 4096;
  alignas(64) node_t v[kSize + 16];
  unsigned n = 0;
  void flush(std::uint64_t* st) {
    for (unsigned k = 0; k < n; ++k) st[v[k] >> 5] |= std::uint64_t(kNext) << (2 * (v[k] & 31));
    n = 0;
  }
};

// ---- the same order of work in portable code ----
//
// The kernels below do what the vector kernels do, lane after lane: the
// states of a group of sixteen edges are all read before any of them
// marks, the marks wait in a MarkBuffer, and the filters in registers are
// tested on the same label bits. They run on any processor, so that the
// search with deferred marks is tested wherever the tests run
// (SearchTuning::portable_vector); the program runs the vector kernels.

inline unsigned node_state(const std::uint64_t* st, node_t v) { return (unsigned)(st[v >> 5] >> (2 * (v & 31))) & 3; }

// The ends, their states and the marks of edges x .. x+15, as
// edge_codes16 and mark_from_front of the vector kernels: a lane whose first end is on the
// front marks an unreached second end, and the other way round.
template <unsigned W>
inline void group_codes_p(const unsigned char* d, std::size_t x, const std::uint64_t* st, std::uint64_t* v,
                          unsigned* ci, unsigned* cj, MarkBuffer& marks) {
  using P = Packed<W>;
  node_t I[16], J[16];
  for (unsigned k = 0; k < 16; ++k) {
    v[k] = P::raw(d, x + k);
    I[k] = P::first(v[k]);
    J[k] = P::second(v[k]);
    ci[k] = node_state(st, I[k]);
    cj[k] = node_state(st, J[k]);
  }
  for (unsigned k = 0; k < 16; ++k) {
    if (cj[k] == kFront && ci[k] == kUnreached)
      marks.v[marks.n++] = I[k];
    else if (ci[k] == kFront && cj[k] == kUnreached)
      marks.v[marks.n++] = J[k];
  }
}

// scan_block_v: reads both states of every edge and drops nothing.
template <unsigned W>
void scan_block_p(const unsigned char* d, std::size_t n, std::uint64_t* st) {
  using P = Packed<W>;
  MarkBuffer marks;
  std::uint64_t v[16];
  unsigned ci[16], cj[16];
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    group_codes_p<W>(d, x, st, v, ci, cj, marks);
    if (marks.n >= MarkBuffer::kSize) marks.flush(st);
  }
  marks.flush(st);
  for (; x < n; ++x) {
    const std::uint64_t e = P::raw(d, x);
    use_edge(st, P::first(e), P::second(e));
  }
}

// plain_block_v: an edge goes when an end was seen or both ends were
// marked before the pass read them; the kept edges move to the front, W
// bytes each, so that no edge still to be read is written over.
template <unsigned W>
std::size_t plain_block_p(unsigned char* d, std::size_t n, std::uint64_t* st) {
  MarkBuffer marks;
  std::uint64_t v[16];
  unsigned ci[16], cj[16];
  std::size_t k = 0, x = 0;
  for (; x + 16 <= n; x += 16) {
    group_codes_p<W>(d, x, st, v, ci, cj, marks);
    if (marks.n >= MarkBuffer::kSize) marks.flush(st);
    for (unsigned e = 0; e < 16; ++e) {
      const bool gone = ((ci[e] | cj[e]) & 2) != 0 || (ci[e] & cj[e]) == 1;
      if (gone) continue;
      std::memcpy(d + k * W, &v[e], W);
      ++k;
    }
  }
  marks.flush(st);
  const std::size_t rest = n - x;
  if (k != x)
    for (std::size_t r = 0; r < rest; ++r) std::memmove(d + (k + r) * W, d + (x + r) * W, W);
  return k + plain_block<W>(d + k * W, rest, st);
}

// register_filtered_block_v: in groups of 32 edges, an edge needs a look
// when an end passes the filter `low` on bits 0 .. 11 of its label (with
// Both also `high` on bits 8 .. 19); the edges after the last group are
// all looked at.
template <unsigned W, bool Both>
void register_filtered_block_p(const unsigned char* d, std::size_t n, std::uint64_t* st, const std::uint32_t* low,
                               const std::uint32_t* high) {
  using P = Packed<W>;
  auto in = [](const std::uint32_t* f, std::uint32_t h) { return (f[h >> 5] >> (h & 31)) & 1; };
  auto passes = [&](node_t u) {
    return in(low, register_hash_low(u)) && (!Both || in(high, register_hash_high(u)));
  };
  const std::size_t groups_end = n - n % 32;
  std::size_t x = 0;
  for (; x < groups_end; ++x) {
    const std::uint64_t v = P::raw(d, x);
    if (passes(P::first(v)) || passes(P::second(v))) use_edge(st, P::first(v), P::second(v));
  }
  for (; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    use_edge(st, P::first(v), P::second(v));
  }
}

#ifdef PLEXUS_VECTOR_PASSES
// While at most kRegisterFilterMax nodes are seen: an edge needs a look
// when an end passes the filters held in registers (`low`, on bits 0 .. 11
// of a label, and with Both also `high`, on bits 8 .. 19).
template <unsigned W, bool Both>
PLEXUS_VECTOR void register_filtered_block_v(const unsigned char* d, std::size_t n, std::uint64_t* st,
                               const std::uint32_t* low, const std::uint32_t* high);
// Reads the states of both ends of every edge and drops nothing.
template <unsigned W>
PLEXUS_VECTOR void scan_block_v(const unsigned char* d, std::size_t n, std::uint64_t* st);
// plain_block sixteen edges at a time; returns the edges kept.
template <unsigned W>
PLEXUS_VECTOR std::size_t plain_block_v(unsigned char* d, std::size_t n, std::uint64_t* st);
#endif

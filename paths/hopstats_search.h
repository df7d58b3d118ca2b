// The search hopstats runs, straight on the edge list: its edge store, its
// level passes and their kernels. Private to the program (hopstats.cpp,
// hopstats_levels.cpp, hopstats_vector.cpp) and its tests; docs/hopstats.md
// describes the design.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fail.h"
#include "lowlevel.h"
#include "pages.h"
#include "types.h"

// ---- the edges as read -------------------------------------------------------
//
// Distances do not depend on the order of the neighbour lists, so the
// program never builds them unless the graph is deep: it keeps the edges as
// read and finds each level in one pass over the edges that can still lead
// to a new node, dropping the others as it goes.

// The edges of a block of width W bytes: edge x is read as the 8 bytes at
// x * W, whose low 8W bits hold i (low half) and j.
template <unsigned W>
struct Packed {
  static constexpr unsigned kLabelBits = 4 * W;
  static constexpr std::uint64_t kLabelMask = (std::uint64_t(1) << kLabelBits) - 1;
  static std::uint64_t raw(const unsigned char* d, std::size_t x) {
    std::uint64_t v;
    std::memcpy(&v, d + x * W, 8);
    return v;
  }
  static node_t first(std::uint64_t v) { return (node_t)(v & kLabelMask); }
  static node_t second(std::uint64_t v) { return (node_t)((v >> kLabelBits) & kLabelMask); }
};

// Calls f.template operator()<W>() with a block's width as a constant.
template <class F>
decltype(auto) with_width(unsigned w, F&& f) {
  switch (w) {
    case 4: return f.template operator()<4>();
    case 5: return f.template operator()<5>();
    case 6: return f.template operator()<6>();
    case 7: return f.template operator()<7>();
    default: return f.template operator()<8>();
  }
}

// Edges as read, in blocks of 8 MB. An edge takes w bytes (4 to 8) in its
// block, i | j << 4w: wide enough for the largest label met when the block
// was opened; a label that does not fit opens a wider block.
struct EdgeBlocks {
  static constexpr std::size_t kBlockBytes = std::size_t(8) << 20;
  // Bytes past the edges that may be read: an edge is read as 8 bytes, and
  // the vector passes read 64 bytes at a time.
  static constexpr std::size_t kBlockSlack = 64;
  struct Block {
    unsigned char* data = nullptr;  // kBlockBytes + kBlockSlack
    std::size_t n = 0;              // edges
    std::size_t room = 0;           // edges the block can take
    unsigned width = 0;             // bytes per edge
  };
  std::vector<Block> blocks;
  EdgeBlocks() = default;
  EdgeBlocks(const EdgeBlocks&) = delete;
  EdgeBlocks& operator=(const EdgeBlocks&) = delete;
  EdgeBlocks(EdgeBlocks&& o) noexcept
      : blocks(std::move(o.blocks)), cur_(o.cur_), limit_(o.limit_) {
    o.blocks.clear();
    o.cur_ = nullptr;
  }
  ~EdgeBlocks();
  void push(node_t i, node_t j) {
    if (((std::uint64_t)(i | j) >> limit_) != 0 || cur_ == nullptr || cur_->n == cur_->room)
      add_block(i | j);
    // Eight bytes written: the three beyond the edge belong to the next one.
    const std::uint64_t v = (std::uint64_t)i | (std::uint64_t)j << (4 * cur_->width);
    std::memcpy(cur_->data + cur_->n * cur_->width, &v, 8);
    ++cur_->n;
  }
  // The same for n edges, whose labels ORed give `labels`: one width check
  // for all of them and a tight packing loop.
  void push_batch(const node_t* i, const node_t* j, std::size_t n, node_t labels);
  std::uint64_t size() const;
  // Calls f(i, j) for every edge, block after block.
  template <class F>
  void for_each(F&& f) const {
    for (const Block& b : blocks)
      with_width(b.width, [&]<unsigned W>() {
        for (std::size_t x = 0; x < b.n; ++x) {
          const std::uint64_t v = Packed<W>::raw(b.data, x);
          f(Packed<W>::first(v), Packed<W>::second(v));
        }
      });
  }
  // Releases the memory of block b.
  void release(Block& b);

 private:
  void add_block(node_t labels);
  Block* cur_ = nullptr;
  unsigned limit_ = 0;  // label bits of the current block
};

// ---- the edges by label range ------------------------------------------------
//
// Once the node states outgrow the second-level cache (2^20 nodes take
// 256 KB), a pass that reads both ends of every edge misses the cache on
// nearly every edge. The buckets keep the edges by the label ranges of
// their ends: ranges of R = 2^bits labels, an edge i-j with range(i) = a <=
// range(j) = b in bucket (a, b). A pass then runs bucket by bucket, and the
// states of one bucket's two ranges stay in the cache.
//
// Inside bucket (a, b) an edge holds its labels relative to its ranges:
// i - aR, and j - bR + R (j - aR when a == b), both below 2R = 2^20, so an
// edge takes 5 bytes whatever N is. They are the labels of a window of 2R
// nodes, range a followed by range b; for b <= a + 1 that window is the
// state array itself from node aR on.
// docs/hopstats.md explains the passes over them.

// Where the reader puts the edges. The defaults suit every graph; the tests
// use small ranges to reach every way through the buckets on small graphs.
struct BucketLayout {
  unsigned range_bits = 19;        // R = 2^range_bits labels a range, 5 .. 19
  std::uint64_t from = 1u << 20;   // the buckets start at the first label >= from
  unsigned max_ranges = 64;        // edges with a label beyond them stay in the plain store
};

struct EdgeBuckets {
  // Relative labels take 20 bits: 5 bytes an edge.
  static constexpr unsigned W = 5;
  using Block = EdgeBlocks::Block;
  // The reader gathers the edges of a bucket in groups of 64 (five cache
  // lines), written to the bucket's chunk at once and past the caches:
  // edges written one at a time to hundreds of places would each wait for
  // their line.
  static constexpr unsigned kGroup = 64;
  static constexpr std::size_t kGroupBytes = kGroup * W;
  // The chunks of a bucket grow from one group to 64, so that a bucket of
  // few edges takes little memory and the last, partly filled chunk of a
  // large one wastes little; each keeps kBlockSlack bytes past its edges.
  static constexpr std::size_t kLargestChunkGroups = 64;
  // Chunks are cut from slabs of 8 MB.
  static constexpr std::size_t kSlabBytes = std::size_t(8) << 20;
  struct Bucket {
    std::vector<Block> chunks;
    std::uint64_t size() const {
      std::uint64_t n = 0;
      for (const Block& c : chunks) n += c.n;
      return n;
    }
  };

  unsigned bits = 19;   // of a range
  unsigned ranges = 0;  // ranges that hold a label so far
  std::vector<Bucket> buckets;  // bucket (a, b) at b (b + 1) / 2 + a

  EdgeBuckets() = default;
  EdgeBuckets(const EdgeBuckets&) = delete;
  EdgeBuckets& operator=(const EdgeBuckets&) = delete;
  EdgeBuckets(EdgeBuckets&& o) noexcept
      : bits(o.bits), ranges(o.ranges), buckets(std::move(o.buckets)), groups_(std::move(o.groups_)),
        group_n_(std::move(o.group_n_)),
        slabs_(std::move(o.slabs_)), slab_at_(o.slab_at_), slab_left_(o.slab_left_) {
    o.ranges = 0;
    o.buckets.clear();
    o.groups_.clear();
    o.group_n_.clear();
    o.slabs_.clear();
    o.slab_left_ = 0;
  }
  ~EdgeBuckets() { release(); }

  Bucket& at(unsigned a, unsigned b) { return buckets[index(a, b)]; }
  const Bucket& at(unsigned a, unsigned b) const { return buckets[index(a, b)]; }

  // The first label of range a, and what a relative label of the second
  // end of bucket (a, b) adds: bR - R, or aR when a == b.
  std::uint64_t base(unsigned a) const { return (std::uint64_t)a << bits; }
  std::uint64_t second_base(unsigned a, unsigned b) const { return base(a == b ? a : b - 1); }

  // Edges pushed wait in their bucket's group until `seal`, which every
  // reader of the buckets needs first.
  void push(node_t i, node_t j) {
    if ((std::max(i, j) >> bits) >= ranges) grow((std::max(i, j) >> bits) + 1);
    push_in_range(i, j);
  }
  // The same for n edges whose largest label is `largest`: first the
  // bucket and the bytes of every edge of a run (a loop the compiler
  // vectorises), then each into its group.
  void push_batch(const node_t* i, const node_t* j, std::size_t n, node_t largest) {
    if ((largest >> bits) >= ranges) grow((largest >> bits) + 1);
    constexpr std::size_t kRun = 512;
    std::uint32_t xs[kRun];
    std::uint64_t vs[kRun];
    for (std::size_t done = 0; done < n; done += kRun) {
      const std::size_t m = std::min(kRun, n - done);
      for (std::size_t k = 0; k < m; ++k) place(i[done + k], j[done + k], xs[k], vs[k]);
      std::uint8_t* const fill = group_n_.data();
      Group* const groups = groups_.data();
      for (std::size_t k = 0; k < m; ++k) {
        const std::uint32_t x = xs[k];
        const unsigned c = fill[x];
        // Eight bytes written: the three beyond the edge belong to the next one.
        std::memcpy(groups[x].bytes + c * W, &vs[k], 8);
        fill[x] = (std::uint8_t)(c + 1);
        if (c + 1 == kGroup) spill(x);
      }
    }
  }
  // Moves the waiting edges to their chunks.
  void seal();
  std::uint64_t size() const {
    std::uint64_t n = 0;
    for (const Bucket& bk : buckets) n += bk.size();
    return n;
  }
  // Calls f(i, j) for every edge, with its labels as read (the ends of an
  // edge may come swapped).
  template <class F>
  void for_each(F&& f) const {
    using P = Packed<W>;
    for (unsigned b = 0; b < ranges; ++b)
      for (unsigned a = 0; a <= b; ++a) {
        const node_t bi = (node_t)base(a), bj = (node_t)second_base(a, b);
        for (const Block& c : at(a, b).chunks)
          for (std::size_t x = 0; x < c.n; ++x) {
            const std::uint64_t v = P::raw(c.data, x);
            f(P::first(v) + bi, P::second(v) + bj);
          }
      }
  }
  // Releases the memory of every bucket.
  void release();

 private:
  struct alignas(64) Group {
    unsigned char bytes[kGroupBytes + 8];
  };
  static std::size_t index(unsigned a, unsigned b) { return (std::size_t)b * (b + 1) / 2 + a; }
  // The bucket x of the edge i-j and its bytes v, for labels in the ranges
  // there are. The smaller label lies in the smaller range. The ends are
  // swapped without a branch (std::min and std::max compile to one here),
  // which would be mispredicted for half of the edges of a random order.
  void place(node_t i, node_t j, std::uint32_t& x, std::uint64_t& v) const {
    const node_t swap = (i ^ j) & (node_t)-(node_t)(j < i);
    const node_t lo = i ^ swap, hi = j ^ swap;
    const unsigned a = lo >> bits, b = hi >> bits;
    const node_t mask = (node_t(1) << bits) - 1;
    const node_t rj = (hi & mask) + (a == b ? 0 : node_t(1) << bits);
    x = (std::uint32_t)index(a, b);
    v = (std::uint64_t)(lo & mask) | (std::uint64_t)rj << (4 * W);
  }
  void push_in_range(node_t i, node_t j) {
    std::uint32_t x;
    std::uint64_t v;
    place(i, j, x, v);
    const unsigned c = group_n_[x];
    std::memcpy(groups_[x].bytes + c * W, &v, 8);
    group_n_[x] = (std::uint8_t)(c + 1);
    if (c + 1 == kGroup) spill(x);
  }
  void grow(unsigned new_ranges);
  void add_chunk(Bucket& bk);
  void spill(std::size_t x);
  std::vector<Group> groups_;  // beside the buckets
  std::vector<std::uint8_t> group_n_;  // the edges in each group
  std::vector<unsigned char*> slabs_;
  unsigned char* slab_at_ = nullptr;
  std::size_t slab_left_ = 0;
};

struct EdgeGraph {
  node_t N = 0;
  std::uint64_t edges = 0;
  EdgeBlocks E;   // the plain store: labels as read
  EdgeBuckets B;  // the buckets
  std::vector<node_t> source_neighbours;  // of the label given to the reader
  // Calls f(i, j) for every edge of both stores.
  template <class F>
  void for_each(F&& f) const {
    E.for_each(f);
    B.for_each(f);
  }
};

// Reads an edge list (the rules of the suite's edge-list reader, the same
// errors) and notes the neighbours of `source` on the way (none when it is
// negative). The edges go to the plain store until a label reaches
// `layout.from`; from then on to the buckets, but for those with a label
// beyond `layout.max_ranges` ranges.
EdgeGraph read_edge_graph(FILE* f, std::int64_t source, const BucketLayout& layout = {});

// How the search chooses its passes; the defaults suit every graph, tests
// change them to reach each kind of pass on small graphs.
struct SearchTuning {
  std::uint64_t filter_max = 32768;  // seen nodes up to which a pass first tests a filter
  unsigned max_passes = 10;         // passes over the edges before the lists are built
  bool vector = true;               // the AVX-512 passes, where the processor has them
  // Edges from which a bucket whose ranges lie apart is passed through a
  // window (its two ranges copied side by side); a smaller one is passed
  // in place, one edge at a time.
  std::uint64_t window_min = 4096;
  // Nodes in a filter from which the scalar passes note the edges that pass
  // it before using them (dense_filtered_block) instead of a branch per
  // group of eight edges.
  std::uint64_t dense_min = 2048;
  // Seen nodes (front nodes of a bucket's window) up to which a filtered
  // pass tests a filter of bytes (byte_filtered_block) instead of bits; at
  // most kRegisterFilterMax.
  std::uint64_t byte_filter_max = 256;
};

// The number of nodes at each distance 0, 1, 2, ... from `source` (< N);
// the edge blocks are consumed. With `dist` (N entries) also each node's
// distance, N for the nodes not reached.
std::vector<std::uint64_t> level_sizes(EdgeGraph& g, node_t source, node_t* dist,
                                       const SearchTuning& tune = {});

// The result line from the level sizes, the same bytes as dump_avg_max_hist
// of the distances when N * N <= 2^53 (the sum of distances is then exact
// in any order).
void dump_level_sizes(FILE* out, const std::vector<std::uint64_t>& sizes, node_t N);

// ---- node states --------------------------------------------------------------

// The state of a node in two bits, 32 nodes to a word:
//   00 not reached, 01 reached by this pass (the next level),
//   10 on the current level (the front), 11 on an earlier level.
// The high bit says that the node is seen: its distance is at most the
// current level. Marking a node ORs 01 into a node that is not seen; between
// passes 10 becomes 11 and 01 becomes 10.
constexpr std::uint64_t kLowBits = 0x5555555555555555ull;
constexpr unsigned kUnreached = 0, kNext = 1, kFront = 2, kOld = 3;

// A filter over the seen nodes while they are few: bit v mod 2^18, small
// enough to stay in the first-level cache.
constexpr std::uint64_t kFilterBits = std::uint64_t(1) << 18;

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
// low 15 bits): fewer instructions per edge than a bit filter, for the
// passes with so few seen nodes that its false hits do not matter.
constexpr std::uint32_t kByteFilterSlots = std::uint32_t(1) << 15;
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

// Packs n edges into d, W bytes each; up to 64 bytes past the last edge may
// be written.
template <unsigned W>
void pack_edges(unsigned char* d, const node_t* i, const node_t* j, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint64_t v = (std::uint64_t)i[x] | (std::uint64_t)j[x] << (4 * W);
    std::memcpy(d + x * W, &v, 8);
  }
}

// What the reader needs to know of a batch besides its edges.
struct BatchFacts {
  node_t labels = 0;  // every label ORed
  node_t largest = 0;
  bool source = false;  // the source label occurs
};

// The same facts of n edges for the source label s (none when s >= 2^32).
BatchFacts batch_facts(const node_t* i, const node_t* j, std::size_t n, std::uint64_t s);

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

// True when the processor has the instructions the vector kernels use.
bool vector_passes_supported();

#if defined(__x86_64__) && defined(__GNUC__)
#define PLEXUS_VECTOR_PASSES 1
#define PLEXUS_VECTOR \
  __attribute__((target("avx512f,avx512bw,avx512cd,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2")))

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
// pack_edges eight edges at a time.
template <unsigned W>
PLEXUS_VECTOR void pack_edges_v(unsigned char* d, const node_t* i, const node_t* j, std::size_t n);
PLEXUS_VECTOR BatchFacts batch_facts_v(const node_t* i, const node_t* j, std::size_t n, std::uint64_t s);
#endif

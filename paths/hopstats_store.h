// The edge store of hopstats: the edges as read, in the plain store or in
// buckets by the label ranges of their ends, and the facts the reader
// takes of every batch. Private to the program and its tests;
// docs/hopstats.md describes the design. The kernels that pass over the
// edges are in hopstats_kernels.h, the reader and the search in
// hopstats_levels.cpp.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cache_budget.h"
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
    std::size_t bytes = 0;          // mapped for a block of its own (not a bucket's chunk)
  };
  std::vector<Block> blocks;
  EdgeBlocks() = default;
  // Blocks of `block_bytes` (at most kBlockBytes): the stores of the
  // threads of the parallel reader take smaller ones, so that a pass has
  // pieces enough to share among its threads.
  // The size of the blocks opened from now on (at most kBlockBytes), and
  // whether their pages are taken at once from the second block on
  // (small_pages_map): one thread filling its blocks gains by it, many
  // threads taking pages at once wait for each other.
  void set_block_bytes(std::size_t bytes, bool take_now) {
    block_bytes_ = bytes;
    take_now_ = take_now;
  }
  EdgeBlocks(const EdgeBlocks&) = delete;
  EdgeBlocks& operator=(const EdgeBlocks&) = delete;
  EdgeBlocks(EdgeBlocks&& o) noexcept
      : blocks(std::move(o.blocks)), cur_(o.cur_), limit_(o.limit_), block_bytes_(o.block_bytes_),
        take_now_(o.take_now_) {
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
  // Takes over the blocks of o, after its own; the next edge pushed opens
  // a block of its own.
  void absorb(EdgeBlocks&& o);
  // The memory of every block, for `f(data, bytes)`.
  template <class F>
  void for_each_mapping(F&& f) const {
    for (const Block& b : blocks)
      if (b.data) f(b.data, b.bytes);
  }

 private:
  void add_block(node_t labels);
  Block* cur_ = nullptr;
  unsigned limit_ = 0;  // label bits of the current block
  std::size_t block_bytes_ = kBlockBytes;
  bool take_now_ = true;
};

// ---- the edges by label range ------------------------------------------------
//
// Once the node states outgrow the second-level cache (2^20 nodes take
// 256 KB, half of the budget of utils/cache_budget.h), a pass that reads both ends of every edge misses the cache on
// nearly every edge. The buckets keep the edges by the label ranges of
// their ends: ranges of R = 2^bits labels, an edge i-j with range(i) = a <=
// range(j) = b in bucket (a, b). A pass then runs bucket by bucket, and the
// states of one bucket's two ranges stay in the cache.
//
// Inside bucket (a, b) an edge holds its labels relative to its ranges:
// i - aR, and j - bR + R (j - aR when a == b), both below 2R <= 2^20, so an
// edge takes 5 bytes whatever N is. They are the labels of a window of 2R
// nodes, range a followed by range b; for b <= a + 1 that window is the
// state array itself from node aR on.
// docs/hopstats.md explains the passes over them.

// Where the reader puts the edges. The defaults suit every graph; the tests
// use small ranges to reach every way through the buckets on small graphs.
//
// A range's states (four nodes a byte, hence the 2 bits more than one
// label a byte would give) take a quarter of the second-level cache, so that the window of a bucket's two ranges takes half of it and
// leaves the rest to the edges streaming through. The buckets start at the
// first label beyond a window: below it the whole state array is no larger
// than one window, and the plain store costs less.
inline constexpr unsigned kBucketRangeBits = cache_budget::range_bits_within(cache_budget::kL2Bytes / 4, 1) + 2;
static_assert(kBucketRangeBits >= 5 && kBucketRangeBits <= 19, "relative labels take at most 20 bits");

struct BucketLayout {
  unsigned range_bits = kBucketRangeBits;  // R = 2^range_bits labels a range, 5 .. 19
  std::uint64_t from = std::uint64_t(1) << (kBucketRangeBits + 1);  // the buckets start at the first label >= from
  unsigned max_ranges = 64;                // edges with a label beyond them stay in the plain store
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
  // Chunks are cut from slabs of 8 MB (smaller in the stores of the
  // parallel reader's threads, set_slab_bytes).
  static constexpr std::size_t kSlabBytes = std::size_t(8) << 20;
  struct Bucket {
    std::vector<Block> chunks;
    std::uint64_t size() const {
      std::uint64_t n = 0;
      for (const Block& c : chunks) n += c.n;
      return n;
    }
  };

  unsigned bits = kBucketRangeBits;  // of a range
  unsigned ranges = 0;  // ranges that hold a label so far
  std::vector<Bucket> buckets;  // bucket (a, b) at b (b + 1) / 2 + a

  EdgeBuckets() = default;
  EdgeBuckets(const EdgeBuckets&) = delete;
  EdgeBuckets& operator=(const EdgeBuckets&) = delete;
  EdgeBuckets(EdgeBuckets&& o) noexcept
      : bits(o.bits), ranges(o.ranges), buckets(std::move(o.buckets)), groups_(std::move(o.groups_)),
        group_n_(std::move(o.group_n_)),
        slabs_(std::move(o.slabs_)), slab_at_(o.slab_at_), slab_left_(o.slab_left_),
        slab_bytes_(o.slab_bytes_), take_now_(o.take_now_) {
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
  // Takes over the edges of o (sealed, as this one, with the same range
  // size): its chunks follow this store's chunks of the same bucket, and
  // its slabs become this store's.
  void absorb(EdgeBuckets&& o);
  // The memory of every slab, for `f(data, bytes)`.
  template <class F>
  void for_each_mapping(F&& f) const;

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
  struct Slab {
    unsigned char* data;
    std::size_t bytes;
  };
  std::vector<Slab> slabs_;
  unsigned char* slab_at_ = nullptr;
  std::size_t slab_left_ = 0;
  std::size_t slab_bytes_ = kSlabBytes;
  bool take_now_ = true;

 public:
  // The size of the slabs taken from now on (at least the largest chunk),
  // and whether their pages are taken at once from the second slab on, as
  // for EdgeBlocks::set_block_bytes.
  void set_slab_bytes(std::size_t bytes, bool take_now) {
    slab_bytes_ = bytes;
    take_now_ = take_now;
  }
};

template <class F>
void EdgeBuckets::for_each_mapping(F&& f) const {
  for (const Slab& s : slabs_) f(s.data, s.bytes);
}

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

// True when the processor has the instructions the vector kernels use.
bool vector_passes_supported();

#if defined(__x86_64__) && defined(__GNUC__)
#define PLEXUS_VECTOR_PASSES 1
#define PLEXUS_VECTOR \
  __attribute__((target("avx512f,avx512bw,avx512cd,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2")))

// pack_edges eight edges at a time.
template <unsigned W>
PLEXUS_VECTOR void pack_edges_v(unsigned char* d, const node_t* i, const node_t* j, std::size_t n);
PLEXUS_VECTOR BatchFacts batch_facts_v(const node_t* i, const node_t* j, std::size_t n, std::uint64_t s);
#endif

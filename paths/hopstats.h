// hopstats: the distance profile of one node of an undirected graph.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "types.h"

// ---- the search on the adjacency lists ---------------------------------------

// Level-by-level search from `source` over the lists (J_slap, r_slap) of N
// nodes. Returns N hop distances; a node the search cannot reach keeps the
// value N. O(N + entries) time, the distances and one queue of N labels.
std::vector<node_t> compute_shortest_paths(node_t N, const node_t* J_slap, const offset_t* r_slap,
                                           node_t source);

// Prints "<average> <largest>" and then " <count>" for every distance from 1
// up to the largest, all through "%g", and a newline. The average is the sum
// of the N distances (in label order, as a double) over N - 1. N >= 1.
void dump_avg_max_hist(FILE* out, const node_t* dist, node_t N);

// ---- the search the program runs, straight on the edge list -----------------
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

struct EdgeGraph {
  node_t N = 0;
  std::uint64_t edges = 0;
  EdgeBlocks E;
  std::vector<node_t> source_neighbours;  // of the label given to the reader
};

// Reads an edge list (the rules of the suite's edge-list reader, the same
// errors) and notes the neighbours of `source` on the way (none when it is
// negative).
EdgeGraph read_edge_graph(FILE* f, std::int64_t source);

// How the search chooses its passes; the defaults suit every graph, tests
// change them to reach each kind of pass on small graphs.
struct SearchTuning {
  std::uint64_t filter_max = 32768;  // seen nodes up to which a pass first tests a filter
  unsigned max_passes = 10;         // passes over the edges before the lists are built
  bool vector = true;               // the AVX-512 passes, where the processor has them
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

void usage(char** argv);

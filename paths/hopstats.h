// hopstats: the distance profile of one node of an undirected graph.
#pragma once
#include <cstdint>
#include <cstdio>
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

// Edges as read, 2^20 to a block, each one packed as i | j << 32.
struct EdgeBlocks {
  struct Block {
    std::uint64_t* e = nullptr;
    std::size_t n = 0;
  };
  std::vector<Block> blocks;
  EdgeBlocks() = default;
  EdgeBlocks(const EdgeBlocks&) = delete;
  EdgeBlocks& operator=(const EdgeBlocks&) = delete;
  EdgeBlocks(EdgeBlocks&& o) noexcept : blocks(std::move(o.blocks)) { o.blocks.clear(); }
  ~EdgeBlocks();
  void push(node_t i, node_t j) {
    if (blocks.empty() || blocks.back().n == kBlockEdges) add_block();
    Block& b = blocks.back();
    b.e[b.n++] = (std::uint64_t)i | (std::uint64_t)j << 32;
  }
  std::uint64_t size() const;
  static constexpr std::size_t kBlockEdges = std::size_t(1) << 20;

 private:
  void add_block();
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

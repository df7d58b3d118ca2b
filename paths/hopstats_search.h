// The search hopstats runs, straight on the edge list: the reader, the
// level passes and the one place that chooses the kernel of every pass.
// Private to the program (hopstats.cpp, hopstats_levels.cpp,
// hopstats_kernel_choice.cpp) and its tests; docs/hopstats.md describes the
// design. The edge store is in hopstats_store.h, the kernels in
// hopstats_kernels.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hopstats_store.h"
#include "types.h"

// Reads an edge list (the rules of the suite's edge-list reader, the same
// errors) and notes the neighbours of `source` on the way (none when it is
// negative). The edges go to the plain store until a label reaches
// `layout.from`; from then on to the buckets, but for those with a label
// beyond `layout.max_ranges` ranges.
//
// With several threads, a regular file of at least `split.min_bytes` is
// read by all of them (hopstats_read.cpp): the file is cut into shares at
// line ends, and each share's common lines are packed into a store of its
// own by whichever thread is free, read in pieces of `split.piece_bytes`. Where a
// share meets a line that needs the general rules, the edges of the lines
// before it are kept and the rest of the file is read as one thread reads
// it, so that messages, warnings and line numbers are those of one thread.
inline constexpr std::size_t kParallelReadMinBytes = std::size_t(1) << 20;
struct ReadSplit {
  std::size_t min_bytes = kParallelReadMinBytes;
  std::size_t piece_bytes = std::size_t(128) << 10;  // a thread's read buffer, in its cache
  // The file is cut into up to this many shares a thread, none below
  // share_min_bytes (but one a thread), handed to whichever thread is free.
  // Each share has a store of its own, and each store's buckets a
  // part-filled last chunk: four shares a thread made er10m 10% faster on
  // 15 threads, but er100m's peak 50 MB larger (6.0 against 5.5 bytes an
  // edge, more than er10m's 5.7).
  unsigned shares_per_thread = 1;
  std::size_t share_min_bytes = std::size_t(2) << 20;
};
EdgeGraph read_edge_graph(FILE* f, std::int64_t source, const BucketLayout& layout = {},
                          const ReadSplit& split = {});

// How the search chooses its passes; the defaults suit every graph, tests
// change them to reach each kind of pass on small graphs. Written with
// designated initialisers ({.filter_max = 0, .max_passes = 10}), so that a
// new field shifts nothing.
struct SearchTuning {
  std::uint64_t filter_max = 32768;  // seen nodes up to which a pass first tests a filter
  unsigned max_passes = 10;          // passes over the edges before the lists are built
  bool vector = true;                // the AVX-512 passes, where the processor has them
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
  // With `vector`, the vector passes' order of work in portable code
  // (scan_block_p and its kin, hopstats_kernels.h) in place of the AVX-512
  // kernels, on any processor: for the tests.
  bool portable_vector = false;
  // Edges of the plain store from which a pass over it runs on several
  // threads (where the run has them), each on a copy of the states of its
  // own; the marks of the copies are then ORed together.
  std::uint64_t parallel_min_edges = std::uint64_t(1) << 16;
  // Tests: the passes over the plain store on the threads whenever the run
  // has several and the store two blocks, whatever the copies cost.
  bool parallel_always = false;
};

// ---- the choice of the kernels -----------------------------------------------

// The three kinds of pass. A filtered pass, while few nodes are seen, looks
// only at the edges with a seen end and drops nothing; an unreached pass,
// while few nodes are left (scalar kernels only), only at the edges with
// an unreached end; a plain pass reads the states of every edge and drops
// the edges it is done with.
enum class Pass { filtered, unreached, plain };

// The kernels, by what they run over. "Seen": the filter of every seen node
// (kFilterBits, or kByteFilterSlots for bytes); "front": the filter of the
// front of a bucket's window, made for the bucket; "unreached": the filter
// of the unreached nodes; "register": the two filters in registers of the
// vector passes (the low one alone for register_one).
enum class Kernel {
  register_one,     // register_filtered_block_v<W, false>
  register_both,    // register_filtered_block_v<W, true>
  vector_scan,      // scan_block_v: both states of every edge, drops nothing
  vector_plain,     // plain_block_v
  byte_seen,        // byte_filtered_block on the seen nodes
  seen,             // filtered_block on the seen nodes
  dense_seen,       // dense_filtered_block on the seen nodes
  dense_unreached,  // dense_filtered_block on the unreached nodes
  byte_front,       // byte_filtered_block on the window's front
  front,            // filtered_block on the window's front
  dense_front,      // dense_filtered_block on the window's front
  plain,            // plain_block
  apart_filtered,   // filtered_block_apart on the pass's filter (seen or unreached)
  apart_plain,      // plain_block_apart
};

const char* kernel_name(Kernel k);

// Where a kernel runs: the plain store, a bucket (a, b) with b <= a + 1
// (on the state array itself), or one whose ranges lie apart.
enum class Where { store, bucket_near, bucket_apart };

// The facts of a pass that the choice reads.
struct PassFacts {
  Pass pass = Pass::plain;
  bool vector = false;     // the vector kernels can run
  std::uint64_t seen = 0;  // seen nodes of the graph
  Where where = Where::store;
  // For a bucket: its edges, and the seen and front nodes of its two ranges.
  std::uint64_t bucket_edges = 0;
  std::uint64_t window_seen = 0;
  std::uint64_t window_front = 0;
};

// The kind of the next pass with `seen` of the N nodes seen.
Pass choose_pass(std::uint64_t seen, std::uint64_t N, bool vector, const SearchTuning& tune);

// The kernel that runs where `f` says.
Kernel choose_kernel(const PassFacts& f, const SearchTuning& tune);

// ---- the search ----------------------------------------------------------------

// The number of nodes at each distance 0, 1, 2, ... from `source` (< N);
// the edge blocks are consumed. With `dist` (N entries) also each node's
// distance, N for the nodes not reached.
std::vector<std::uint64_t> level_sizes(EdgeGraph& g, node_t source, node_t* dist,
                                       const SearchTuning& tune = {});

// The result line from the level sizes, the same bytes as dump_avg_max_hist
// of the distances when N * N <= 2^53 (the sum of distances is then exact
// in any order).
void dump_level_sizes(FILE* out, const std::vector<std::uint64_t>& sizes, node_t N);

// Edge lists and the compressed adjacency form (r_slap, J_slap, W_slap).
//
// The lists of node i occupy J_slap[r_slap[i] .. r_slap[i+1]-1]. Entries
// stand in edge order (a stable distribution by the first endpoint); in the
// undirected form the list of v holds first the second endpoints of the
// edges that name v first, then the first endpoints of the edges that name
// v second, each in file order. Nothing is sorted or merged.
//
// Arrays are std::vectors owned by the caller. Readers that find no entry
// leave the caller's output vectors as they were.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

// ---- queries on the lists -------------------------------------------------

// Number of entries of node i.
inline int degree(const offset_t* r_slap, node_t i) { return (int)(r_slap[i + 1] - r_slap[i]); }

// Sum of the weights of the entries of i, in list order, from 0.0.
double strength(const offset_t* r_slap, const double* W_slap, int i);

// Sum of the weights of the entries of i whose neighbour is j, in list
// order; N is not used.
double get_neigh_weight(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                        node_t N, node_t i, node_t j);

// ---- the counting sort behind every list build ---------------------------
// The readers below and the programs that keep edges their own way
// (hopstats) build lists in the same three steps: count the entries of
// each owner into r[owner + 1] (r zeroed, N + 1 offsets), turn the counts
// into offsets with counts_to_offsets, then place every entry, in the
// order of the entries, at the slot ListFill gives its owner. The lists
// keep the order in which the entries come (a stable distribution).

// r[v + 1] holds the number of entries of v on entry; on return r[v] is
// where the list of v begins (r[0] = 0) and r[N] the number of entries.
inline void counts_to_offsets(offset_t* r, node_t N) {
  r[0] = 0;
  for (node_t v = 0; v < N; ++v) r[v + 1] += r[v];
}

// The fill positions of the lists of offsets r, kept in `pos` (N
// offsets of the caller's).
class ListFill {
 public:
  ListFill(const offset_t* r, node_t N, offset_t* pos) : pos_(pos) {
    for (node_t v = 0; v < N; ++v) pos_[v] = r[v];
  }
  // The slot of the next entry of `owner`.
  offset_t slot(node_t owner) { return pos_[owner]++; }

 private:
  offset_t* pos_;
};

// ---- one-pass builders ------------------------------------------------------
// The readers as the programs use them: the file is parsed once, the
// endpoint counts are kept while parsing and the edges are distributed
// straight into the lists, so that at most the edges and the lists are alive
// at once. The results equal those of the step-by-step readers of the
// classic interface (read_ij, convert_ij2slap, read_slap and their kin),
// which the tests keep as the reference (tests/literal/slap_literal.h).

struct Graph {
  node_t N = 0;
  offset_t K = 0;                  // number of entries
  std::vector<offset_t> r_slap;    // N+1 offsets (empty when K = 0)
  std::vector<node_t> J_slap;      // K neighbours
  std::vector<double> W_slap;      // K weights (weighted readers only)
};

enum class Form { undirected, out_lists, in_lists };

// Reads `f` into the form asked for; weighted adds W_slap.
Graph read_graph(FILE* f, Form form, bool weighted = false);

// Reads a directed edge list once and builds both the out-lists and the
// in-lists (both with the same N).
void read_graph_both(FILE* f, Graph& out, Graph& in);

// With several threads (threads.h), read_graph and read_graph_both build
// the lists of inputs of at least this many edges on all of them
// (parallel_build.h), the same lists as on one thread. The tests lower it
// to build small inputs that way; 0 restores the default, 2^20.
void set_parallel_build_edges(std::uint64_t edges);

// The edges of `f` as two arrays, in input order (I[e] -> J[e]); returns
// their number. For the programs that work on the edges themselves.
offset_t read_edge_arrays(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J);

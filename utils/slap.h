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

// ---- the reference forms ----------------------------------------------------
// read_ij, convert_ij2slap, convert_ij2slap_N, read_slap, read_slap_dir,
// read_slap_dir_incoming, convert_slap2ij, find_max and their weighted
// counterparts below keep the library's classic interface, step by step
// (edge arrays first, then the lists). No program calls them: the programs
// read through the one-pass builders at the end of this header, and the
// tests use these forms as the reference the builders must equal.

// ---- unweighted (edge lists of lines "I J") --------------------------------

// Reads the edge list into I and J (K entries each); returns K.
offset_t read_ij(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J);

// Counting sort of the K edges (I[e] -> J[e]) into lists indexed by I.
// Returns N = 1 + the largest label; with K = 0 returns 0 and builds nothing.
node_t convert_ij2slap(const node_t* I, const node_t* J, offset_t K,
                       std::vector<offset_t>& r_slap, std::vector<node_t>& J_slap);

// The same with the caller's N (every label must be below it); K may be 0.
node_t convert_ij2slap_N(const node_t* I, const node_t* J, offset_t K, node_t N,
                         std::vector<offset_t>& r_slap, std::vector<node_t>& J_slap);

// Undirected form: every edge in both directions, K = twice the edges.
void read_slap(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap,
               std::vector<offset_t>& r_slap);
// Out-lists (the list of i holds the j of the lines "i j"), K = edges.
void read_slap_dir(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap,
                   std::vector<offset_t>& r_slap);
// In-lists (the list of j holds the i of the lines "i j"), K = edges.
void read_slap_dir_incoming(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap,
                            std::vector<offset_t>& r_slap);

// Writes (i, J_slap[p]) for every entry, node by node, into the caller's
// arrays, which must hold r_slap[N] entries. Nothing for N <= 0.
void convert_slap2ij(const node_t* J_slap, const offset_t* r_slap, std::int32_t N, node_t* I,
                     node_t* J);

// Largest of the n (>= 1) values.
std::uint32_t find_max(const std::uint32_t* v, std::uint32_t n);

// Number of entries of node i.
inline int degree(const offset_t* r_slap, node_t i) { return (int)(r_slap[i + 1] - r_slap[i]); }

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

// ---- weighted (lines "I J [W]") -------------------------------------------

offset_t read_ij_w(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J,
                   std::vector<double>& W);
node_t convert_ij2slap_w(const node_t* I, const node_t* J, const double* W, offset_t K,
                         std::vector<offset_t>& r_slap, std::vector<node_t>& J_slap,
                         std::vector<double>& W_slap);
void read_slap_w(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap,
                 std::vector<offset_t>& r_slap, std::vector<double>& W_slap);

// Sum of the weights of the entries of i, in list order, from 0.0.
double strength(const offset_t* r_slap, const double* W_slap, int i);

// Sum of the weights of the entries of i whose neighbour is j, in list
// order; N is not used.
double get_neigh_weight(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                        node_t N, node_t i, node_t j);

// ---- one-pass builders ------------------------------------------------------
// The readers above as the programs use them: the file is parsed once, the
// endpoint counts are kept while parsing and the edges are distributed
// straight into the lists, so that at most the edges and the lists are alive
// at once. The results equal those of the readers above.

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

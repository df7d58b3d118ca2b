// The step-by-step readers of the library's classic interface: the edge
// arrays first (read_ij), then the lists by a counting sort of the arrays
// (convert_ij2slap), the undirected form being every edge in both
// directions. They are the plain form the one-pass builders of slap.h
// (read_graph, read_graph_both) must equal, list for list; no program
// calls them. The rules of the lines and their errors are the suite's edge
// scanner's (edge_scan.h), the same as the builders'.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "slap.h"
#include "types.h"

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

// ---- weighted (lines "I J [W]") -------------------------------------------

offset_t read_ij_w(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J,
                   std::vector<double>& W);
node_t convert_ij2slap_w(const node_t* I, const node_t* J, const double* W, offset_t K,
                         std::vector<offset_t>& r_slap, std::vector<node_t>& J_slap,
                         std::vector<double>& W_slap);
void read_slap_w(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap,
                 std::vector<offset_t>& r_slap, std::vector<double>& W_slap);

// The weighted lists of a form step by step: the edge arrays (read_ij_w),
// swapped for the in-lists, with the reversed copy appended for the
// undirected form, then the counting sort (convert_ij2slap_w).
struct LiteralLists {
  std::vector<offset_t> r;
  std::vector<node_t> J;
  std::vector<double> W;
};
LiteralLists read_lists_w(FILE* f, Form form);

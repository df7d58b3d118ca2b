// triad_w: weighted clustering coefficient of Barrat et al., per node and
// averaged over the graph.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "types.h"

// Scratch of the node coefficient, for one graph. Between two calls `w` and
// `bits` are all zero; the sorted lists of large nodes are kept for later
// calls.
struct TriadScratch {
  node_t n;                                // the nodes of the graph
  std::unique_ptr<double[]> w;             // n entries: w(i, h) for the neighbours h of i
  std::unique_ptr<std::uint64_t[]> bits;   // bit h: h closes a triangle at i
  std::vector<node_t> closing;      // the distinct h whose bit is set
  std::vector<double> c;            // contributions of one list (dense nodes)
  std::vector<std::uint64_t> found; // positions in one list, with their labels
  // The list of a large node j sorted by label, as (label << 32 | position
  // in the list), built the first time it pays: sorted[sorted_at[j] ...].
  std::vector<std::uint64_t> sorted;
  std::vector<std::uint64_t> sorted_at;
  // `w` and `bits` are zeroed by writing them, on `threads` threads at
  // once when more than one is given (not from within a job of the pool).
  // Written before they are read, their fresh pages are never the shared
  // zero page, whose replacement at a first write would stop every thread
  // of the process to flush its translations.
  explicit TriadScratch(node_t N, unsigned threads = 1);
};

// C_i of node i: T / ((k_i - 1) s_i), where T adds (w_ij + w(i,h)) / 2 over
// the entries j of i and the entries h of j, in list order, for every h != i
// with w(i,h) > 0, and w(i,h) is the total weight of the entries of i that
// name h; 0 when k_i <= 1. Returns the very double the literal scan gives
// (same additions in the same order), at the cost of the wedges at i
// (the sum of k_j over the entries j of i) instead of k_i times that, and
// less where j has many more entries than i has neighbours that close a
// triangle. Also gives k_i through `k`.
double triad_w_node(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                    node_t N, node_t i, TriadScratch& s, int& k);

// C_i of every node into c[0 .. N-1], as triad_w_node computes it, on
// every thread of the run (each C_i is computed whole by one thread, so the
// doubles do not depend on the thread count). c is only written: fresh
// memory takes its pages on the threads that fill it. Where few nodes can
// close a triangle, those are found first by listing the triangles, and the
// others get T = +0.0 without a scan of their wedges (the same doubles).
void triad_w_coefficients(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                          node_t N, double* c);

// Calls on_node(ctx, i, k_i, C_i) for every node i = 0 .. N-1 in increasing
// order, C_i from triad_w_coefficients.
void triad_w_nodes(const node_t* J_slap, const offset_t* r_slap, const double* W_slap, node_t N,
                   void (*on_node)(void*, node_t, offset_t, double), void* ctx);

// The mean of C_i over the N nodes (summed in node order, then divided by
// N; 0 / 0 for N = 0). With show non-zero writes "%d %u %0.14g\n" with i,
// k_i and C_i for every node to `detail`.
double avg_triad_w(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                   node_t N, int show, FILE* detail = stderr);

// Banner and "Usage: %s <graph_in> [SHOW]" on standard output.
void usage(char** argv);

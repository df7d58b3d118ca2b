// assort_r: Newman's degree assortativity coefficient r, the Pearson
// correlation of the degrees at the two ends of an edge, for an undirected
// graph, and its out-in form for a directed one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

// What r is computed from, in exact integers. Undirected: every line is an
// edge taken in both directions (a self-loop too, and a repeated edge as
// often as it occurs), the degrees those of kvec (a self-loop counts 2);
// directed: every line is an arc i -> j, with x = k_out(i) and y = k_in(j).
struct AssortSums {
  std::uint64_t m = 0;  // lines (edges or arcs)
  unsigned __int128 sxy = 0;  // over the lines: k_i k_j (undirected), k_out(i) k_in(j) (directed)
  unsigned __int128 sx = 0, sy = 0;    // over the lines: x and y
  unsigned __int128 sxx = 0, syy = 0;  // over the lines: x^2 and y^2
};

// Reads `f` once, keeping the edges and counting the degrees, then adds up
// the sums with one pass over the edges. Memory: the edges (8 bytes each)
// and the degrees.
AssortSums read_assort_sums(FILE* f, bool directed);

// r from the sums: (m Sxy - Sx Sy) / sqrt((m Sxx - Sx^2)(m Syy - Sy^2)),
// the numerator and the two variances exact (128-bit integers, long double
// only beyond them). An undirected graph has Sx = Sy, Sxx = Syy, and r is
// taken without the square root. NaN when a variance is 0 (no edges, or
// every edge end of the same degree, as in a ring or a complete graph).
double assort_r(const AssortSums& s);

// Banner and "Usage: %s <graph_in> [DIR]" on standard output.
void usage(char** argv);

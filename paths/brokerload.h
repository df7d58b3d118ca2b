// brokerload: betweenness dependencies of every node of an undirected graph
// on the shortest paths that start at a range of source nodes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

// For every source s from `first` to `last` (or N - 1, whichever is
// smaller; none when first >= N or first > last, compared unsigned), adds
// the dependency of s on every node, in source order, and returns the N sums.
// Parallel edges count as distinct shortest paths; self-loops are ignored.
// O(sources * (N + entries)) time; a few arrays of N entries, nothing
// allocated per source. Path counts are doubles (exact up to 2^53); a source
// whose counts overflow the double range is redone with counts that carry a
// separate exponent.
//
// On several threads each thread searches into dependency arrays of its
// own, `arrays_per_thread` of them (0: as many as the memory allowance of
// the run gives, at most 64), which are added into the totals in source
// order; the result does not depend on either count.
std::vector<double> compute_brokerload(node_t N, const node_t* J_slap, const offset_t* r_slap,
                                       std::uint32_t first, std::uint32_t last,
                                       unsigned arrays_per_thread = 0);

// Prints the N values, one "%g\n" line each.
void dump_cB(FILE* out, const double* cB, node_t N);

void usage(char** argv);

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

void usage(char** argv);

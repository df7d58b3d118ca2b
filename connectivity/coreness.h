// coreness: the core number of every node of an undirected graph, and the
// sizes of its k-shells.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

// The core number of every node: the largest k such that the node belongs
// to a subgraph in which every node has degree at least k. Degrees are
// counted as the lists hold them: a self-loop adds 2 (its node stands twice
// in its own list, and removing other nodes never removes it), a repeated
// edge once per copy. Batagelj and Zaversnik's peeling: the nodes in
// buckets by current degree, taken in increasing order, each lowering the
// degree of its neighbours that still have a larger one. O(N + entries)
// time; 16 bytes a node (the degrees with the positions in the order, the
// order, the result) and one bucket start per degree up to the largest.
std::vector<offset_t> compute_coreness(const node_t* J_slap, const offset_t* r_slap, node_t N);

// One "%u\n" line per node, in label order.
void print_coreness(FILE* out, const offset_t* core, node_t N);

// The k-shells: "k shell core" for every k from 0 to the largest core
// number, with the number of nodes of core number k (the k-shell, 0 when
// empty) and of core number k or more (the k-core). Nothing when N = 0.
void print_shells(FILE* out, const offset_t* core, node_t N);

void usage(char** argv);

// kvec_io: the in- and out-degree of every node of a directed graph given
// as an edge list of arcs "I J" (I -> J).
#pragma once
#include <cstdio>
#include <vector>

#include "types.h"

// Reads the arcs of `f` and counts, for every node, the arcs that end at it
// (k_in: the second column) and those that start from it (k_out: the first
// column), without building any list; a self-loop adds 1 to both. Returns
// N (the largest label plus one, 0 without arcs); kin and kout receive N
// counts each.
node_t read_degrees_io(FILE* f, std::vector<offset_t>& kin, std::vector<offset_t>& kout);

// One line "k_in k_out" per node, in label order.
void print_degrees_io(FILE* out, const offset_t* kin, const offset_t* kout, node_t N);

// Banner and "Usage: %s <graph_in>" on standard output.
void usage(char** argv);

// kvec: the degree sequence of an undirected graph given as an edge list.
#pragma once
#include <cstdio>
#include <vector>

#include "types.h"

// Writes r_slap[i+1] - r_slap[i] for i = 0 .. N-1, one "%u\n" line each:
// the bytes of "%d" for every degree below 2^31, and the true count for the
// one node that may have more entries than that.
void print_kvec(FILE* out, const offset_t* r_slap, node_t N);

// Reads an edge list and counts the entries of every node, as the lists of
// read_slap would hold them (a self-loop counts 2), without building the
// lists. Returns N; deg receives N counts.
node_t read_degrees(FILE* f, std::vector<offset_t>& deg);

// Writes deg[0 .. N-1], one "%u\n" line each (as print_kvec).
void print_degrees(FILE* out, const offset_t* deg, node_t N);

void usage(char** argv);

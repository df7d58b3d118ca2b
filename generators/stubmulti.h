// stubmulti: a random multigraph with a given degree sequence (the
// configuration model, self-loops and multiple edges kept).
#pragma once
#include <cstdio>

// Checks the sequence (stubs.h), then joins its stubs in random pairs, two
// uniform draws per pair (rand_below_uniform), printing each edge
// "%d %d\n" (smaller label first) on `out` the moment it is formed: S/2
// lines. O(S) time and memory.
void sample_graph_conf_nocheck(const int* degs, int N, FILE* out);

void usage(char** argv);

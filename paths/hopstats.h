// hopstats: the distance profile of one node of an undirected graph.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

// Prints "<average> <largest>" and then " <count>" for every distance from 1
// up to the largest, all through "%g", and a newline. The average is the sum
// of the N distances (in label order, as a double) over N - 1. N >= 1.
void dump_avg_max_hist(FILE* out, const node_t* dist, node_t N);

void usage(char** argv);

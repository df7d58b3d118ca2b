// mutualreach: the strongly connected components of a directed graph, by
// the two passes of Kosaraju's method (scc_search.h).
#pragma once
#include <cstdint>
#include <cstdio>

#include "scc_search.h"
#include "types.h"

// For components 1 .. num, in that order: "%d" of its size and, when `show`
// is set, ":" and " %d" for each member in increasing label order; then a
// newline. `marks` holds the component number of each of the N nodes.
void print_components(FILE* out, const std::int32_t* sizes, node_t num, const node_t* marks,
                      node_t N, bool show);

void usage(char** argv);

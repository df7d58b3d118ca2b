// mutualreach: the strongly connected components of a directed graph,
// numbered and printed as the two passes of Kosaraju's method number them
// (scc_search.h): the component of the node that finishes last in the
// forward search comes first.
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

// reachsets: the components of a directed graph that contain one node: its
// IN-component (the nodes that reach it), its OUT-component (the nodes it
// reaches), its weakly and its strongly connected component.
//
// The edge list of `f` is read once, from its current position to the end,
// in the graph forms the requested components need; each component is then
// found by breadth-first searches from the node (reachsets_bfs.h) and its
// line ("IN: %d" and so on, with the members " %d" in increasing label
// order when `show` is set) appended to `text`, in the order IN, OUT, WCC,
// SCC. A node that is not a label of the graph (0 .. N-1) ends the process
// with status 3. The program writes `text` once the last line is done, so
// that a failure (memory above all) leaves nothing on standard output.
// docs/reachsets.md describes the reading and the searches.
#pragma once
#include <cstdio>
#include <string>

#include "types.h"

enum : unsigned { COMP_IN = 1, COMP_OUT = 2, COMP_WCC = 4, COMP_SCC = 8 };

// The components of a keyword (IN, OUT, INOUT, WCC, SCC or ALL in any
// case) as COMP_ bits; 0 for any other word.
unsigned select_components(const char* keyword);

// Reads f and appends the line of every component in `which`.
void compute_components(FILE* f, int node, unsigned which, bool show, std::string& text);

void usage(char** argv);

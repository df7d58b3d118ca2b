// reachsets: the components of a directed graph that contain one node: its
// IN-component (the nodes that reach it), its OUT-component (the nodes it
// reaches), its weakly and its strongly connected component.
//
// Each operation reads the edge list of `f` from its current position to the
// end, builds the graph form it needs, appends its line ("IN: %d" and so on,
// with the members " %d" in increasing label order when `show` is set) to
// `text` and rewinds `f`, so that the next operation reads the file again.
// A node that is not a label of the graph (0 .. N-1) ends the process with
// status 3. The program writes `text` once the last operation is done, so
// that a failure in any of them (memory above all: each builds its own
// graph) leaves nothing on standard output.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "types.h"

void compute_comp_in(FILE* f, int node, bool show, std::string& text);
void compute_comp_out(FILE* f, int node, bool show, std::string& text);
void compute_wcc(FILE* f, int node, bool show, std::string& text);
void compute_scc(FILE* f, int node, bool show, std::string& text);

// Appends "<label>: <size>", then " %d" for every node whose mark equals
// `mark` when `show` is set, then a newline. `size` is the number of such
// marks; the room for the line is taken first (or the out-of-memory exit).
void print_component(std::string& text, const char* label, std::int32_t size,
                     const node_t* marks, node_t N, node_t mark, bool show);

// The operations of a component keyword, in the order they run: IN, OUT,
// INOUT, WCC, SCC or ALL in any case. Returns false for any other word.
using component_op = void (*)(FILE*, int, bool, std::string&);
bool select_components(const char* keyword, std::vector<component_op>& ops);

void usage(char** argv);

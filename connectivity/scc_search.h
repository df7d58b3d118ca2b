// The depth-first searches behind the connectivity programs: one search
// tree (dfs), a forest in label order with its finishing order
// (components), and the second pass of Kosaraju's method over the reversed
// graph (components_rev).
//
// Marks: 0 for a node not yet visited, otherwise the number (from 1) of the
// tree that visited it. No search recurses natively, so a path of any
// length is searched on the default stack: dfs and components keep their
// calls on an explicit stack and visit, mark and finish nodes in exactly
// the order of the recursive definition; where only the set of marked nodes
// matters (components_rev, mark_reachable) it is found breadth first, and
// strong_components gives the numbering of the two passes in one.
#pragma once
#include <cstdint>
#include <vector>

#include "types.h"

// One search from `start` over the lists (J_slap, r_slap): marks every node
// reached through unmarked nodes with `tree`, neighbours in list order, and
// stores each node at the next free position of `order` when all its
// neighbours are done. The position counter `time` lives inside dfs and
// persists between calls; a set `reset` flag restarts it at 0. `order` may
// be null when the finishing order is not wanted (the counter still runs).
// Returns the number of nodes this call marked. O(nodes and arcs reached).
node_t dfs(node_t start, const node_t* J_slap, const offset_t* r_slap, node_t tree,
           node_t* marks, node_t* order, int reset);

// A search forest over nodes 0 .. N-1 in increasing label order: every node
// still unmarked starts tree number (trees so far + 1). marks (N), order
// (N, the finishing order of the whole forest) and sizes (N+1, entry t the
// number of nodes of tree t, entry 0 unused) are replaced. Returns the
// number of trees. O(N + arcs).
node_t components(const node_t* J_slap, const offset_t* r_slap, node_t N,
                  std::vector<node_t>& marks, std::vector<node_t>& order,
                  std::vector<std::int32_t>& sizes);

// The reverse pass: over the reversed lists, the nodes of the forward
// finishing order `order` (N entries) taken from the last to the first;
// each one still unmarked starts the next component. marks (N, component
// numbers from 1) and sizes (N+1) are replaced. Returns the number of
// components. O(N + arcs).
node_t components_rev(const node_t* J_slap, const offset_t* r_slap, node_t N,
                      const node_t* order, std::vector<node_t>& marks,
                      std::vector<std::int32_t>& sizes);

// The strongly connected components in one depth-first pass (Pearce's
// variant of Tarjan's method, iterative), numbered as components_rev after
// components numbers them: the search forest is the same, each component
// is complete when its first-visited node finishes, and components_rev
// numbers components by decreasing finishing time of that node, so the
// numbers are the completion order reversed. comp (N entries) receives the
// component numbers and sizes (N+1) the sizes; returns their count. Reads
// the out-lists only. O(N + arcs).
node_t strong_components(const node_t* J_slap, const offset_t* r_slap, node_t N,
                         std::vector<node_t>& comp, std::vector<std::int32_t>& sizes);
// The same for lists that are no longer needed: they are packed in place
// to `bits` bits a label (label_bits(N) unless given, never fewer;
// packed_labels.h) when they fit in that form, so that more of them stay
// in cache while the search jumps from list to list, and are read as they
// are otherwise. J_slap is left empty either way.
node_t strong_components(std::vector<node_t>&& J_slap, const offset_t* r_slap, node_t N,
                         std::vector<node_t>& comp, std::vector<std::int32_t>& sizes);
node_t strong_components(std::vector<node_t>&& J_slap, const offset_t* r_slap, node_t N,
                         unsigned bits, std::vector<node_t>& comp,
                         std::vector<std::int32_t>& sizes);

// Marks with `mark` the start node and every node it reaches through
// unmarked nodes, breadth first, and returns their number: the nodes that a
// dfs from `start` would mark, found with fewer waits on memory. Marks must
// have room for every label of the lists. O(nodes and arcs reached).
node_t mark_reachable(node_t start, const node_t* J_slap, const offset_t* r_slap, node_t mark,
                      node_t* marks);

// Nodes grouped by their mark (0 .. count): the nodes carrying each mark in
// increasing label order, back to back in `members` (N entries); the group
// of mark t >= 1 occupies members[start[t-1] .. start[t]-1], and unmarked
// nodes, if any, come first. For listings that would otherwise scan all N
// marks once per group. O(N + count).
void group_by_mark(const node_t* marks, node_t N, node_t count, std::vector<node_t>& start,
                   std::vector<node_t>& members);

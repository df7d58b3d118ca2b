// The reach of one node, found breadth first on every thread: the set of
// nodes a search from the node marks, as bits. Only the set is wanted (its
// size and its members in label order), and it does not depend on the order
// of the visits, so the levels are searched side by side.
//
// The search is level-synchronous and direction-optimizing, as the GAP
// benchmark suite's bfs.cc: a level is expanded top-down (every frontier
// node's lists, a node claimed by setting its bit atomically) while the
// frontier is small, and bottom-up (every unvisited node looks for a
// frontier node among its lists in the other direction, and stops at the
// first) while the frontier holds a large share of the arcs. Levels with
// few arcs run on the calling thread alone, so a long path costs no more
// than a plain queue.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

// The lists one step of a search follows from a node: one form (out-lists,
// in-lists) or two (both, for the weak component). Every form has the
// same N nodes. A node's neighbours are the entries of its list in each
// form.
struct StepLists {
  const node_t* J[2] = {nullptr, nullptr};
  const offset_t* r[2] = {nullptr, nullptr};
  unsigned forms = 0;
  std::uint64_t entries = 0;  // the entries of all forms

  void add(const node_t* J_slap, const offset_t* r_slap, offset_t K) {
    J[forms] = J_slap;
    r[forms] = r_slap;
    ++forms;
    entries += K;
  }
};

// A set of nodes 0 .. N-1, one bit each (bit v & 63 of word v >> 6).
struct NodeBits {
  node_t N = 0;
  std::vector<std::uint64_t> words;
  bool has(node_t v) const { return (words[v >> 6] >> (v & 63)) & 1; }
};

// Marks in `seen` (replaced: N nodes) the start node and every node it
// reaches over `down`, and returns their number. `up` is the same arcs
// the other way round (the in-lists of out-lists, or `down` itself for
// symmetric lists) for the bottom-up levels, or null to search top-down
// only. start < N. O(nodes and arcs reached), plus N/64 words for each
// bottom-up level.
node_t reach_bits(node_t start, node_t N, const StepLists& down, const StepLists* up,
                  NodeBits& seen);

// Levels whose frontier nodes and arcs to examine are fewer than this run
// on the calling thread. The tests lower it to search small graphs on
// several threads; 0 restores the default.
void set_reach_parallel_level(std::uint64_t work);

// The number of nodes in both sets (of the same N).
node_t count_common(const NodeBits& a, const NodeBits& b);

// Replaces a by its intersection with b.
void intersect(NodeBits& a, const NodeBits& b);

// Appends " %d" for every member of `set`, in increasing label order;
// `size` is their number. Large sets are formatted in parts side by side.
void append_members(std::string& text, const NodeBits& set, node_t size);

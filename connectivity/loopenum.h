// loopenum: the elementary cycles of a graph, counted by length, by
// Johnson's search with blocked flags and B lists.
//
// The graph is read as undirected (every edge stored in both directions)
// and the search runs over that symmetric set of arcs: a cycle of three or
// more nodes is found once per direction of travel, an edge u-v gives the
// cycle u -> v -> u, and a self-loop gives two cycles of length 1.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "stack.h"
#include "textout.h"
#include "types.h"

struct cycle_search {
  node_t N = 0;                    // number of nodes
  offset_t K = 0;                  // number of stored arcs
  const node_t* J_slap = nullptr;  // neighbour lists (K entries)
  const offset_t* r_slap = nullptr;  // list offsets (N+1 entries)
  stack* path = nullptr;           // the current path, start node at the bottom
  std::int32_t max_length = 0;     // longest cycle length searched
  std::uint32_t num_lengths = 0;   // max_length + 1: lengths 2 .. max_length are printed
  // counts[L]: cycles of length L found, for L = 0 .. min(max_length, N).
  // A path holds each node at most once, so no cycle is longer than N; the
  // lengths beyond N have no entry and print as 0.
  std::vector<double> counts;
  std::vector<std::uint32_t> B_len;  // length of each node's B list
  std::vector<std::uint32_t> B;    // the B list of w in B[r_slap[w] ..]
  std::vector<std::uint8_t> blocked;  // 1 while the node is blocked
  std::uint8_t show = 0;           // list every cycle on `listing`

  // Work space of the iterative search, N entries each unless noted.
  std::vector<offset_t> cursor;    // next list position of each node on the path
  std::vector<std::uint8_t> found;   // found flag of each node on the path
  std::vector<node_t> unblock_stack;  // pending calls of unblock
  std::vector<std::uint8_t> alive;   // in the search subgraph of the current start
  std::vector<offset_t> live_deg;  // neighbours in the search subgraph (2-core peeling)
  std::vector<node_t> peel_queue;
  std::vector<node_t> touched;     // nodes whose flags or B list may be set
  std::vector<node_t> stamp;       // start node + 1 when touched from that start
  std::vector<offset_t> mult;      // entries of each neighbour in the start's list
  OutBuf* listing = nullptr;       // where cycles go when `show` is set
  // Called after each listed cycle when set (the ordered listing of
  // several threads, loopenum.cpp).
  void (*after_listed)(void*) = nullptr;
  void* after_listed_ctx = nullptr;
  // Bytes of listed cycles a thread keeps of its stretch of starts before
  // it waits for its turn to write them (several threads only).
  std::size_t listing_room = std::size_t(1) << 20;
};

// Sets up the search over the lists (N nodes, K arcs): every array sized and
// zeroed, counts for lengths 0 .. min(max_length, N) (max_length must be
// >= 0), the path created with stack_create. The record does not own the
// lists or `path`.
void cycle_search_init(cycle_search& cs, node_t N, offset_t K, const node_t* J_slap,
                       const offset_t* r_slap, stack* path, std::int32_t max_length, bool show,
                       OutBuf* listing);

// For every start node s = 0 .. N-1: clears the flags and B lists and runs
// circuit(s, s). Each elementary cycle of at most max_length arcs is counted
// once, from its smallest node; the work per start is confined to the part
// of the graph that can hold a cycle through s (see loopenum.cpp).
void loopenum(cycle_search& cs);

// Johnson's search from v for cycles back to s over nodes >= s, within the
// search subgraph that loopenum prepares for s (`alive`): 1 when a cycle
// was closed below v or the length limit cut a branch, else 0. Iterative:
// the path itself holds the suspended calls.
int circuit(cycle_search& cs, node_t s, node_t v);

// Unblocks u and, in turn, the blocked members of its B list, last first.
void unblock(cycle_search& cs, node_t u);

// Adds v to the B list of w unless it is there already.
void set_B(cycle_search& cs, node_t v, node_t w);

// "%d %1.20g\n" with L and the count of length L for L = 2 .. num_lengths - 1:
// counts[L] up to N, then 0 for the lengths no cycle can have, streamed.
void print_counts(FILE* out, const cycle_search& cs);

void usage(char** argv);

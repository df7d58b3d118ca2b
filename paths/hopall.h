// hopall: the distances between all pairs of nodes of an undirected graph,
// or between a random sample of sources and every node.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

// Sources searched together: one bit of a 64-bit word per source.
inline constexpr unsigned kHopBatch = 64;

// A level is pulled (every node not yet reached from all sources reads its
// neighbours) rather than pushed (the frontier's nodes write theirs) when
// the entries of the frontier's nodes, times alpha, reach all entries: a
// pull stops at a node as soon as it has every bit, so it reads far fewer
// than all entries once most nodes are reached. Measured on 20k-node graphs
// (random, 200k edges; grown, m = 3), all sources: alpha 8 took 0.29 s and
// 0.235 s, every level pushed 0.67 s and 0.53 s, every level pulled 0.39 s
// and 0.33 s; 4 and 16 within 4% of 8. Alpha 0 pushes every level; the
// largest alpha pulls every level whose frontier has an entry.
inline constexpr unsigned kHopPullAlpha = 8;
bool hop_level_pulls(std::uint64_t frontier_entries, std::uint64_t entries, unsigned alpha);

// The counts of a set of searches over the ordered pairs (s, t), s a
// source and t != s: at[d] pairs at distance d >= 1 (at[0] stays 0). The
// vector is as long as the largest distance met plus one.
struct HopCounts {
  std::vector<std::uint64_t> at;
  std::uint64_t sources = 0;
};

// The per-node words of one batch, allocated once per graph and reused by
// every batch (each batch clears what it uses).
struct HopScratch {
  std::vector<std::uint64_t> seen;      // bit k: reached from source k
  std::vector<std::uint64_t> frontier;  // bit k: reached from source k at the last level
  std::vector<std::uint64_t> next;      // bits found at the level being built
  std::vector<node_t> level;            // the nodes of the frontier
  std::vector<node_t> found;            // the nodes given bits by the level being built
  explicit HopScratch(node_t N);
};

// Breadth-first searches from the n (1 .. 64) sources src[0 .. n-1] at once
// over the lists (J_slap, r_slap) of N nodes: each node holds a word of "reached
// from source k" bits, and a level ORs the frontier words of a node's
// neighbours into it. Adds the pairs found at each distance to counts.at
// and n to counts.sources. A source given twice counts twice. A pushed
// level costs the entries of the frontier's nodes, so pushed levels cost at
// most 64 plain searches, and far less where the sources' frontiers
// overlap; a level is pulled only when alpha times its frontier's entries
// reach all entries, and then costs the N nodes and at most all entries (a
// node stops reading once it has every bit).
void hop_batch(const node_t* J_slap, const offset_t* r_slap, node_t N, const node_t* src,
               unsigned n, HopScratch& s, HopCounts& counts);
// The same with the push/pull threshold given (tests force either way).
void hop_batch(const node_t* J_slap, const offset_t* r_slap, node_t N, const node_t* src,
               unsigned n, HopScratch& s, HopCounts& counts, unsigned pull_alpha);

// hop_batch over the sources in batches of 64, in order, into one count.
// The batches are independent: each could run on its own scratch and its
// counts be added afterwards in batch order.
HopCounts hop_counts(const node_t* J_slap, const offset_t* r_slap, node_t N,
                     const std::vector<node_t>& sources);
HopCounts hop_counts(const node_t* J_slap, const offset_t* r_slap, node_t N,
                     const std::vector<node_t>& sources, unsigned pull_alpha);

// Every node 0 .. N-1, in order.
std::vector<node_t> all_sources(node_t N);

// s distinct sources drawn uniformly from 0 .. N-1 with the library's
// generator (a partial Fisher-Yates shuffle: one draw below N - i for the
// i-th source), returned in ascending order. s <= N.
std::vector<node_t> sample_sources(node_t N, node_t s);

// What the counts say about the graph. pairs = sources * (N - 1); the
// average is the distance sum over the reached pairs (0 / 0 when there is
// none); the efficiency is the sum of 1/d over the reached pairs, added in
// order of d as count / d, over pairs (0 / 0 when there is no pair).
struct HopSummary {
  node_t N = 0;
  std::uint64_t sources = 0;
  std::uint64_t pairs = 0;
  std::uint64_t reached = 0;
  std::uint64_t unreached = 0;
  unsigned __int128 distance_sum = 0;
  double average = 0;
  std::uint64_t diameter = 0;  // largest finite distance met; 0 without any
  double efficiency = 0;
};
HopSummary summarise(const HopCounts& c, node_t N);

// The report: a first line "# hopall: exact, all N sources" or "# hopall:
// estimate from S of N sources drawn with seed X", then one "key value"
// line each for nodes, sources, pairs, reachable, unreachable,
// distance_sum, average, diameter and efficiency (the two means "%.10g"),
// then "hops d count" for every d from 1 to the diameter.
void print_hopall(FILE* out, const HopSummary& sum, const HopCounts& c, bool estimate,
                  std::uint32_t seed);

void usage(char** argv);

// talentgrow: a network grown by fitness-weighted preferential attachment
// (the Bianconi-Barabasi model), started from a clique.
#pragma once
#include <cstdint>
#include <cstdio>

#include "cum_distr.h"

// Consecutive draws of one edge that may meet a node already chosen by the
// same new node before the run gives up (see talentgrow).
inline constexpr std::uint32_t kMaxRedraws = 10000000;

// Up to this many edges per new node the targets already chosen are
// searched one by one; beyond it a mark per node is cheaper.
inline constexpr std::int32_t kLinearTargetSearch = 16;

// Edges of the grown network: n0(n0-1)/2 clique edges, then m per node
// beyond the clique. 64-bit, so that no argument can wrap it.
std::uint64_t talentgrow_edge_count(std::int32_t N, std::int32_t m, std::int32_t n0);

// Entries the attachment distribution receives: one per clique node, then
// m + 1 per new node.
std::uint64_t talentgrow_entry_count(std::int32_t N, std::int32_t m, std::int32_t n0);

// a[i] = rand() / RAND_MAX for i = 0 .. N-1 in order (N draws).
void init_fitness_uniform(double* a, std::int32_t N);

// The clique on nodes 0 .. n0-1: edges (i, j), i < j, in increasing i then
// j (first[k] = i, second[k] = j), and the entry (i, a[i] * n0) for every
// node in order. Returns n0(n0-1)/2; the arrays must hold that many.
std::uint32_t init_network(std::int32_t* first, std::int32_t* second, std::int32_t n0,
                           const double* a, cum_distr* distr);

// 1 if j occurs among second[start .. start+len-1], else 0.
int already_neighbour(const std::int32_t* second, std::int64_t start, std::int64_t len,
                      std::int32_t j);

// Builds the clique and grows the network to N nodes, each new node t
// drawing m distinct targets from the attachment distribution (one draw
// per attempt) and then adding (t, m * a[t]) and (target, a[target]) for
// its targets in edge order. The arrays must hold talentgrow_edge_count
// edges; requires 0 < m <= n0 <= N and counts that fit in 32 bits. Returns
// the edge count. A new node whose edge meets only nodes it already links
// to in kMaxRedraws consecutive redraws ends the run with a message and
// status 1 (nothing has been printed by then).
std::uint32_t talentgrow(std::int32_t* first, std::int32_t* second, std::int32_t N,
                         std::int32_t m, std::int32_t n0, const double* a);

// "%d %d\n" with second[k] and first[k], for k = 0 .. K-1.
void dump_graph(FILE* out, const std::int32_t* first, const std::int32_t* second,
                std::uint32_t K);

// "%g\n" with a[i], for i = 0 .. N-1.
void dump_fitness(FILE* out, const double* a, std::int32_t N);

void usage(char** argv);

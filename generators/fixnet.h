// fixnet: an Erdos-Renyi G(N,K) graph. K distinct edges between distinct
// nodes of N are drawn one by one, each pair i > j (1-based) with two
// uniform draws below N plus 1 (rand_below_uniform: rand() mod N up to 2^20
// nodes), self-pairs and repeated pairs drawn again. The pairs
// are held as their codes (i-2)(i-1)/2 + j in the pair tree, which rejects
// repeats and prints the edges in ascending code, larger label first.
#pragma once
#include <cstdint>

#include "iltree.h"

// The distinct pairs the draws can reach, M(M-1)/2 with M the smaller of N
// and RAND_MAX + 1 (0 for N below 2), exactly.
std::uint64_t reachable_pairs(int N);

// The check made before sampling: 0 when the run can go ahead, otherwise a
// message on standard error and STATUS_USAGE. A run asking for at least one
// edge (K > 0) needs N of at least 2, a finite K, and no more edges (the
// smallest whole number not below K) than reachable pairs. K of 0 or less,
// or NaN, asks for no edge and always passes.
int check_request(int N, double K);

// Draws edges until the edge counter (a double starting at 0, one more per
// edge) is no longer below K, and inserts their codes into `tree` (a pair
// tree). Two draws per attempt; the request must have passed
// check_request.
void sample_edges(int N, double K, iltree tree);

void usage(char** argv);

// flipnet: an Erdos-Renyi G(N,p) graph. Every pair i < j of the N nodes,
// in the order i = 0 .. N-2 and j = i+1 .. N-1, gets one draw r of the
// platform generator and is joined when p > r / RAND_MAX; joined pairs are
// written as "i j" lines while sampling, never stored.
#pragma once
#include <cstdint>
#include <cstdio>

// Samples the graph with the process-wide generator and writes its edges
// to `out`. One draw per pair when the threshold of the draws is strictly
// between 0 and RAND_MAX + 1; when it is 0 (no pair can be joined) or
// RAND_MAX + 1 (p above 1: every pair is) the result does not depend on
// the draws and none is made. A p of exactly 1 joins every pair too, the
// draw of RAND_MAX included, with its draws made.
void flip_edges(int N, double p, FILE* out);

void usage(char** argv);

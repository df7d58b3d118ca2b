// assort_w: the weighted average nearest-neighbour degree knn(k) of an
// undirected weighted graph (Barrat et al.), per degree or gathered into
// linear or exponential bins of degree.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "iltree.h"
#include "knntree.h"
#include "types.h"

// Sum over the entries p of i, in list order, of k_{J_slap[p]} * W_slap[p];
// 0 for a node without entries.
double neigh_degs_wsum(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                       node_t i);

// Adds k_nn,i^w = neigh_degs_wsum(i) / strength(i) of every node i to the
// element of its degree k_i, creating it with the first node of that degree.
// The sums of one degree are added in node order. O(N + K) plus one tree
// insertion per distinct degree.
void compute_assort_w(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                      node_t N, iltree t);

// One "%d %2.8g\n" line per degree, ascending: k and knn_sum / (num_nodes k).
void print_knn_nobin(iltree t);

// B bins of equal width from the smallest degree, and bins whose widths grow
// by the factor x: one "%d %2.8g\n" line per non-empty bin, its upper edge
// and the mean k_nn,i^w of its nodes. Nothing for no tree, an empty tree,
// B <= 0 or a factor that is not above 1. Lines go to the tree's stream.
void print_knn_lin(iltree t, int B);
void print_knn_exp(iltree t, double x);

// The bin table of a binned printing. Upper edges are whole numbers in
// increasing order; bins past the one that holds the largest degree are
// always empty and are not stored.
struct knn_bins {
  std::uint32_t B = 0;        // number of bins
  std::vector<double> upper;  // upper edge of each bin, also its label
  std::vector<double> count;  // nodes in the bin
  std::vector<double> sum;    // sum of their k_nn,i^w
};

// Adds the knnsum element to the bin of the smallest upper edge at least its
// degree (the last bin when none is that large). Passed to iltree_map_args.
void aggregate_knn(void* elem, void* bins);

// Banner and usage line on standard output.
void usage(char** argv);

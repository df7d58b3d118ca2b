// clust_k: the clustering spectrum C(k), the mean local clustering
// coefficient of the nodes of each degree k >= 2, unweighted or in the
// weighted form of Barrat et al.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kbins.h"
#include "types.h"

// Per degree k: the number of nodes of degree k and the sum of their
// coefficients, added in node order. Index k up to the largest degree.
struct ClustByDegree {
  std::vector<std::uint64_t> nodes;
  std::vector<double> sum;
};

// The coefficient C_i of every node exactly as triad_w computes it (the
// weights W_slap; all 1 for the unweighted coefficient), gathered by the
// degree k_i.
ClustByDegree compute_clust_k(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                              node_t N);

// One line "k C(k) n_k" per degree k >= 2 that some node has, ascending:
// C(k) = sum / n_k, "%.14g".
void print_clust_k(FILE* out, const ClustByDegree& s);

// One line "lo hi C n" per bin [lo, hi) of `binning` that can hold a degree of
// 2 or more (hi > 2), up to the bin of the largest degree, empty bins
// included: the mean coefficient of the n nodes of degree 2 or more in the
// bin (their sums added in increasing degree), nan for an empty bin.
// Nothing when no node has degree 2 or more.
void print_clust_k_bins(FILE* out, const ClustByDegree& s, const Binning& binning);

// Banner and "Usage: %s <graph_in> [W] [LIN <w> | LOG <b>]" on standard output.
void usage(char** argv);

// tagspread: communities of an undirected graph by label propagation.
//
// Every node starts with its own label; in each epoch the nodes are visited
// in a fresh random order and each takes the label most frequent among its
// neighbours, ties broken at random. Labels are node numbers during the
// propagation and community numbers after normalise_labels.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

// One (label, freq) record of a neighbourhood count.
struct LabelFreq {
  node_t label;
  std::uint32_t freq;
};

// Order of decreasing freq: negative when a has the larger freq, positive
// when b has, 0 on equal freqs (the sign of b.freq - a.freq).
int compare_label_freq_reverse(const LabelFreq& a, const LabelFreq& b);

// Scratch state of the label search, kept for a whole run: a count per
// label (all zero between searches) and the distinct labels of the current
// neighbourhood in order of first appearance. Small neighbourhoods are
// counted without it; the table is made on the first large one.
struct NeighLabels {
  explicit NeighLabels(node_t N);
  node_t n_labels;                  // labels are below this
  std::vector<std::uint32_t> freq;  // n_labels counts, indexed by label
  std::vector<node_t> seen;         // grows to the largest degree met
};

// The label most frequent among the labels label[nb[0..d-1]], the ties in
// order of first appearance in nb and one picked with one draw r of the
// generator (the (r mod a)-th of the a tied labels). A neighbour listed
// twice counts twice. With d = 0 returns `own` and draws nothing.
// O(d); every label must be below the N the scratch was made for.
node_t get_most_common_label(const node_t* nb, unsigned d, const node_t* label, node_t own,
                             NeighLabels& scratch);

// Runs the propagation (synchronous unless `asynchronous`) until an epoch
// changes nothing, or while the epoch counter is at most max_epochs when
// max_epochs > 0 (up to max_epochs + 1 sweeps). Writes "epoch Q flips" on
// `log` for every counted epoch and sets `epochs` to their number. Returns
// the N labels after the last sweep. O(N + K) per epoch.
std::vector<node_t> propagate_labels(const node_t* J_slap, const offset_t* r_slap, node_t N,
                                     offset_t K, std::int64_t& epochs, int max_epochs,
                                     bool asynchronous, FILE* log = stderr);

// Renumbers the labels (each below N) into communities 0 .. nc-1 in order
// of first appearance over the nodes; sizes[g] receives the members of g.
// Returns nc. O(N).
node_t normalise_labels(node_t* label, node_t N, int* sizes);

// Modularity of the partition given by the labels (each below nc): the sum
// over communities g = 0 .. nc-1 of 2 e_g / K - (a_g / K)^2, e_g the
// entries inside g halved, a_g the entries of its members. 0 when nc = 0.
// O(N + K + nc).
double modularity(const node_t* J_slap, const offset_t* r_slap, node_t N, offset_t K,
                  const node_t* label, node_t nc);

// "node community" lines for nodes 0 .. N-1; sizes is not read.
void dump_partition(FILE* out, const node_t* label, const int* sizes, node_t N);

void usage(char** argv);

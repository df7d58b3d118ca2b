// latentlink: a hidden-variable random graph whose expected joint degree
// distribution is that of a given undirected graph.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cum_distr.h"
#include "types.h"

// The state of a run. Degree classes are the degrees that occur in the
// input, numbered in increasing degree; every table is indexed by class,
// so memory follows the number of classes D (at most about sqrt(2K) + 1),
// never the largest degree.
struct hv_params {
  node_t N = 0;    // nodes of the input, and of the new graph
  offset_t K = 0;  // entries of J_slap: twice the edge lines
  std::vector<node_t> J_slap;
  std::vector<offset_t> r_slap;
  std::uint32_t k_min = 0, k_max = 0;

  std::uint32_t D = 0;                      // degree classes
  std::vector<std::uint32_t> class_degree;  // D degrees, increasing
  std::vector<std::uint32_t> class_size;    // D: nodes of each degree
  std::vector<double> P;                    // D: P(k) = n_k / N
  // D x D: joint[a * D + b] counts the entries j in the list of a node i
  // with i in class a and j in class b (symmetric, adding up to K).
  std::vector<std::uint32_t> joint;
  // D x D: a pair of nodes with hidden classes a and b is joined when the
  // draw r is below threshold[a * D + b], which is the same decision as
  // f(a, b) > r / RAND_MAX (see chance_threshold in draws.h).
  std::vector<std::uint32_t> threshold;

  std::vector<std::uint32_t> h;         // N: hidden class of each new node
  std::vector<std::int32_t> new_degree;  // N: degree in the new graph
};

// k_min, k_max, the classes, P(k) and the joint counts from the adjacency
// (which must be read, N > 0). The adjacency is released afterwards.
void compute_distributions(hv_params& p);

// Room for the hidden classes and the new degrees (set to 0).
void init_hv_params(hv_params& p);

// Adds (class, P(k)) for every class in increasing degree. A failed
// addition ends the run with its message and status 3.
void compute_rho(const hv_params& p, cum_distr* distr);

// f of the classes a <= b, as the model defines it in double precision:
// (K/N) * P(a,b) / (P(a) * N * P(b)), the factors formed in that order,
// P(a,b) = joint / K.
double fhh(const hv_params& p, std::uint32_t a, std::uint32_t b);

// Fills the thresholds of every pair of classes from f (the joint counts
// are released).
void compute_fhh(hv_params& p);

// h[i] = cum_distr_sample for i = 0 .. N-1 (one draw each).
void sample_node_variables(hv_params& p, cum_distr* distr);

// One draw per pair i < j in increasing i, then j: the pair is joined,
// printed "%d %d\n" on `out` and counted in the new degrees, when the draw
// is below its classes' threshold. A write error ends the run early with
// status 5.
void sample_edges(FILE* out, hv_params& p);

// "%d %d\n" with the hidden degree and the new degree of every node.
void dump_deg_h(FILE* out, const hv_params& p);

void usage(char** argv);

#include "latentlink.h"

#include <atomic>

#include <algorithm>
#include <cstdlib>

#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "memfit.h"
#include "neigh.h"
#include "progress.h"
#include "rng.h"
#include "slap.h"
#include "textout.h"
#include "threads.h"
#include "pair_draws.h"

void compute_distributions(hv_params& p) {
  const node_t N = p.N;
  const offset_t* r = p.r_slap.data();
  p.k_min = r[1] - r[0];
  p.k_max = p.k_min;
  for (node_t i = 0; i < N; ++i) {
    const std::uint32_t k = r[i + 1] - r[i];
    p.k_min = std::min(p.k_min, k);
    p.k_max = std::max(p.k_max, k);
  }
  // n_k for every degree up to k_max (k_max <= K, so this is no larger
  // than the adjacency), then the classes that occur.
  std::vector<std::uint32_t> count;
  resize_or_die(count, (std::size_t)p.k_max + 1, "the degree counts");
  for (node_t i = 0; i < N; ++i) ++count[r[i + 1] - r[i]];
  p.D = 0;
  for (std::uint64_t k = p.k_min; k <= p.k_max; ++k)
    if (count[k]) ++p.D;
  const std::uint32_t D = p.D;
  resize_or_die(p.class_degree, D, "the degree classes");
  resize_or_die(p.class_size, D, "the degree classes");
  resize_or_die(p.P, D, "the degree distribution");
  std::uint32_t c = 0;
  for (std::uint64_t k = p.k_min; k <= p.k_max; ++k) {
    if (!count[k]) continue;
    p.class_degree[c] = (std::uint32_t)k;
    p.class_size[c] = count[k];
    p.P[c] = (double)count[k] / (double)N;
    count[k] = c++;  // from here on: the class of degree k
  }
  std::vector<std::uint32_t> node_class;
  resize_or_die(node_class, N, "the degree classes");
  for (node_t i = 0; i < N; ++i) node_class[i] = count[r[i + 1] - r[i]];
  std::vector<std::uint32_t>().swap(count);

  // The joint counts and the thresholds made from them (D x D each, alive
  // together), then the hidden classes and new degrees: a request that can
  // never fit ends here, before any of them is allocated.
  require_memory("the joint degree distribution",
                 bytes_plus(bytes_of((std::uint64_t)D * D, 8), bytes_of(N, 8)));
  resize_or_die(p.joint, (std::size_t)D * D, "the joint degree distribution");
  const node_t* J = p.J_slap.data();
  std::uint32_t* joint = p.joint.data();
  for (node_t i = 0; i < N; ++i) {
    std::uint32_t* row = joint + (std::size_t)node_class[i] * D;
    for (offset_t e = r[i]; e < r[i + 1]; ++e) ++row[node_class[J[e]]];
  }
  std::vector<node_t>().swap(p.J_slap);
  std::vector<offset_t>().swap(p.r_slap);
}

void init_hv_params(hv_params& p) {
  resize_or_die(p.h, p.N, "the hidden variables");
  resize_or_die(p.new_degree, p.N, "the new degrees");
  std::fill(p.new_degree.begin(), p.new_degree.end(), 0);
}

void compute_rho(const hv_params& p, cum_distr* distr) {
  for (std::uint32_t c = 0; c < p.D; ++c) {
    const long double w = p.P[c];
    // What is stored under each weight is the class number, not the degree, so a sampled value can
    // index the tables directly.
    if (cum_distr_add(distr, (int)c, w) != 0) {
      std::fputs(
          "Error in the computation of the cumulative degree distribution!!!! Exiting!!!\n",
          stderr);
      finish(3);
    }
  }
}

// K and N cancel out on paper, leaving joint / (n_a * n_b): for the path 0-1-2, classes 0 and 1
// give 2 / (2 * 1) = 1. Every class has at least one node, so the divisor is not zero.
double fhh(const hv_params& p, std::uint32_t a, std::uint32_t b) {
  const double N = (double)p.N;
  const double mean_degree = (double)p.K / N;
  const double Pab = (double)p.joint[(std::size_t)a * p.D + b] / (double)p.K;
  const double num = Pab * mean_degree;
  const double den = p.P[a] * N * p.P[b];
  return num / den;
}

void compute_fhh(hv_params& p) {
  const std::uint32_t D = p.D;
  resize_or_die(p.threshold, (std::size_t)D * D, "the connection probabilities");
  // f(a, b) is computed for a <= b and mirrored, so both cells hold the
  // value formed with the smaller degree first.
  for (std::uint32_t a = 0; a < D; ++a) {
    for (std::uint32_t b = a; b < D; ++b) {
      const std::uint32_t t = link_threshold(fhh(p, a, b));
      p.threshold[(std::size_t)a * D + b] = t;
      p.threshold[(std::size_t)b * D + a] = t;
    }
  }
  std::vector<std::uint32_t>().swap(p.joint);
}

void sample_node_variables(hv_params& p, cum_distr* distr) {
  for (node_t i = 0; i < p.N; ++i) p.h[i] = (std::uint32_t)cum_distr_sample(distr);
}

namespace {
// The first q in [from, len) whose draw is below the threshold of its
// pair, or len. A loop of loads and compares only, so that everything it
// needs stays in registers while the rare joined pair is printed outside.
inline node_t next_joined(const std::uint32_t* draws, const std::uint32_t* row,
                          const std::uint32_t* hj, node_t from, node_t len) {
  node_t q = from;
  while (q < len && draws[q] >= row[hj[q]]) ++q;
  return q;
}
// Pairs below which one thread draws them all.
constexpr std::uint64_t kPairsOnThreads = std::uint64_t(1) << 22;
}  // namespace

// The pairs drawn on every thread. A function of its own: inlined into
// sample_edges it changed the code of the one-thread loop below, which
// then ran 30% slower.
[[gnu::noinline]] static void sample_edges_on_threads(FILE* out, hv_params& p, Progress& bar) {
  const node_t N = p.N;
  const std::uint32_t D = p.D;
  const std::uint32_t* h = p.h.data();
  std::int32_t* deg = p.new_degree.data();
  // Every thread draws its own segments of the pairs (pair_draws.h); the
  // new degrees are counts, the same whatever order they are raised in.
  const std::uint32_t* threshold = p.threshold.data();
  const double density = N ? (double)p.K / ((double)N * (double)N) : 0.0;
  draw_pairs_on_threads(N, pair_segment_for(density), out, bar,
                        [&](const std::uint32_t* d, node_t i, node_t j0, node_t len,
                            LineBuffer& lines) {
                          const std::uint32_t* row = threshold + (std::size_t)h[i] * D;
                          const std::uint32_t* hj = h + j0;
                          for (node_t q = next_joined(d, row, hj, 0, len); q < len;
                               q = next_joined(d, row, hj, q + 1, len)) {
                            lines.put_pair(i, j0 + q);
                            std::atomic_ref<std::int32_t>(deg[i]).fetch_add(1, std::memory_order_relaxed);
                            std::atomic_ref<std::int32_t>(deg[j0 + q]).fetch_add(1, std::memory_order_relaxed);
                          }
                        });
  bar.erase();
  check_output(out);
}

void sample_edges(FILE* out, hv_params& p) {
  const node_t N = p.N;
  const std::uint32_t D = p.D;
  const std::uint32_t* h = p.h.data();
  std::int32_t* deg = p.new_degree.data();
  OutBuf o(out, std::size_t(1) << 18);
  // The draws of a row come a block at a time (the same draws as
  // plexus_rand, one per pair).
  constexpr node_t kBlock = 4096;
  std::uint32_t draws[kBlock];
  const std::uint64_t pairs = (std::uint64_t)N * (N - 1) / 2;
  Progress bar(out);
  bar.stage("pairs drawn", pairs);
  if (thread_count() > 1 && pairs >= kPairsOnThreads) {
    sample_edges_on_threads(out, p, bar);
    return;
  }
  for (node_t i = 0; i + 1 < N; ++i) {
    // Rows 0 .. i-1 hold N-1 + ... + N-i pairs.
    bar.update((std::uint64_t)i * (2 * (std::uint64_t)N - i - 1) / 2);
    const std::uint32_t* row = p.threshold.data() + (std::size_t)h[i] * D;
    for (node_t j0 = i + 1; j0 < N; j0 += kBlock) {
      const node_t len = N - j0 < kBlock ? N - j0 : kBlock;
      platform_rand_state.fill(draws, len);
      const std::uint32_t* hj = h + j0;
      for (node_t q = next_joined(draws, row, hj, 0, len); q < len;
           q = next_joined(draws, row, hj, q + 1, len)) {
        o.put_int(i);
        o.put(' ');
        o.put_int(j0 + q);
        o.put('\n');
        ++deg[i];
        ++deg[j0 + q];
      }
    }
    if (std::ferror(out)) break;
  }
  bar.erase();
  o.flush();
  check_output(out);
}

void dump_deg_h(FILE* out, const hv_params& p) {
  OutBuf o(out);
  for (node_t i = 0; i < p.N; ++i) {
    // h holds a class number, so it is turned back into the degree it stands for before printing.
    o.put_int((int)p.class_degree[p.h[i]]);
    o.put(' ');
    o.put_int(p.new_degree[i]);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("latentlink", {
      "Create a random graph whose joint degree distribution is identical to that of the "
      "network given as input, by a hidden-variable model.",
      "",
      "The input file 'graph_in' is an edge list, one edge \"I J\" per line. If 'graph_in' is "
      "\"-\", the edge list is read from standard input.",
      "",
      "The edge list of the sampled graph is written on standard output.",
      "",
      "With SHOW as second argument the hidden variable of each node and its degree in the new "
      "graph are written on standard error, one node per line:",
      "   h_1 k_1",
      "   h_2 k_2",
      "   ...",
      "   h_N k_N",
  });
  std::printf("Usage: %s <graph_in> [SHOW]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  seed_from_clock();
  FILE* in = open_input(argv[1]);
  hv_params p;
  {
    Graph g = read_graph(in, Form::undirected);
    std::fclose(in);
    p.N = g.N;
    p.K = g.K;
    p.J_slap = std::move(g.J_slap);
    p.r_slap = std::move(g.r_slap);
  }
  if (p.N == 0) return STATUS_OK;  // no edges: no degree classes, nothing to sample

  compute_distributions(p);
  init_hv_params(p);
  cum_distr* distr = cum_distr_init(p.D);
  compute_rho(p, distr);
  compute_fhh(p);
  sample_node_variables(p, distr);
  sample_edges(stdout, p);
  if (argc > 2 && my_strcasecmp(argv[2], "SHOW") == 0) dump_deg_h(stderr, p);
  cum_distr_destroy(distr);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

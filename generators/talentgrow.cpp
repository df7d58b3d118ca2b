#include "talentgrow.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "memfit.h"
#include "neigh.h"
#include "textout.h"
#include "lowlevel.h"

std::uint64_t talentgrow_edge_count(std::int32_t N, std::int32_t m, std::int32_t n0) {
  // Widened before multiplying, since n0 * (n0 - 1) can pass 32 bits. For N = 5, m = 2, n0 = 3
  // there are 3 clique edges and 2 * 2 grown ones, 7 in all.
  std::uint64_t clique = n0 > 0 ? (std::uint64_t)n0 * (std::uint64_t)(n0 - 1) / 2 : 0;
  std::uint64_t grown = N > n0 ? (std::uint64_t)(N - n0) * (std::uint64_t)m : 0;
  return clique + grown;
}

std::uint64_t talentgrow_entry_count(std::int32_t N, std::int32_t m, std::int32_t n0) {
  std::uint64_t clique = n0 > 0 ? (std::uint64_t)n0 : 0;
  // Each new node brings one entry for itself and one for each of its m targets: N = 5, m = 2, n0
  // = 3 gives 3 + 2 * 3 = 9.
  std::uint64_t grown = N > n0 ? (std::uint64_t)(N - n0) * ((std::uint64_t)m + 1) : 0;
  return clique + grown;
}

void init_fitness_uniform(double* a, std::int32_t N) {
  for (std::int32_t i = 0; i < N; ++i) a[i] = rand_unit();
}

std::uint32_t init_network(std::int32_t* first, std::int32_t* second, std::int32_t n0,
                           const double* a, cum_distr* distr) {
  std::uint32_t K = 0;
  for (std::int32_t i = 0; i < n0; ++i) {
    for (std::int32_t j = i + 1; j < n0; ++j) {
      first[K] = i;
      second[K] = j;
      ++K;
    }
    // The weight is n0 (not the clique degree n0 - 1) times a_i, formed in
    // double precision and only then widened.
    const double w = a[i] * n0;
    cum_distr_add(distr, i, (long double)w);
  }
  return K;
}

int already_neighbour(const std::int32_t* second, std::int64_t start, std::int64_t len,
                      std::int32_t j) {
  // With len = 0, as for the first edge of a new node, nothing is read and the answer is 0.
  for (std::int64_t k = start; k < start + len; ++k)
    if (second[k] == j) return 1;
  return 0;
}

namespace {

[[noreturn]] void fatal_no_targets(std::int32_t t, std::int32_t m, std::int32_t edge) {
  std::fprintf(stderr,
               "Error: node %d cannot find %d distinct nodes to link to: %u consecutive draws "
               "for its edge %d met only nodes it already links to -- Exiting!!!\n",
               t, m, kMaxRedraws, edge);
  finish(STATUS_USAGE);
}

}  // namespace

std::uint32_t talentgrow(std::int32_t* first, std::int32_t* second, std::int32_t N,
                         std::int32_t m, std::int32_t n0, const double* a) {
  const std::uint64_t entries = talentgrow_entry_count(N, m, n0);
  cum_distr* distr = cum_distr_init((std::uint32_t)entries);
  std::uint32_t K = init_network(first, second, n0, a, distr);
  if ((std::uint32_t)N > (std::uint32_t)n0) {
    // With many edges per node a mark per node (the new node's label where
    // it is already a target) replaces the search of its earlier targets;
    // both give the same answer for every draw.
    const bool use_marks = m > kLinearTargetSearch;
    std::vector<std::int32_t> mark;
    if (use_marks) resize_or_die(mark, (std::size_t)N, "the target marks");
    if (use_marks) std::fill(mark.begin(), mark.end(), -1);
    for (std::int32_t t = n0; t < N; ++t) {
      const std::uint32_t s = K;
      for (std::int32_t i = 0; i < m; ++i) {
        first[s + i] = t;
        std::int32_t target = cum_distr_sample(distr);
        std::uint32_t redraws = 0;
        while (use_marks ? mark[target] == t : already_neighbour(second, s, i, target)) {
          if (redraws == kMaxRedraws) fatal_no_targets(t, m, i);
          ++redraws;
          target = cum_distr_sample(distr);
        }
        if (use_marks) mark[target] = t;
        second[s + i] = target;
        // Its attractiveness is read when the node's entries are added;
        // fetching it now hides the cache miss behind the other draws.
        PLEXUS_PREFETCH(&a[target]);
      }
      const double w_new = m * a[t];
      cum_distr_add(distr, t, (long double)w_new);
      for (std::int32_t i = 0; i < m; ++i) {
        const std::int32_t target = second[s + i];
        cum_distr_add(distr, target, (long double)a[target]);
      }
      K += (std::uint32_t)m;
    }
  }
  cum_distr_destroy(distr);
  return K;
}

void dump_graph(FILE* out, const std::int32_t* first, const std::int32_t* second,
                std::uint32_t K) {
  OutBuf o(out, std::size_t(1) << 18);
  for (std::uint32_t k = 0; k < K; ++k) {
    // The second end comes first: clique edge (0, 1) prints as "1 0", while a grown edge prints
    // its older node before the new one.
    o.put_int(second[k]);
    o.put(' ');
    o.put_int(first[k]);
    o.put('\n');
  }
}

void dump_fitness(FILE* out, const double* a, std::int32_t N) {
  OutBuf o(out);
  for (std::int32_t i = 0; i < N; ++i) {
    o.put_g(a[i]);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("talentgrow", {
      "Grow a network of N nodes by the Bianconi-Barabasi fitness model.",
      "",
      "The initial network is a clique of n0 nodes, and each new node creates m edges. The "
      "probability that the new node i links to node j has the form",
      "",
      "   P(i->j) ~ a_j * k_j",
      "",
      "where a_j is the attractiveness of node j and k_j its degree. Attractiveness values are "
      "sampled uniformly in [0,1].",
      "",
      "The edge list of the final graph is written on standard output, one edge \"I J\" per "
      "line. With SHOW as fourth argument the attractiveness of each node follows on standard "
      "error, one value per line.",
  });
  std::printf("Usage: %s <N> <m> <n0> [SHOW]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
// An array of n values left unwritten (its pages are touched only as the
// values are stored), or the out-of-memory exit naming `what`.
template <class T>
static std::unique_ptr<T[]> array_or_die(std::uint64_t n, const char* what) {
  // The nothrow form returns null on failure, which lets the next line name the array that did not
  // fit.
  T* p = new (std::nothrow) T[n];
  if (!p) fatal_nomem(what, n * sizeof(T));
  return std::unique_ptr<T[]>(p);
}

static int fail_check(const char* msg) {
  std::fputs(msg, stderr);
  return STATUS_USAGE;
}

static int run(int argc, char** argv) {
  if (argc < 4) {
    usage(argv);
    return STATUS_USAGE;
  }
  const std::int32_t N = arg_int(argv[1]);
  const std::int32_t m = arg_int(argv[2]);
  const std::int32_t n0 = arg_int(argv[3]);
  seed_from_clock();

  if (N <= 0) return fail_check("N must be positive\n");
  if (m > n0) {
    // The message of this check stands first; when n0 itself is what is
    // wrong, a second line says so.
    std::fputs("n0 cannot be smaller than m\n", stderr);
    if (n0 <= 0)
      std::fprintf(stderr, "talentgrow: n0 = %d: the initial clique needs at least one node\n",
                   n0);
    return STATUS_USAGE;
  }
  if (n0 <= 0) return fail_check("n0 must be positive\n");
  if (m <= 0) return fail_check("m must be positive\n");
  if (n0 > N) return fail_check("n0 cannot be larger than N\n");
  // Edges are counted and indexed in 32 bits, and so are the entries of the
  // attachment distribution.
  const std::uint64_t edges = talentgrow_edge_count(N, m, n0);
  if (edges > 4294967295u) {
    std::fprintf(stderr, "The network would have %llu edges, more than 4294967295\n",
                 (unsigned long long)edges);
    return STATUS_USAGE;
  }
  const std::uint64_t entries = talentgrow_entry_count(N, m, n0);
  if (entries > 4294967295u) {
    std::fprintf(stderr,
                 "The attachment distribution would need %llu entries, more than 4294967295\n",
                 (unsigned long long)entries);
    return STATUS_USAGE;
  }

  // The two edge arrays, the attractiveness values and the entries of the
  // attachment distribution: a network that can never fit is refused
  // before any of it is allocated.
  require_memory("the network",
                 bytes_plus(bytes_plus(bytes_of(edges, 2 * sizeof(std::int32_t)),
                                       bytes_of((std::uint64_t)N, sizeof(double))),
                            bytes_of(entries, sizeof(cum_distr_entry))));
  auto first = array_or_die<std::int32_t>(edges, "the edge list");
  auto second = array_or_die<std::int32_t>(edges, "the edge list");
  auto a = array_or_die<double>((std::uint64_t)N, "the attractiveness values");
  init_fitness_uniform(a.get(), N);

  const std::uint32_t K = talentgrow(first.get(), second.get(), N, m, n0, a.get());
  dump_graph(stdout, first.get(), second.get(), K);
  if (argc > 4 && my_strcasecmp(argv[4], "SHOW") == 0) dump_fitness(stderr, a.get(), N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

#include "fixnet.h"

#include <cmath>
#include <cstdio>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "iltree_double.h"
#include "memfit.h"
#include "rng.h"

std::uint64_t reachable_pairs(int N) {
  if (N < 2) return 0;
  // rand_below_uniform(N) + 1 reaches 1 .. N, and N is at most RAND_MAX;
  // the bound is kept for the plain draw, which reaches 1 .. min(N,
  // RAND_MAX + 1).
  std::uint64_t M = (std::uint64_t)N;
  const std::uint64_t reach = (std::uint64_t)PLEXUS_RAND_MAX + 1;
  if (M > reach) M = reach;
  // One of M and M - 1 is even, so halving the product loses nothing: M = 5 gives 20 / 2 = 10.
  return M * (M - 1) / 2;
}

int check_request(int N, double K) {
  if (!(K > 0)) return STATUS_OK;  // no edge asked for (K <= 0 or NaN)
  if (N < 2) {
    std::fprintf(stderr,
                 "Error: K = %g asks for edges, but N = %d nodes have no pair of distinct nodes "
                 "to join (N must be at least 2) -- Exiting!!!\n",
                 K, N);
    return STATUS_USAGE;
  }
  if (std::isinf(K)) {
    std::fprintf(stderr, "Error: the number of edges K must be finite (K = %g) -- Exiting!!!\n",
                 K);
    return STATUS_USAGE;
  }
  // The run draws ceil(K) edges; long double holds it and the pair count
  // (below 2^61) exactly.
  const std::uint64_t pairs = reachable_pairs(N);
  const long double edges = ceill((long double)K);
  if (edges > (long double)pairs) {
    // The count of edges in full while it is short enough to read, in
    // exponent form beyond (a K of 1e308 would print 309 digits).
    if (edges < 1e18L)
      std::fprintf(stderr,
                   "Error: K = %g asks for %.0Lf edges, but N = %d nodes have only %llu "
                   "distinct pairs -- Exiting!!!\n",
                   K, edges, N, (unsigned long long)pairs);
    else
      std::fprintf(stderr,
                   "Error: K = %g asks for %.6Le edges, but N = %d nodes have only %llu "
                   "distinct pairs -- Exiting!!!\n",
                   K, edges, N, (unsigned long long)pairs);
    return STATUS_USAGE;
  }
  return STATUS_OK;
}

void sample_edges(int N, double K, iltree tree) {
  const std::uint32_t n = (std::uint32_t)N;
  for (double edges = 0; edges < K; edges += 1) {
    for (;;) {
      std::uint32_t i = rand_below_uniform(n) + 1;
      std::uint32_t j = rand_below_uniform(n) + 1;
      if (i == j) continue;
      if (i < j) {
        std::uint32_t s = i;
        i = j;
        j = s;
      }
      const long double code = (long double)pair_code_1based(i, j);
      if (iltree_lookup(tree, &code)) continue;
      iltree_insert(tree, &code);
      break;
    }
  }
}

void usage(char** argv) {
  print_banner("fixnet", {
      "Sample an Erdos-Renyi random graph of N nodes and K links: K distinct edges, each "
      "drawn at random among the pairs of distinct nodes not yet joined (the G(N,K) model).",
      "",
      "The output is an I,J matrix, one edge per line, the larger label first:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   I_3 J_3",
      "   ... ...",
      "   I_K J_K",
      "(output is to stdout or to a file)",
  });
  std::printf("Usage: %s <N> <K> [<filout>]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  const int N = arg_int(argv[1]);
  const double K = arg_real(argv[2]);
  FILE* out = argc > 3 ? open_output(argv[3]) : stdout;
  iltree tree = iltree_double_init(nullptr, out);
  seed_from_clock();
  if (int status = check_request(N, K)) {
    iltree_destroy(tree);
    return status;
  }
  // The pair set keeps at least 8 bytes a code.
  if (K > 0) require_memory("the edge set", bytes_of((std::uint64_t)ceill((long double)K), 8));
  begin_output(out);
  sample_edges(N, K, tree);
  iltree_double_dump_edges(tree);
  iltree_destroy(tree);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

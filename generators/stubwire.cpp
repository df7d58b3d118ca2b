/*
 * Joins stubs drawn at random into the edges of a simple graph, with a search tree that both
 * stores the accepted edges and tells when a pair repeats. Each pass of sample_graph_conf refills
 * the stub array and hands it to wire_pass, which reports how many stubs are left over. A failed
 * pass is kept under the threshold or dropped together with its tree. The tree goes by reference
 * because a retry replaces it, so run dumps and destroys the current one.
 */
#include "stubwire.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "iltree_double.h"
#include "progress.h"
#include "sidefiles.h"
#include "stubs.h"

namespace {
// One pass over a freshly filled stub array: returns the number of stubs
// left unmatched (0 when the pass succeeded).
std::uint32_t wire_pass(std::uint32_t* s, std::uint32_t S, iltree tree, unsigned max_rejections,
                        Progress& bar) {
  // The unmatched stubs are s[0 .. M-1]; matched ones are parked from s[M] upwards.
  std::uint32_t M = S;
  unsigned rejections = 0;  // over the whole pass, never reset
  while (M != 0) {
    if (rejections > max_rejections) break;
    // With M even this holds at multiples of 16384, so the bar is not redrawn for every pair.
    if ((M & 0x3ffe) == 0) bar.update(S - M);
    prefetch_pair_ahead<kStubsAhead>(s, M);
    const std::uint32_t a = rand_below_uniform(M);
    const std::uint32_t x = s[a];
    // Leaving out M-1 keeps the first swap below from moving the stub at b before the second swap
    // uses it.
    const std::uint32_t b = rand_below_uniform(M - 1);  // never M-1
    if (b == a) continue;  // not a rejection
    const std::uint32_t y = s[b];
    if (x == y) {
      ++rejections;
      continue;
    }
    // Larger label first, so that 3-7 and 7-3 share one code and a repeat is found in either
    // orientation.
    const std::uint32_t u = x > y ? x : y, v = x > y ? y : x;
    const long double code = (long double)pair_code_0based(u, v);
    if (iltree_lookup(tree, &code)) {
      ++rejections;
      continue;
    }
    iltree_insert(tree, &code);
    // Both stubs leave the live range. With M = 10, a = 8, b = 2, the stub at 8 goes to 9, then
    // the one at 2 goes to 8.
    std::swap(s[a], s[M - 1]);
    std::swap(s[b], s[M - 2]);
    M -= 2;
  }
  return M;
}
}  // namespace

bool sample_graph_conf(const int* degs, int N, iltree& tree, int threshold,
                       const WireLimits& limits) {
  const std::uint32_t S = checked_stub_total(degs, N);
  std::vector<std::uint32_t> stubs;
  alloc_stubs(stubs, S);
  Progress bar;
  if (N > 0) {
    for (unsigned long long pass = 1;; ++pass) {
      // The previous pass has reordered the array, so each pass starts from a fresh fill.
      fill_stubs(stubs.data(), degs, N);
      if (bar.active()) bar.stage("pass " + std::to_string(pass) + ", stubs wired", S);
      const std::uint32_t M = wire_pass(stubs.data(), S, tree, limits.max_rejections, bar);
      bar.erase();
      if (M == 0) break;
      // Standard error is unbuffered: each line is seen as the pass ends.
      if (M <= (std::uint32_t)threshold) {
        std::fprintf(stderr, "Found a graph (unmatched stubs: %d <= threshold: %d)\n", (int)M,
                     threshold);
        // "2 <= threshold: -1" reads as an error; say how it held.
        if (threshold < 0)
          std::fprintf(stderr,
                       "stubwire: threshold %d: a negative threshold counts as %u, so a failed "
                       "pass is accepted whatever its unmatched stubs\n",
                       threshold, (unsigned)threshold);
        return true;
      }
      std::fprintf(stderr, "Graph not found (unmatched stubs: %d > threshold: %d)\n", (int)M,
                   threshold);
      // The passes have no end of their own: when nobody can read of them
      // any more (standard error full, or its reader gone), stop.
      if (std::ferror(stderr)) finish(STATUS_WRITE);
      // Passes count from 1, so a limit of 0 is not met here. The test comes before the tree is
      // replaced, which leaves the last pass's edges to the caller.
      if (pass == limits.max_passes) return false;
      // The output stream must be read from the old tree before that tree is destroyed.
      FILE* dest = iltree_get_fileout(tree);
      iltree_destroy(tree);
      tree = iltree_double_init(nullptr, dest);
    }
  }
  std::fputs("Found a graph!\n", stderr);
  return true;
}

void usage(char** argv) {
  print_banner("stubwire", {
      "Sample a simple graph from the configuration model of the degree sequence given as "
      "input.",
      "",
      "The input file 'degs' holds one degree per line:",
      "   k_1",
      "   k_2",
      "   k_3",
      "   ....",
      "   k_N",
      "where k_i is the degree of the i-th node. If 'degs' is \"-\", the sequence is read "
      "from standard input.",
      "",
      "The edge list of the resulting graph is printed on standard output, one edge per "
      "line.",
      "",
      "The optional 'threshold' (default 0) is the number of stubs allowed to remain "
      "unmatched in the final graph. It is useful to obtain a graph from a too-constrained "
      "sequence, for instance a power-law sequence whose largest degree exceeds the "
      "structural cut-off.",
  });
  std::printf("Usage: %s <degs> [<threshold>]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  seed_from_clock();
  FILE* in = open_input(argv[1]);
  const int threshold = argc > 2 ? arg_int(argv[2]) : 0;
  iltree tree = iltree_double_init(nullptr, stdout);
  std::vector<int> degs;
  const int N = read_kvec(in, degs);
  // The default limits set no number of passes, so a return from here means a graph was kept and
  // the result needs no test.
  sample_graph_conf(degs.data(), N, tree, threshold);
  iltree_double_dump_edges(tree);
  std::fclose(in);
  iltree_destroy(tree);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

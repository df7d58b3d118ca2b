#include "coreness.h"

#include <algorithm>

#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "slap.h"
#include "textout.h"

namespace {
// A node's current degree and its place in the peeling order side by side:
// the peeling reads the one and then the other at random nodes, so they
// share a cache line (a few per cent faster on the 10M-edge bench graph than
// two arrays; asking for the lines of coming neighbours ahead was slower).
struct DegPos {
  offset_t deg;
  offset_t pos;
};
}  // namespace

std::vector<offset_t> compute_coreness(const node_t* J_slap, const offset_t* r_slap, node_t N) {
  std::vector<DegPos> dp;
  std::vector<node_t> vert;
  resize_or_die(dp, N, "the degrees and positions");
  resize_or_die(vert, N, "the peeling order");
  offset_t md = 0;
  for (node_t v = 0; v < N; ++v) {
    dp[v].deg = r_slap[v + 1] - r_slap[v];
    md = std::max(md, dp[v].deg);
  }
  // Bucket sort by degree: bin[d] is where the nodes of degree d begin in
  // vert. md + 1 buckets: at most the number of entries plus one.
  std::vector<offset_t> bin;
  if (N) resize_or_die(bin, (std::size_t)md + 1, "the degree buckets");
  for (node_t v = 0; v < N; ++v) ++bin[dp[v].deg];
  offset_t start = 0;
  for (std::size_t d = 0; d < bin.size(); ++d) {
    const offset_t n = bin[d];
    bin[d] = start;
    start += n;
  }
  for (node_t v = 0; v < N; ++v) {
    dp[v].pos = bin[dp[v].deg]++;
    vert[dp[v].pos] = v;
  }
  for (std::size_t d = bin.size(); d-- > 1;) bin[d] = bin[d - 1];
  if (N) bin[0] = 0;
  // Peeling: vert[0 .. i-1] are done, with their final degrees; every other
  // node stands in the bucket of its current degree. Taking v lowers each
  // neighbour u of larger degree by one, moving u to the front of its
  // bucket, which then begins one place later. A node that is done, and v
  // itself (a self-loop), never has a larger degree than v.
  DegPos* d = dp.data();
  for (node_t i = 0; i < N; ++i) {
    const node_t v = vert[i];
    const offset_t dv = d[v].deg;
    for (offset_t p = r_slap[v], e = r_slap[v + 1]; p < e; ++p) {
      const node_t u = J_slap[p];
      const offset_t du = d[u].deg;
      if (du <= dv) continue;
      const offset_t pu = d[u].pos, pw = bin[du];
      const node_t w = vert[pw];
      vert[pu] = w;
      d[w].pos = pu;
      vert[pw] = u;
      d[u].pos = pw;
      ++bin[du];
      d[u].deg = du - 1;
    }
  }
  std::vector<offset_t> core;
  resize_or_die(core, N, "the core numbers");
  for (node_t v = 0; v < N; ++v) core[v] = d[v].deg;
  return core;
}

void print_coreness(FILE* out, const offset_t* core, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int(core[i]);
    o.put('\n');
  }
}

void print_shells(FILE* out, const offset_t* core, node_t N) {
  if (!N) return;
  const offset_t kmax = *std::max_element(core, core + N);
  std::vector<std::uint64_t> shell;
  resize_or_die(shell, (std::size_t)kmax + 1, "the shell sizes");
  for (node_t i = 0; i < N; ++i) ++shell[core[i]];
  OutBuf o(out);
  std::uint64_t in_core = N;
  for (std::size_t k = 0; k <= kmax; ++k) {
    o.put_int(k);
    o.put(' ');
    o.put_int(shell[k]);
    o.put(' ');
    o.put_int(in_core);
    o.put('\n');
    in_core -= shell[k];
  }
}

void usage(char** argv) {
  print_banner("coreness", {
      "Compute the core number of every node of an undirected graph (the largest k such "
      "that the node belongs to the k-core, the largest subgraph whose nodes all have "
      "degree k or more), or the sizes of its k-shells.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input. A self-loop adds 2 "
      "to the degree of its node and a repeated edge counts once per line, as in kvec.",
      "",
      "The output is the core number of each node, one per line, in the order of the node "
      "labels 0, 1, 2, ... With SHELLS it is one line",
      "   k shell_size core_size",
      "for every k from 0 to the largest core number: the number of nodes of core number k "
      "and of core number k or more.",
  });
  std::printf("Usage: %s <graph_in> [SHELLS]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  const bool shells = argc > 2 && my_strcasecmp(argv[2], "SHELLS") == 0;
  if (argc > 2 && !shells) {
    std::fprintf(stderr, "Unknown keyword '%s': the only keyword is SHELLS -- Exiting!!!\n",
                 argv[2]);
    return STATUS_USAGE;
  }
  Graph g = read_graph(in, Form::undirected);
  std::fclose(in);
  const std::vector<offset_t> core = compute_coreness(g.J_slap.data(), g.r_slap.data(), g.N);
  if (shells)
    print_shells(stdout, core.data(), g.N);
  else
    print_coreness(stdout, core.data(), g.N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

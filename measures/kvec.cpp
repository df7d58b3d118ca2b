#include "kvec.h"

#include <algorithm>

#include "banner.h"
#include "edge_scan.h"
#include "fail.h"
#include "textout.h"

void print_kvec(FILE* out, const offset_t* r_slap, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int((int)(r_slap[i + 1] - r_slap[i]));
    o.put('\n');
  }
}

node_t read_degrees(FILE* f, std::vector<offset_t>& deg) {
  std::vector<offset_t> d;
  node_t maxl = 0;
  offset_t* dp = nullptr;
  std::size_t size = 0;
  std::uint64_t edges = scan_edges<false>(f, [&](node_t i, node_t j, double) {
    const node_t m = std::max(i, j);
    if (m >= size) {  // one size check per edge; the counters grow geometrically
      resize_or_die(d, std::max<std::size_t>((std::size_t)m + 1, 2 * size), "the degree sequence");
      dp = d.data();
      size = d.size();
    }
    ++dp[i];
    ++dp[j];
    maxl = std::max(maxl, m);
  });
  if (2 * edges > MAX_ENTRIES) fatal_too_many_entries(2 * edges);
  node_t N = edges ? maxl + 1 : 0;
  d.resize(N);
  deg = std::move(d);
  return N;
}

void print_degrees(FILE* out, const offset_t* deg, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int((int)deg[i]);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("kvec", {
      "Compute the degree sequence of a graph.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "The output is the degree of each node, one per line, in the order of the node labels "
      "0, 1, 2, ...",
  });
  std::printf("Usage: %s <graph_in>\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  std::vector<offset_t> deg;
  node_t N = read_degrees(in, deg);
  std::fclose(in);
  print_degrees(stdout, deg.data(), N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

#include "hopstats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "args.h"
#include "banner.h"
#include "fail.h"
#include "hopstats_search.h"
#include "textout.h"

namespace {

// The result line: the average and the largest distance, then the count of
// every distance from 1 to the largest. hist[d] counts the reached nodes at
// distance d <= reach_max; `unreached` nodes count at distance N.
void print_profile(FILE* out, double avg, node_t reach_max, const std::uint64_t* hist,
                   std::uint64_t unreached, node_t N) {
  OutBuf o(out);
  o.put_g(avg, 6);
  o.put(' ');
  o.put_g(unreached ? (double)N : (double)reach_max, 6);
  for (node_t d = 1; d <= reach_max; ++d) {
    o.put(' ');
    o.put_g((double)hist[d], 6);
  }
  if (unreached) {
    for (node_t d = reach_max + 1; d < N; ++d) o.put(" 0");
    o.put(' ');
    o.put_g((double)unreached, 6);
  }
  o.put('\n');
}

// While N * N <= 2^53 every partial sum of N distances (each at most N) is
// an integer below 2^53, so the double sum in label order is exact and
// equals the integer sum in any order.
bool sums_exact(node_t N) { return (std::uint64_t)N * N <= (std::uint64_t(1) << 53); }

}  // namespace

void dump_avg_max_hist(FILE* out, const node_t* dist, node_t N) {
  node_t reach_max = 0;
  std::uint64_t unreached = 0;
  for (node_t i = 0; i < N; ++i) {
    if (dist[i] == N)
      ++unreached;
    else
      reach_max = std::max(reach_max, dist[i]);
  }
  std::vector<std::uint64_t> hist;
  resize_or_die(hist, (std::size_t)reach_max + 1, "the distance histogram");
  for (node_t i = 0; i < N; ++i)
    if (dist[i] != N) ++hist[dist[i]];
  double sum;
  if (sums_exact(N)) {
    std::uint64_t s = 0;
    for (node_t i = 0; i < N; ++i) s += dist[i];
    sum = (double)s;
  } else {
    sum = 0.0;
    for (node_t i = 0; i < N; ++i) sum += (double)dist[i];
  }
  // N = 1 divides 0 by 0 and prints the platform's NaN.
  print_profile(out, sum / (double)(N - 1), reach_max, hist.data(), unreached, N);
}

void dump_level_sizes(FILE* out, const std::vector<std::uint64_t>& sizes, node_t N) {
  std::uint64_t reached = 0, sum = 0;
  for (std::size_t d = 0; d < sizes.size(); ++d) {
    reached += sizes[d];
    sum += d * sizes[d];
  }
  const std::uint64_t unreached = N - reached;
  sum += unreached * N;
  print_profile(out, (double)sum / (double)(N - 1), (node_t)(sizes.size() - 1), sizes.data(),
                unreached, N);
}

void usage(char** argv) {
  print_banner("hopstats", {
      "Compute the distance from 'node' to all the other nodes of an undirected graph.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "The output is one row:",
      "   avg_spl max_dist n_1 n_2 n_3 ...",
      "the average shortest-path length from 'node' to the other nodes, the maximum distance "
      "(the eccentricity of 'node') and the number of nodes at distance 1, 2, 3, ... A node "
      "that cannot be reached counts with distance N, the number of nodes.",
  });
  std::printf("Usage: %s <graph_in> <node>\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  const int node = arg_int(argv[2]);
  EdgeGraph g = read_edge_graph(in, node);
  std::fclose(in);
  if (node < 0 || (node_t)node >= g.N) {
    std::printf("Node id '%d' does not exist!!!! Exiting....\n", node);
    return STATUS_NO_NODE;
  }
  if (sums_exact(g.N)) {
    dump_level_sizes(stdout, level_sizes(g, (node_t)node, nullptr), g.N);
  } else {
    std::vector<node_t> dist;
    resize_or_die(dist, g.N, "the distances");
    level_sizes(g, (node_t)node, dist.data());
    dump_avg_max_hist(stdout, dist.data(), g.N);
  }
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

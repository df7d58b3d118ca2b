#include "hopstats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "banner.h"
#include "fail.h"
#include "slap.h"
#include "textout.h"

std::vector<node_t> compute_shortest_paths(node_t N, const node_t* J_slap, const offset_t* r_slap,
                                           node_t source) {
  std::vector<node_t> dist;
  resize_or_die(dist, N, "the distances");
  std::fill(dist.begin(), dist.end(), N);
  std::vector<node_t> queue;
  resize_or_die(queue, N, "the search queue");
  // The queue holds one run of nodes per level; scanning run d appends run
  // d + 1 behind it, so a single moving head visits the levels in order.
  dist[source] = 0;
  queue[0] = source;
  std::size_t head = 0, tail = 1;
  while (head < tail) {
    const node_t u = queue[head++];
    const node_t du = dist[u] + 1;
    for (offset_t p = r_slap[u], e = r_slap[u + 1]; p < e; ++p) {
      const node_t v = J_slap[p];
      if (dist[v] == N) {
        dist[v] = du;
        queue[tail++] = v;
      }
    }
  }
  return dist;
}

void dump_avg_max_hist(FILE* out, const node_t* dist, node_t N) {
  // Largest distance, counts per reachable distance, and unreached nodes.
  node_t reach_max = 0;
  std::uint64_t unreached = 0;
  for (node_t i = 0; i < N; ++i) {
    if (dist[i] == N)
      ++unreached;
    else
      reach_max = std::max(reach_max, dist[i]);
  }
  const node_t largest = unreached ? N : reach_max;
  std::vector<std::uint64_t> hist;
  resize_or_die(hist, (std::size_t)reach_max + 1, "the distance histogram");
  for (node_t i = 0; i < N; ++i)
    if (dist[i] != N) ++hist[dist[i]];

  // The sum is taken in label order as a double. While every partial sum
  // stays below 2^53 the double sum is exact, so an integer sum gives the
  // same value; beyond that the additions are done in order.
  double sum;
  if ((std::uint64_t)N * N <= (std::uint64_t(1) << 53)) {
    std::uint64_t s = 0;
    for (node_t i = 0; i < N; ++i) s += dist[i];
    sum = (double)s;
  } else {
    sum = 0.0;
    for (node_t i = 0; i < N; ++i) sum += (double)dist[i];
  }
  // N = 1 divides 0 by 0 and prints the platform's NaN.
  const double avg = sum / (double)(N - 1);

  OutBuf o(out);
  o.put_g(avg, 6);
  o.put(' ');
  o.put_g((double)largest, 6);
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
  FILE* in = std::string_view(argv[1]) == "-" ? stdin : openfile_or_exit(argv[1], "r", STATUS_OPEN);
  Graph g = read_graph(in, Form::undirected);
  std::fclose(in);
  const int node = std::atoi(argv[2]);
  if (node < 0 || (node_t)node >= g.N) {
    std::printf("Node id '%d' does not exist!!!! Exiting....\n", node);
    return STATUS_NO_NODE;
  }
  std::vector<node_t> dist =
      compute_shortest_paths(g.N, g.J_slap.data(), g.r_slap.data(), (node_t)node);
  dump_avg_max_hist(stdout, dist.data(), g.N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

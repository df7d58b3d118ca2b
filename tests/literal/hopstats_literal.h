// hopstats as the algorithm states it: a breadth-first search from the
// source, level by level as runs of one queue, and the result line from
// the distances with a double sum and double counters. The reference the
// program's passes over the edges must equal.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "types.h"

namespace literal {

// The hop distance of every node from s over the lists (J_slap, r_slap) of
// N nodes; N for a node the search cannot reach.
inline std::vector<node_t> hop_distances(node_t N, const node_t* J_slap, const offset_t* r_slap, node_t s) {
  std::vector<node_t> dist(N, N), queue(N);
  dist[s] = 0;
  queue[0] = s;
  std::size_t run_begin = 0, run_end = 1, tail = 1;
  node_t d = 0;
  while (run_begin < run_end) {
    ++d;
    for (std::size_t q = run_begin; q < run_end; ++q) {
      const node_t u = queue[q];
      for (offset_t p = r_slap[u]; p < r_slap[u + 1]; ++p) {
        const node_t v = J_slap[p];
        if (dist[v] == N) {
          dist[v] = d;
          queue[tail++] = v;
        }
      }
    }
    run_begin = run_end;
    run_end = tail;
  }
  return dist;
}

// The result line of the distances of N nodes: the average (their double
// sum in label order over N - 1), the largest distance and the count of
// every distance from 1 up to it, all through "%g".
inline std::string hopstats_line(const std::vector<node_t>& dist, node_t N) {
  double sum = 0, largest = 0;
  for (node_t i = 0; i < N; ++i) {
    sum += dist[i];
    if (dist[i] > largest) largest = dist[i];
  }
  std::vector<double> hist((std::size_t)largest + 1, 0.0);
  for (node_t i = 0; i < N; ++i)
    if (dist[i] != 0) hist[dist[i]] += 1.0;
  std::string out;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g %g", sum / (N - 1), largest);
  out += buf;
  for (std::size_t k = 1; k <= (std::size_t)largest; ++k) {
    std::snprintf(buf, sizeof buf, " %g", hist[k]);
    out += buf;
  }
  return out + "\n";
}

// The line hopstats prints for source s.
inline std::string hopstats(node_t N, const node_t* J_slap, const offset_t* r_slap, node_t s) {
  return hopstats_line(hop_distances(N, J_slap, r_slap, s), N);
}

}  // namespace literal

// Direct transcriptions of the recursive searches behind mutualreach and
// reachsets, for comparison with the iterative routines on small graphs.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "slap_literal.h"
#include "types.h"

namespace literal {

struct Lists {
  node_t N = 0;
  std::vector<offset_t> r;
  std::vector<node_t> J;
};

// The lists of the arcs I[e] -> J[e] (convert_ij2slap); N is the caller's.
inline Lists lists(const std::vector<node_t>& I, const std::vector<node_t>& J, node_t N) {
  Lists g;
  g.N = N;
  convert_ij2slap_N(I.data(), J.data(), (offset_t)I.size(), N, g.r, g.J);
  return g;
}

struct Search {
  unsigned time = 0;

  unsigned dfs(node_t v, const Lists& g, node_t tree, std::vector<node_t>& marks,
               std::vector<node_t>& order, int reset) {
    if (reset) time = 0;
    marks[v] = tree;
    unsigned count = 1;
    for (offset_t p = g.r[v]; p < g.r[v + 1]; ++p)
      if (marks[g.J[p]] == 0) count += dfs(g.J[p], g, tree, marks, order, 0);
    order[time++] = v;
    return count;
  }

  node_t components(const Lists& g, std::vector<node_t>& marks, std::vector<node_t>& order,
                    std::vector<std::int32_t>& sizes) {
    marks.assign(g.N, 0);
    order.assign(g.N, 0);
    sizes.assign(g.N + 1, 0);
    node_t trees = 0;
    for (node_t i = 0; i < g.N; ++i)
      if (marks[i] == 0) {
        ++trees;
        sizes[trees] = (std::int32_t)dfs(i, g, trees, marks, order, trees == 1);
      }
    return trees;
  }

  node_t components_rev(const Lists& rev, const std::vector<node_t>& order,
                        std::vector<node_t>& marks, std::vector<std::int32_t>& sizes) {
    marks.assign(rev.N, 0);
    sizes.assign(rev.N + 1, 0);
    std::vector<node_t> scratch(rev.N);
    node_t comps = 0;
    for (node_t t = rev.N; t-- > 0;)
      if (marks[order[t]] == 0) {
        ++comps;
        sizes[comps] = (std::int32_t)dfs(order[t], rev, comps, marks, scratch, 1);
      }
    return comps;
  }
};

// A random directed multigraph: up to max_n nodes, parallel arcs and
// self-loops included. Edges as label pairs; N = largest label + 1.
struct RandomGraph {
  std::vector<node_t> I, J;
  node_t N = 0;
  std::string text;  // the edge list, one "I J" line per arc
};

inline RandomGraph random_graph(std::mt19937& rng, node_t max_n, unsigned max_edges) {
  RandomGraph g;
  node_t n = 1 + rng() % max_n;
  unsigned m = rng() % (max_edges + 1);
  for (unsigned e = 0; e < m; ++e) {
    node_t a = rng() % n, b = rng() % n;
    if (rng() % 8 == 0) b = a;  // self-loop
    g.I.push_back(a);
    g.J.push_back(b);
    if (rng() % 6 == 0) {  // parallel arc
      g.I.push_back(a);
      g.J.push_back(b);
    }
  }
  for (std::size_t e = 0; e < g.I.size(); ++e) {
    g.N = std::max(g.N, std::max(g.I[e], g.J[e]) + 1);
    g.text += std::to_string(g.I[e]) + " " + std::to_string(g.J[e]) + "\n";
  }
  return g;
}

}  // namespace literal

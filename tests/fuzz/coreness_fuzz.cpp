// Seeds: edges
//
// coreness in process: the core numbers of the peeling checked on every
// input for the k-core property (a node of core number k has k entries or
// more among the nodes of core number k or more) and, on small graphs,
// against the removal of a least-degree node N times; then both outputs
// printed.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "coreness.h"
#include "fuzz.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
// The removal below costs N^2: larger inputs are only checked for the
// k-core property.
constexpr node_t kMaxLiteral = 1024;

// Removes a node of least current degree, N times; the core number of a
// node is the largest least degree seen up to its removal.
std::vector<offset_t> min_degree_removal(const Graph& g) {
  std::vector<offset_t> deg(g.N), core(g.N);
  std::vector<bool> gone(g.N, false);
  for (node_t v = 0; v < g.N; ++v) deg[v] = g.r_slap[v + 1] - g.r_slap[v];
  offset_t k = 0;
  for (node_t step = 0; step < g.N; ++step) {
    node_t best = g.N;
    for (node_t v = 0; v < g.N; ++v)
      if (!gone[v] && (best == g.N || deg[v] < deg[best])) best = v;
    k = std::max(k, deg[best]);
    core[best] = k;
    gone[best] = true;
    for (offset_t p = g.r_slap[best]; p < g.r_slap[best + 1]; ++p)
      if (g.J_slap[p] != best) --deg[g.J_slap[p]];
  }
  return core;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected); }) != -1)
    return 0;
  const std::vector<offset_t> core = compute_coreness(g.J_slap.data(), g.r_slap.data(), g.N);
  fuzz_check(core.size() == g.N, "compute_coreness: N values");
  for (node_t v = 0; v < g.N; ++v) {
    offset_t inside = 0;
    for (offset_t p = g.r_slap[v]; p < g.r_slap[v + 1]; ++p) inside += core[g.J_slap[p]] >= core[v];
    fuzz_check(inside >= core[v], "compute_coreness: a node has its core number of entries in its core");
  }
  if (g.N <= kMaxLiteral)
    fuzz_check(core == min_degree_removal(g), "compute_coreness equals the least-degree removal");
  print_coreness(fuzz_sink(), core.data(), g.N);
  print_shells(fuzz_sink(), core.data(), g.N);
  return 0;
}

// Seeds: edges swapnull
//
// swapnull in process: an edge list of at most kMaxEdges edges, "#@ DIR"
// for the directed mode. The state must be refused (status 3) exactly when
// the edges hold a self-loop or a repeated pair; otherwise the pipelined
// swaps must equal the plain loop, and the result must keep every degree
// (in- and out-degree when directed) and stay simple. The generator is
// seeded from the input.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz.h"
#include "neigh.h"
#include "rng.h"
#include "slap.h"
#include "swapnull.h"

namespace {
constexpr std::uint64_t kMaxEdges = 3000;

using Degrees = std::map<node_t, std::pair<long, long>>;

Degrees degrees_of(const std::vector<std::pair<node_t, node_t>>& e) {
  Degrees d;
  for (auto [u, v] : e) ++d[u].first, ++d[v].second;
  return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 1);
  const bool directed = !args.empty() && my_strcasecmp(args[0].c_str(), "DIR") == 0;
  const EdgeScan scan = scan_input(data, size);
  if (scan.lines > kMaxEdges) return 0;
  std::vector<node_t> I, J;
  if (read_guarded(data, size, [&](FILE* f) { read_edge_arrays(f, I, J); }) != -1) return 0;
  std::vector<std::pair<node_t, node_t>> in;
  std::set<std::pair<node_t, node_t>> seen;
  bool simple = true;
  for (std::size_t e = 0; e < I.size(); ++e) {
    in.push_back({I[e], J[e]});
    const auto key = directed ? std::make_pair(I[e], J[e])
                              : std::make_pair(std::min(I[e], J[e]), std::max(I[e], J[e]));
    simple &= I[e] != J[e] && seen.insert(key).second;
  }
  std::vector<node_t> I2 = I, J2 = J;
  swap_state a, b;
  const int status = run_guarded([&] { build_swap_state(I, J, directed, a); });
  if (!simple) {
    fuzz_check(status == STATUS_NOT_SIMPLE, "a graph that is not simple is refused");
    return 0;
  }
  fuzz_check(status == -1, "a simple graph is taken");
  build_swap_state(I2, J2, directed, b);
  const unsigned seed = fuzz_seed(data, size);
  const std::uint64_t attempts = 10 * a.edges.size() + 5;
  plexus_srand(seed);
  const swap_counts ca = swap_edges(a, attempts);
  plexus_srand(seed);
  const swap_counts cb = swap_edges_simple(b, attempts);
  fuzz_check(a.edges == b.edges && ca.accepted == cb.accepted, "pipelined swaps equal the plain loop");
  fuzz_check(ca.accepted <= attempts, "no more swaps than attempts");
  std::vector<std::pair<node_t, node_t>> out;
  std::set<std::pair<node_t, node_t>> pairs;
  for (std::uint64_t w : a.edges) {
    const node_t u = edge_first(w), v = edge_second(w);
    out.push_back({u, v});
    fuzz_check(u != v, "no self-loop");
    fuzz_check(directed || u < v, "undirected edges smaller label first");
    fuzz_check(pairs.insert({u, v}).second, "no repeated edge");
  }
  Degrees din = degrees_of(in), dout = degrees_of(out);
  if (!directed) {
    for (auto& [v, k] : din) k = {k.first + k.second, 0};
    for (auto& [v, k] : dout) k = {k.first + k.second, 0};
  }
  fuzz_check(din == dout, "every node keeps its degrees");
  return 0;
}

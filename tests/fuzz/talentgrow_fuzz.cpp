// Seeds: args
//
// talentgrow in process: "#@ N m n0 [SHOW]" with the program's checks and
// at most kMaxNodes nodes and kMaxEdges edges. The edge list must be the
// clique on 0 .. n0-1 in order, then m edges for every new node t, each to
// a node below t, all m distinct; the edges are printed to the sink, and
// the attractiveness values with SHOW. The generator is seeded from the
// input.
#include <cstdint>
#include <string>
#include <vector>

#include "args.h"
#include "fuzz.h"
#include "neigh.h"
#include "rng.h"
#include "talentgrow.h"

namespace {
constexpr std::int32_t kMaxNodes = 5000;
constexpr std::uint64_t kMaxEdges = 40000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 4);
  if (args.size() < 3) return 0;
  const std::int32_t N = arg_int(args[0].c_str());
  const std::int32_t m = arg_int(args[1].c_str());
  const std::int32_t n0 = arg_int(args[2].c_str());
  if (N <= 0 || m > n0 || n0 <= 0 || m <= 0 || n0 > N) return 0;
  const std::uint64_t edges = talentgrow_edge_count(N, m, n0);
  if (N > kMaxNodes || edges > kMaxEdges) return 0;
  fuzz_check(talentgrow_entry_count(N, m, n0) == (std::uint64_t)n0 + (std::uint64_t)(N - n0) * (m + 1),
             "entry count");
  plexus_srand(fuzz_seed(data, size));
  std::vector<std::int32_t> first(edges), second(edges);
  std::vector<double> a((std::size_t)N);
  init_fitness_uniform(a.data(), N);
  std::uint32_t K = 0;
  if (run_guarded([&] { K = talentgrow(first.data(), second.data(), N, m, n0, a.data()); }) != -1)
    return 0;
  fuzz_check(K == edges, "edge count");
  std::uint32_t k = 0;
  for (std::int32_t i = 0; i < n0; ++i)
    for (std::int32_t j = i + 1; j < n0; ++j, ++k)
      fuzz_check(first[k] == i && second[k] == j, "the clique first, in order");
  std::vector<std::int32_t> seen((std::size_t)N, -1);
  for (std::int32_t t = n0; t < N; ++t)
    for (std::int32_t i = 0; i < m; ++i, ++k) {
      fuzz_check(first[k] == t, "m edges per new node, in order");
      fuzz_check(second[k] >= 0 && second[k] < t, "targets among the earlier nodes");
      fuzz_check(seen[second[k]] != t, "distinct targets");
      seen[second[k]] = t;
    }
  dump_graph(fuzz_sink(), first.data(), second.data(), K);
  if (args.size() > 3 && my_strcasecmp(args[3].c_str(), "SHOW") == 0)
    dump_fitness(fuzz_sink(), a.data(), N);
  return 0;
}

// Seeds: edges
//
// brokerload in process, over the sources of the first line
// "#@ node_start [node_end]" (all nodes without it).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "brokerload.h"
#include "fuzz.h"
#include "slap.h"

namespace {
// Each source costs a search of the whole graph.
constexpr node_t kMaxLabel = 1023;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 2);
  const int node_start = args.size() > 0 ? std::atoi(args[0].c_str()) : 0;
  const bool end_given = args.size() > 1;
  const int node_end = end_given ? std::atoi(args[1].c_str()) : -1;
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected); }) != -1)
    return 0;
  const std::uint32_t last = node_end == -1 ? g.N - 1 : (std::uint32_t)node_end;
  std::vector<double> cB =
      compute_brokerload(g.N, g.J_slap.data(), g.r_slap.data(), (std::uint32_t)node_start, last);
  fuzz_check(cB.size() == g.N, "one value per node");
  dump_cB(fuzz_sink(), cB.data(), g.N);
  return 0;
}

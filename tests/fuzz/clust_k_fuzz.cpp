// Seeds: weighted edges bins
//
// clust_k in process on the weighted lists, with the bins of a first line
// "#@ lin w" or "#@ log b" (none without it), checked as the program checks
// them: the counts per degree against the degrees of the lists, and the
// sums per degree against triad_w_node node by node.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clust_k.h"
#include "fuzz.h"
#include "slap.h"
#include "triad_w.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  std::vector<std::string> args = fuzz_args(data, size, 2);
  std::vector<char*> argv = {(char*)"clust_k", (char*)"-"};
  for (std::string& a : args) argv.push_back(a.data());
  Binning binning;
  if (run_guarded([&] { binning = parse_bins((int)argv.size(), argv.data(), 2); }) != -1) return 0;
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected, true); }) != -1)
    return 0;
  const ClustByDegree s = compute_clust_k(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N);
  std::vector<std::uint64_t> nodes(s.nodes.size());
  std::vector<double> sum(s.sum.size());
  TriadScratch scratch(g.N);
  for (node_t i = 0; i < g.N; ++i) {
    int k;
    const double c = triad_w_node(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N, i,
                                  scratch, k);
    fuzz_check((std::size_t)k < nodes.size(), "compute_clust_k: the largest degree");
    if (k < 2) continue;
    ++nodes[k];
    sum[k] += c;
  }
  fuzz_check(nodes == s.nodes, "compute_clust_k: nodes per degree");
  for (std::size_t k = 0; k < sum.size(); ++k)
    fuzz_check(sum[k] == s.sum[k] || (std::isnan(sum[k]) && std::isnan(s.sum[k])),
               "compute_clust_k: the sums of triad_w_node");
  if (binning.kind == BinKind::none)
    print_clust_k(fuzz_sink(), s);
  else
    print_clust_k_bins(fuzz_sink(), s, binning);
  return 0;
}

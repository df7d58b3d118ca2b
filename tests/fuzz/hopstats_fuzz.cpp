// Seeds: edges
//
// hopstats in process from the node of the first line "#@ node [filter
// passes vector]" (node 0 without it); the further words tune the search
// (SearchTuning) so that small graphs reach every kind of pass (vector "0"
// for the scalar passes, "p" for the vector passes in portable code). The
// distances are checked against the search over the lists of read_graph,
// and the result line against the one printed from those distances.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz.h"
#include "hopstats.h"
#include "hopstats_literal.h"
#include "hopstats_search.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;

// What dump writes, as text.
template <class Dump>
std::string printed(Dump dump) {
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  dump(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 4);
  const int node = args.size() > 0 ? std::atoi(args[0].c_str()) : 0;
  SearchTuning tune;
  if (args.size() > 1) tune.filter_max = (std::uint64_t)std::strtoull(args[1].c_str(), 0, 10);
  if (args.size() > 2) tune.max_passes = (unsigned)std::atoi(args[2].c_str()) % 64;
  if (args.size() > 3) {
    tune.vector = args[3] != "0";
    tune.portable_vector = args[3] == "p";  // the vector passes' order in portable code
  }
  if (scan_input(data, size).max_label > kMaxLabel) return 0;

  std::optional<EdgeGraph> read;
  if (read_guarded(data, size, [&](FILE* f) { read.emplace(read_edge_graph(f, node)); }) != -1)
    return 0;
  EdgeGraph& g = *read;
  Graph lists;
  fuzz_check(read_guarded(data, size,
                          [&](FILE* f) { lists = read_graph(f, Form::undirected); }) == -1,
             "read_graph reads what read_edge_graph reads");
  fuzz_check(g.N == lists.N, "read_edge_graph: N");
  if (node < 0 || (node_t)node >= g.N) {  // status 3
    std::fprintf(fuzz_sink(), "Node id '%d' does not exist!!!! Exiting....\n", node);
    return 0;
  }
  const node_t N = g.N;
  std::vector<node_t> dist(N);
  const std::vector<std::uint64_t> sizes = level_sizes(g, (node_t)node, dist.data(), tune);
  const std::vector<node_t> ref =
      literal::hop_distances(N, lists.J_slap.data(), lists.r_slap.data(), (node_t)node);
  fuzz_check(dist == ref, "level_sizes: the distances");
  const std::string line = printed([&](FILE* f) { dump_level_sizes(f, sizes, N); });
  fuzz_check(line == printed([&](FILE* f) { dump_avg_max_hist(f, ref.data(), N); }),
             "dump_level_sizes prints what dump_avg_max_hist prints");
  std::fputs(line.c_str(), fuzz_sink());
  return 0;
}

// Seeds: edges hopall
//
// hopall in process: "#@ SAMPLE s [alpha]" (every source without it; the
// push/pull threshold kHopPullAlpha without alpha, 0 pushing every level).
// The batched counts are checked against one plain breadth-first search per
// source, and the report is printed from them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz.h"
#include "hopall.h"
#include "neigh.h"
#include "rng.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
// The plain searches cost sources x entries: inputs beyond this are only
// run by the batched searches.
constexpr std::uint64_t kMaxPlainWork = std::uint64_t(1) << 24;

std::vector<std::uint64_t> plain_counts(const Graph& g, const std::vector<node_t>& sources) {
  std::vector<std::uint64_t> at(1, 0);
  std::vector<std::uint32_t> dist(g.N);
  std::vector<node_t> queue(g.N);
  for (node_t s : sources) {
    std::fill(dist.begin(), dist.end(), UINT32_MAX);
    dist[s] = 0;
    std::size_t head = 0, tail = 0;
    queue[tail++] = s;
    while (head < tail) {
      const node_t u = queue[head++];
      for (offset_t p = g.r_slap[u]; p < g.r_slap[u + 1]; ++p) {
        const node_t v = g.J_slap[p];
        if (dist[v] != UINT32_MAX) continue;
        dist[v] = dist[u] + 1;
        queue[tail++] = v;
        if (at.size() <= dist[v]) at.resize(dist[v] + 1, 0);
        ++at[dist[v]];
      }
    }
  }
  return at;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 3);
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected); }) != -1)
    return 0;
  const bool sample = !args.empty() && my_strcasecmp(args[0].c_str(), "SAMPLE") == 0;
  const long s = sample && args.size() > 1 ? std::atol(args[1].c_str()) : 0;
  if (sample && s <= 0) return 0;  // status 1
  const unsigned alpha =
      args.size() > 2 ? (unsigned)std::strtoul(args[2].c_str(), 0, 10) : kHopPullAlpha;
  const bool estimate = sample && (unsigned long)s < g.N;
  plexus_srand(fuzz_seed(data, size));
  const std::vector<node_t> sources =
      estimate ? sample_sources(g.N, (node_t)s) : all_sources(g.N);
  const HopCounts c = hop_counts(g.J_slap.data(), g.r_slap.data(), g.N, sources, alpha);
  fuzz_check(c.sources == sources.size(), "hop_counts: the sources");
  if ((std::uint64_t)sources.size() * (g.K + 1) <= kMaxPlainWork)
    fuzz_check(c.at == plain_counts(g, sources), "hop_counts counts what plain searches count");
  const HopSummary h = summarise(c, g.N);
  fuzz_check(h.reached + h.unreached == h.pairs, "summarise: reached and unreached pairs");
  fuzz_check(h.diameter + 1 == c.at.size() || (h.diameter == 0 && c.at.size() == 1),
             "summarise: the diameter is the last distance counted");
  print_hopall(fuzz_sink(), h, c, estimate, 1);
  return 0;
}

// Seeds: edges
//
// latentlink in process: an edge list of at most kMaxNodes nodes, "#@ SHOW"
// for the listing of hidden and new degrees. The degree classes must hold
// every node, in increasing degree, and the joint counts must add up to
// the entries; the edges sampled are compared with the plain loop over the
// pairs i < j, one test f(h_i, h_j) > r / RAND_MAX per pair with f in
// double precision, and the new degrees with those edges. The generator is
// seeded from the input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cum_distr.h"
#include "fuzz.h"
#include "latentlink.h"
#include "neigh.h"
#include "rng.h"
#include "slap.h"

namespace {
constexpr node_t kMaxNodes = 1500;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 1);
  if (scan_input(data, size).nodes() > kMaxNodes) return 0;
  hv_params p;
  if (read_guarded(data, size, [&](FILE* f) {
        Graph g = read_graph(f, Form::undirected);
        p.N = g.N;
        p.K = g.K;
        p.J_slap = std::move(g.J_slap);
        p.r_slap = std::move(g.r_slap);
      }) != -1)
    return 0;
  if (p.N == 0) return 0;
  const std::vector<offset_t> r = p.r_slap;
  compute_distributions(p);
  std::uint64_t nodes = 0, entries = 0;
  for (std::uint32_t c = 0; c < p.D; ++c) {
    fuzz_check(c == 0 || p.class_degree[c - 1] < p.class_degree[c], "classes in increasing degree");
    nodes += p.class_size[c];
  }
  for (std::uint32_t x : p.joint) entries += x;
  fuzz_check(nodes == p.N && entries == p.K, "classes and joint counts");
  fuzz_check(p.class_degree[0] == p.k_min && p.class_degree[p.D - 1] == p.k_max, "k_min, k_max");
  init_hv_params(p);
  cum_distr* distr = cum_distr_init(p.D);
  compute_rho(p, distr);
  std::vector<double> f((std::size_t)p.D * p.D);
  for (std::uint32_t a = 0; a < p.D; ++a)
    for (std::uint32_t b = a; b < p.D; ++b) f[(std::size_t)a * p.D + b] = fhh(p, a, b);
  compute_fhh(p);
  plexus_srand(fuzz_seed(data, size));
  sample_node_variables(p, distr);
  cum_distr_destroy(distr);
  for (node_t i = 0; i < p.N; ++i) fuzz_check(p.h[i] < p.D, "hidden classes in range");
  PlatformRand plain_rand = platform_rand_state;
  MemOut out;
  sample_edges(out.stream(), p);
  std::string plain;
  std::vector<std::int32_t> deg(p.N);
  for (node_t i = 0; i + 1 < p.N; ++i)
    for (node_t j = i + 1; j < p.N; ++j) {
      const std::uint32_t a = std::min(p.h[i], p.h[j]), b = std::max(p.h[i], p.h[j]);
      if (f[(std::size_t)a * p.D + b] > (double)plain_rand.next() / (double)PLEXUS_RAND_MAX) {
        plain += std::to_string(i) + " " + std::to_string(j) + "\n";
        ++deg[i];
        ++deg[j];
      }
    }
  fuzz_check(out.text() == plain, "latentlink against the plain loop");
  fuzz_check(deg == p.new_degree, "the new degrees");
  if (!args.empty() && my_strcasecmp(args[0].c_str(), "SHOW") == 0) dump_deg_h(fuzz_sink(), p);
  return 0;
}

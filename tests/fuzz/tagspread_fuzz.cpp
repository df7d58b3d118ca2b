// Seeds: edges
//
// tagspread in process: "#@ SYNC|ASYNC [max_epochs]" (asynchronous and no
// limit without it). A run without a limit ends only when an epoch changes
// nothing, which a synchronous run, or an asynchronous one with ties, may
// never reach: the target gives such runs a limit of kEpochs epochs, and
// limits given in the input to at most that. The generator is seeded from
// the input, so that a run can be replayed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz.h"
#include "neigh.h"
#include "rng.h"
#include "slap.h"
#include "tagspread.h"

namespace {
constexpr node_t kMaxLabel = 4095;
constexpr int kEpochs = 40;

unsigned input_seed(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t k = 0; k < size; ++k) h = (h ^ data[k]) * 16777619u;
  return h;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 2);
  const bool asynchronous = args.empty() || my_strcasecmp(args[0].c_str(), "sync") != 0;
  int max_epochs = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
  if (max_epochs <= 0 || max_epochs > kEpochs) max_epochs = kEpochs;
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  plexus_srand(input_seed(data, size));
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected); }) != -1)
    return 0;
  std::int64_t epochs = 0;
  std::vector<node_t> labels = propagate_labels(g.J_slap.data(), g.r_slap.data(), g.N, g.K,
                                                epochs, max_epochs, asynchronous, fuzz_sink());
  fuzz_check(labels.size() == g.N && epochs <= max_epochs + 1, "propagate_labels");
  std::vector<int> sizes(g.N);
  node_t nc = normalise_labels(labels.data(), g.N, sizes.data());
  for (node_t v = 0; v < g.N; ++v) fuzz_check(labels[v] < nc, "normalise_labels");
  double Q = modularity(g.J_slap.data(), g.r_slap.data(), g.N, g.K, labels.data(), nc);
  std::fprintf(fuzz_sink(), "### nc: %d Q_max: %f Epochs: %lld\n", (int)nc, Q,
               (long long)epochs);
  dump_partition(fuzz_sink(), labels.data(), sizes.data(), g.N);
  return 0;
}

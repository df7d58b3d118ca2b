// Seeds: weighted edges
//
// triad_w in process; any first line "#@ ..." asks for the per-node
// listing, as any second argument does.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz.h"
#include "slap.h"
#include "triad_w.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const int show = size >= 2 && data[0] == '#' && data[1] == '@';
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected, true); }) != -1)
    return 0;
  double c = avg_triad_w(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N, show,
                         fuzz_sink());
  std::fprintf(fuzz_sink(), "%2.8lf\n", c);
  return 0;
}

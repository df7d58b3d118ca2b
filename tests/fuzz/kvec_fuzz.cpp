// Seeds: edges weighted
//
// kvec in process: the degrees counted while reading, printed, and the
// same degrees as the lists of read_graph give them.
#include <cstdint>
#include <vector>

#include "fuzz.h"
#include "kvec.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  std::vector<offset_t> deg;
  node_t N = 0;
  int st = read_guarded(data, size, [&](FILE* f) { N = read_degrees(f, deg); });
  Graph g;
  int sg = read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected); });
  fuzz_check(st == sg, "read_degrees stops where read_graph stops");
  if (st != -1) return 0;
  print_degrees(fuzz_sink(), deg.data(), N);
  fuzz_check(N == g.N && deg.size() == N, "read_degrees: N");
  for (node_t i = 0; i < N; ++i)
    fuzz_check(deg[i] == g.r_slap[i + 1] - g.r_slap[i], "read_degrees: the degrees");
  print_kvec(fuzz_sink(), g.r_slap.data(), g.N);
  return 0;
}

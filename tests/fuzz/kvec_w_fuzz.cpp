// Seeds: weighted edges
//
// kvec_w in process: degrees and strengths summed while reading, printed,
// and the same values, bit for bit, from the lists of read_graph.
#include <cstdint>
#include <vector>

#include "classic.h"
#include "fuzz.h"
#include "kvec_w.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  std::vector<offset_t> deg;
  std::vector<double> str;
  node_t N = 0;
  int st = read_guarded(data, size, [&](FILE* f) { N = read_degrees_strengths(f, deg, str); });
  Graph g;
  int sg = read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected, true); });
  fuzz_check(st == sg, "read_degrees_strengths stops where read_graph stops");
  if (st != -1) return 0;
  print_degrees_strengths(fuzz_sink(), deg.data(), str.data(), N);
  fuzz_check(N == g.N && deg.size() == N && str.size() == N, "read_degrees_strengths: N");
  for (node_t i = 0; i < N; ++i) {
    fuzz_check(deg[i] == g.r_slap[i + 1] - g.r_slap[i], "read_degrees_strengths: degrees");
    fuzz_check(classic::same(str[i], strength(g.r_slap.data(), g.W_slap.data(), (int)i)),
               "read_degrees_strengths: strengths");
  }
  print_kvec_w(fuzz_sink(), g.r_slap.data(), g.W_slap.data(), g.N);
  return 0;
}

// Seeds: edges bins
//
// kvec_io in process: both columns counted while reading, printed, and the
// same counts as the out- and in-lists of read_graph_both give them.
#include <cstdint>
#include <vector>

#include "fuzz.h"
#include "kvec_io.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  std::vector<offset_t> kin, kout;
  node_t N = 0;
  int st = read_guarded(data, size, [&](FILE* f) { N = read_degrees_io(f, kin, kout); });
  Graph out, in;
  int sg = read_guarded(data, size, [&](FILE* f) { read_graph_both(f, out, in); });
  fuzz_check(st == sg, "read_degrees_io stops where read_graph_both stops");
  if (st != -1) return 0;
  print_degrees_io(fuzz_sink(), kin.data(), kout.data(), N);
  fuzz_check(N == out.N && kin.size() == N && kout.size() == N, "read_degrees_io: N");
  for (node_t v = 0; v < N; ++v) {
    fuzz_check(kout[v] == out.r_slap[v + 1] - out.r_slap[v], "read_degrees_io: out-degrees");
    fuzz_check(kin[v] == in.r_slap[v + 1] - in.r_slap[v], "read_degrees_io: in-degrees");
  }
  return 0;
}

// Seeds: edges bins
//
// assort_r in process, undirected or (a first line "#@ dir") directed: the
// sums read in one pass against the same sums taken from the lists of
// read_graph, and r computed from them.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "assort_r.h"
#include "fuzz.h"
#include "neigh.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 1);
  const bool directed = !args.empty() && my_strcasecmp(args[0].c_str(), "dir") == 0;
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  AssortSums s;
  int st = read_guarded(data, size, [&](FILE* f) { s = read_assort_sums(f, directed); });
  Graph out, in;
  int sg = read_guarded(data, size, [&](FILE* f) { read_graph_both(f, out, in); });
  fuzz_check(st == sg, "read_assort_sums stops where read_graph_both stops");
  if (st != -1) return 0;
  // The same sums from the lists: the out-list of i holds the heads of the
  // lines "i j".
  const node_t N = out.N;
  std::vector<std::uint64_t> kx(N), ky(N);
  for (node_t v = 0; v < N; ++v) {
    kx[v] = out.r_slap[v + 1] - out.r_slap[v];
    ky[v] = in.r_slap[v + 1] - in.r_slap[v];
    if (!directed) kx[v] = ky[v] = kx[v] + ky[v];
  }
  unsigned __int128 sxy = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  for (node_t i = 0; i < N; ++i)
    for (offset_t p = out.r_slap[i]; p < out.r_slap[i + 1]; ++p) {
      const node_t j = out.J_slap[p];
      const std::uint64_t x = kx[i], y = ky[j];
      if (directed) {
        sxy += x * y;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
      } else {
        sxy += 2 * x * y;
        sx += x + y;
        sxx += x * x + y * y;
      }
    }
  if (!directed) {
    sy = sx;
    syy = sxx;
  }
  fuzz_check(s.m == (directed ? 1u : 2u) * out.K, "read_assort_sums: m");
  fuzz_check(s.sxy == sxy && s.sx == sx && s.sy == sy && s.sxx == sxx && s.syy == syy,
             "read_assort_sums: the sums");
  const double r = assort_r(s);
  fuzz_check(r != r || (r >= -1 - 1e-12 && r <= 1 + 1e-12), "assort_r: r in [-1, 1]");
  std::fprintf(fuzz_sink(), "%.14g\n", r);
  return 0;
}

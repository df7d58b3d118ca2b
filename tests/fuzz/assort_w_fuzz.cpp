// Seeds: weighted edges
//
// assort_w in process, with the binning of the first line "#@ lin B" or
// "#@ exp x" (none without it), checked as the program checks it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assort_w.h"
#include "fuzz.h"
#include "iltree.h"
#include "knntree.h"
#include "neigh.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 2);
  enum class Binning { none, lin, exp } binning = Binning::none;
  int B = 0;
  double x = 0;
  if (!args.empty() && my_strcasecmp(args[0].c_str(), "lin") == 0) {
    if (args.size() < 2 || (B = std::atoi(args[1].c_str())) <= 0) return 0;  // status 3
    binning = Binning::lin;
  } else if (!args.empty() && my_strcasecmp(args[0].c_str(), "exp") == 0) {
    if (args.size() < 2 || !((x = std::atof(args[1].c_str())) > 1)) return 0;  // status 4
    binning = Binning::exp;
  }
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected, true); }) != -1)
    return 0;
  iltree t = knntree_init(nullptr, fuzz_sink());
  run_guarded([&] {
    compute_assort_w(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N, t);
    switch (binning) {
      case Binning::lin:
        print_knn_lin(t, B);
        break;
      case Binning::exp:
        print_knn_exp(t, x);
        break;
      case Binning::none:
        print_knn_nobin(t);
        break;
    }
  });
  iltree_destroy(t);
  return 0;
}

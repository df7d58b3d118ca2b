// Seeds: edges
//
// mutualreach in process ("#@ SHOW" lists the members), with the
// components of the one-pass search checked against the two passes of
// Kosaraju's method over the out- and in-lists.
#include <cstdint>
#include <vector>

#include "fuzz.h"
#include "mutualreach.h"
#include "neigh.h"
#include "scc_search.h"
#include "slap.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 2);
  const bool show = args.size() == 1 && my_strcasecmp(args[0].c_str(), "SHOW") == 0;
  if (scan_input(data, size).max_label > kMaxLabel) return 0;
  Graph out, in;
  if (read_guarded(data, size, [&](FILE* f) { read_graph_both(f, out, in); }) != -1) return 0;
  const node_t N = out.N;
  std::vector<node_t> marks;
  std::vector<std::int32_t> sizes;
  // The search as the program runs it: over a copy of the lists, packed
  // in place.
  std::vector<node_t> lists(out.J_slap);
  node_t num = strong_components(std::move(lists), out.r_slap.data(), N, marks, sizes);
  print_components(fuzz_sink(), sizes.data(), num, marks.data(), N, show);
  if (N == 0) return 0;

  std::vector<node_t> fmarks, order, kmarks;
  std::vector<std::int32_t> fsizes, ksizes;
  components(out.J_slap.data(), out.r_slap.data(), N, fmarks, order, fsizes);
  node_t knum = components_rev(in.J_slap.data(), in.r_slap.data(), N, order.data(), kmarks,
                               ksizes);
  fuzz_check(knum == num, "strong_components: the number of components");
  fuzz_check(std::equal(marks.begin(), marks.begin() + N, kmarks.begin()),
             "strong_components: the numbering of Kosaraju's passes");
  fuzz_check(std::equal(sizes.begin() + 1, sizes.begin() + num + 1, ksizes.begin() + 1),
             "strong_components: the sizes");
  return 0;
}

// Seeds: weighted edges
//
// The weighted edge-list readers: read_ij_w against the classic loop,
// read_slap_w and the weighted read_graph against the counting sort of
// those edges, and the weight queries against sums over the lists.
#include <cstdint>
#include <vector>

#include "classic.h"
#include "fail.h"
#include "fuzz.h"
#include "slap.h"
#include "slap_literal.h"

namespace {

// N is one more than the largest label, so this bounds the per-node arrays at 65537 entries even
// when a tiny input names a huge label.
constexpr node_t kMaxLabel = 1u << 16;

// Stops at the first line without two valid labels and returns false. The edges stored before it
// stay in the vectors, but the caller compares them only after a successful read.
bool classic_edges(const std::uint8_t* data, std::size_t size, std::vector<node_t>& I,
                   std::vector<node_t>& J, std::vector<double>& W) {
  for (const std::string& line : classic::lines(data, size)) {
    if (line[0] == '#') continue;
    classic::Tokens tk(line);
    const char* a = tk.next();
    const char* b = a ? tk.next() : nullptr;
    std::uint32_t i, j;
    if (!b || !classic::label(a, i) || !classic::label(b, j)) return false;
    // The weight is optional: "3 5" gets 1.0, while "3 5 x" gets 0.0 because atof finds no number.
    const char* c = tk.next();
    I.push_back(i);
    J.push_back(j);
    W.push_back(c ? std::atof(c) : 1.0);
  }
  return true;
}

struct WLists {
  node_t N = 0;
  offset_t K = 0;
  std::vector<offset_t> r;
  std::vector<node_t> J;
  std::vector<double> W;
  // W goes through classic::same because atof accepts "nan", and a NaN is unequal to itself under
  // ==.
  bool operator==(const WLists& o) const {
    return N == o.N && K == o.K && r == o.r && J == o.J && classic::same(W, o.W);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  if (scan_input(data, size).max_label > kMaxLabel) return 0;

  std::vector<node_t> I, J, CI, CJ;
  std::vector<double> W, CW;
  offset_t K = 0;
  int st = read_guarded(data, size, [&](FILE* f) { K = read_ij_w(f, I, J, W); });
  const bool classic_ok = classic_edges(data, size, CI, CJ, CW);
  fuzz_check(classic_ok == (st == -1), "read_ij_w stops where the classic loop stops");
  fuzz_check(st == -1 || st == STATUS_MALFORMED, "a bad edge list ends with status 7");

  WLists a;
  // A marker that must survive when the input has no edges.
  a.r = {7};
  int s1 = read_guarded(data, size, [&](FILE* f) { read_slap_w(f, a.K, a.N, a.J, a.r, a.W); });
  Graph g;
  int s2 = read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected, true); });
  fuzz_check(s1 == st && s2 == st, "every weighted reader stops where read_ij_w stops");
  if (st != -1) return 0;
  fuzz_check(K == I.size() && I == CI && J == CJ && classic::same(W, CW),
             "read_ij_w gives the classic edges");
  if (K == 0) {
    fuzz_check(a.K == 0 && a.N == 0 && a.r == std::vector<offset_t>{7} && g.K == 0 && g.N == 0,
               "no edges, no lists");
    return 0;
  }

  // Each edge is entered both ways, all forward copies first: "0 1 2.5" gives 0->1 and 1->0, both
  // 2.5, hence 2 * K entries. A self-loop appears twice in its node's list.
  std::vector<node_t> I2 = I, J2 = J;
  std::vector<double> W2 = W;
  I2.insert(I2.end(), J.begin(), J.end());
  J2.insert(J2.end(), I.begin(), I.end());
  W2.insert(W2.end(), W.begin(), W.end());
  WLists ref;
  ref.K = 2 * K;
  ref.N = convert_ij2slap_w(I2.data(), J2.data(), W2.data(), ref.K, ref.r, ref.J, ref.W);
  fuzz_check(a == ref, "read_slap_w");
  WLists b{g.N, g.K, std::move(g.r_slap), std::move(g.J_slap), std::move(g.W_slap)};
  fuzz_check(b == ref, "read_graph, weighted");

  // strength and get_neigh_weight: sums in list order from 0.0.
  for (node_t i = 0; i < ref.N; ++i) {
    double s = 0.0;
    for (offset_t p = ref.r[i]; p < ref.r[i + 1]; ++p) s += ref.W[p];
    fuzz_check(classic::same(s, strength(ref.r.data(), ref.W.data(), (int)i)), "strength");
    // An empty list has no neighbour to ask for, and for trailing nodes ref.r[i] would index past
    // the end of J.
    if (ref.r[i] == ref.r[i + 1]) continue;
    // Repeated edges add up: neighbours 4 9 4 with weights 1, 2, 0.5 give 1.5 for node 4.
    const node_t j = ref.J[ref.r[i]];
    double w = 0.0;
    for (offset_t p = ref.r[i]; p < ref.r[i + 1]; ++p)
      if (ref.J[p] == j) w += ref.W[p];
    fuzz_check(classic::same(w, get_neigh_weight(ref.J.data(), ref.r.data(), ref.W.data(),
                                                 ref.N, i, j)),
               "get_neigh_weight");
  }
  return 0;
}

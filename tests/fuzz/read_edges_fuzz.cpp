// Seeds: edges weighted
//
// The unweighted edge-list readers: read_ij against the classic loop, and
// every adjacency form (read_slap, read_slap_dir, read_slap_dir_incoming,
// read_graph, read_graph_both) against the counting sort of the edges
// read_ij gives, with convert_slap2ij back again.
#include <cstdint>
#include <vector>

#include "classic.h"
#include "fail.h"
#include "fuzz.h"
#include "slap.h"
#include "slap_literal.h"

namespace {

// Labels up to this keep the per-node arrays small.
constexpr node_t kMaxLabel = 1u << 16;

// The edges of the classic loop; false where it must stop the run.
bool classic_edges(const std::uint8_t* data, std::size_t size, std::vector<node_t>& I,
                   std::vector<node_t>& J) {
  for (const std::string& line : classic::lines(data, size)) {
    if (line[0] == '#') continue;
    classic::Tokens tk(line);
    const char* a = tk.next();
    const char* b = a ? tk.next() : nullptr;
    std::uint32_t i, j;
    if (!b || !classic::label(a, i) || !classic::label(b, j)) return false;
    I.push_back(i);
    J.push_back(j);
  }
  return true;
}

struct Lists {
  node_t N = 0;
  offset_t K = 0;
  std::vector<offset_t> r;
  std::vector<node_t> J;
  bool operator==(const Lists&) const = default;
};

// The counting sort of (from[e] -> to[e]) with the library's converter.
Lists sorted(const std::vector<node_t>& from, const std::vector<node_t>& to) {
  Lists l;
  l.K = (offset_t)from.size();
  l.N = convert_ij2slap(from.data(), to.data(), l.K, l.r, l.J);
  return l;
}

template <class Read>
Lists read_lists(const std::uint8_t* data, std::size_t size, Read read, int& status) {
  Lists l;
  // A reader that finds no entry must leave these as they are.
  l.r = {7};
  l.J = {7};
  status = read_guarded(data, size, [&](FILE* f) { read(f, l.K, l.N, l.J, l.r); });
  if (status == -1 && l.K == 0) {
    fuzz_check(l.r == std::vector<offset_t>{7} && l.J == std::vector<node_t>{7},
               "an empty graph leaves the caller's lists alone");
    l.r.clear();
    l.J.clear();
  }
  return l;
}

Lists from_graph(Graph&& g) {
  Lists l;
  l.N = g.N;
  l.K = g.K;
  l.r = std::move(g.r_slap);
  l.J = std::move(g.J_slap);
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  if (scan_input(data, size).max_label > kMaxLabel) return 0;

  std::vector<node_t> I, J, CI, CJ;
  offset_t K = 0;
  int st = read_guarded(data, size, [&](FILE* f) { K = read_ij(f, I, J); });
  const bool classic_ok = classic_edges(data, size, CI, CJ);
  fuzz_check(classic_ok == (st == -1), "read_ij stops where the classic loop stops");
  fuzz_check(st == -1 || st == STATUS_MALFORMED, "a bad edge list ends with status 7");

  int s1, s2, s3, s4, s5, s6, s7;
  Lists und = read_lists(data, size, read_slap, s1);
  Lists out = read_lists(data, size, read_slap_dir, s2);
  Lists in = read_lists(data, size, read_slap_dir_incoming, s3);
  Graph gu, go, gi, bo, bi;
  s4 = read_guarded(data, size, [&](FILE* f) { gu = read_graph(f, Form::undirected); });
  s5 = read_guarded(data, size, [&](FILE* f) { go = read_graph(f, Form::out_lists); });
  s6 = read_guarded(data, size, [&](FILE* f) { gi = read_graph(f, Form::in_lists); });
  s7 = read_guarded(data, size, [&](FILE* f) { read_graph_both(f, bo, bi); });
  for (int s : {s1, s2, s3, s4, s5, s6, s7})
    fuzz_check(s == st, "every edge reader stops where read_ij stops");
  if (st != -1) return 0;

  fuzz_check(K == I.size() && I == CI && J == CJ, "read_ij gives the classic edges");
  // The reference forms: the counting sort of the edges, both ways for the
  // undirected form.
  std::vector<node_t> I2 = I, J2 = J;
  I2.insert(I2.end(), J.begin(), J.end());
  J2.insert(J2.end(), I.begin(), I.end());
  const Lists ref_und = sorted(I2, J2), ref_out = sorted(I, J), ref_in = sorted(J, I);
  fuzz_check(und == ref_und, "read_slap");
  fuzz_check(out == ref_out, "read_slap_dir");
  fuzz_check(in == ref_in, "read_slap_dir_incoming");
  fuzz_check(from_graph(std::move(gu)) == ref_und, "read_graph, undirected");
  fuzz_check(from_graph(std::move(go)) == ref_out, "read_graph, out-lists");
  fuzz_check(from_graph(std::move(gi)) == ref_in, "read_graph, in-lists");
  fuzz_check(from_graph(std::move(bo)) == ref_out, "read_graph_both, out-lists");
  fuzz_check(from_graph(std::move(bi)) == ref_in || (K == 0 && ref_in.K == 0),
             "read_graph_both, in-lists");
  if (K == 0) return 0;

  // The same N for both directed forms, and the lists back to edges: the
  // edges grouped by their first label, in file order within a group.
  fuzz_check(ref_in.N == ref_out.N && ref_und.N == ref_out.N, "one N for every form");
  std::vector<node_t> BI(K), BJ(K);
  convert_slap2ij(out.J.data(), out.r.data(), (std::int32_t)out.N, BI.data(), BJ.data());
  std::vector<offset_t> next(out.r.begin(), out.r.end() - 1);
  for (offset_t e = 0; e < K; ++e) {
    offset_t p = next[I[e]]++;
    fuzz_check(BI[p] == I[e] && BJ[p] == J[e], "convert_slap2ij");
  }
  node_t m = std::max(find_max(I.data(), K), find_max(J.data(), K));
  fuzz_check(m + 1 == out.N, "find_max");
  Lists withN;
  withN.K = K;
  withN.N = convert_ij2slap_N(I.data(), J.data(), K, out.N + 3, withN.r, withN.J);
  fuzz_check(withN.N == out.N + 3 && withN.J == out.J && withN.r[out.N] == K &&
                 withN.r.size() == out.N + 4u,
             "convert_ij2slap_N");
  return 0;
}

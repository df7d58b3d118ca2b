/*
 * Edges are read into parallel arrays and then grouped by owner into one flat entry array plus an
 * offset array, where the entries of v occupy r[v] up to but not including r[v + 1]. Every reader
 * here goes through read_arrays and then distribute; they differ only in which endpoint owns an
 * entry and whether reversed copies are added first. The weighted and unweighted routines share
 * those two templates, so entry order is the same with or without weights. Input without edges
 * yields N = 0 and leaves the caller's list vectors as they were.
 */
#include "slap_literal.h"

#include <algorithm>

#include "edge_scan.h"
#include "fail.h"

namespace {

// Every edge of the file in input order, with its weight when Weighted.
template <bool Weighted>
offset_t read_arrays(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J, std::vector<double>* W) {
  // Edges collect in local vectors and replace the caller's only after the whole scan, so earlier
  // contents of I, J and W are dropped, not appended to.
  std::vector<node_t> i2, j2;
  std::vector<double> w2;
  scan_edge_batches<Weighted>(f, [&](const node_t* i, const node_t* j, const double* w, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      push_back_or_die(i2, i[k], "the edge list");
      push_back_or_die(j2, j[k], "the edge list");
      if constexpr (Weighted) push_back_or_die(w2, w[k], "the edge weights");
    }
  });
  // Compared as a size_t, before the count is narrowed to offset_t in the return.
  if (i2.size() > MAX_ENTRIES) fatal_too_many_entries(i2.size());
  I = std::move(i2);
  J = std::move(j2);
  if constexpr (Weighted) *W = std::move(w2);
  return (offset_t)I.size();
}

// The counting sort of the edge arrays (I[e] -> J[e]) for a known N: the
// entries of every owner counted, the counts turned into offsets, then
// every entry put at the next slot of its owner, in edge order.
template <bool Weighted>
void distribute(const node_t* I, const node_t* J, const double* W, offset_t K, node_t N,
                std::vector<offset_t>& r_slap, std::vector<node_t>& J_slap, std::vector<double>* W_slap) {
  std::vector<offset_t> r((std::size_t)N + 1, 0);
  // Counting owner i at index i + 1 makes r[i] the start of its list once the sums are taken. For
  // the edges 1->0, 0->2, 1->2 with N = 3, r goes from 0 1 2 0 to 0 1 3 3, and the entries become
  // 2 | 0 2 | nothing.
  for (offset_t e = 0; e < K; ++e) ++r[I[e] + 1];
  for (node_t v = 0; v < N; ++v) r[v + 1] += r[v];
  // The write positions are a copy because they advance as entries are placed, while r must keep
  // the starts.
  std::vector<offset_t> pos(r.begin(), r.end() - 1);
  std::vector<node_t> lists(K);
  std::vector<double> weights(Weighted ? K : 0);
  for (offset_t e = 0; e < K; ++e) {
    const offset_t p = pos[I[e]]++;
    lists[p] = J[e];
    if constexpr (Weighted) weights[p] = W[e];
  }
  r_slap = std::move(r);
  J_slap = std::move(lists);
  if constexpr (Weighted) *W_slap = std::move(weights);
}

// Gives 0 for K = 0, the same as for edges that use only label 0, so callers handle K = 0 before
// adding 1.
node_t max_label(const node_t* I, const node_t* J, offset_t K) {
  node_t m = 0;
  for (offset_t e = 0; e < K; ++e) m = std::max(m, std::max(I[e], J[e]));
  return m;
}

// The arrays of the undirected form: every edge, then every edge reversed.
template <class T>
std::vector<T> twice(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<T> t(a);
  t.insert(t.end(), b.begin(), b.end());
  return t;
}

void check_entries(std::uint64_t entries) {
  if (entries > MAX_ENTRIES) fatal_too_many_entries(entries);
}

}  // namespace

// ---- unweighted -------------------------------------------------------------

offset_t read_ij(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J) {
  return read_arrays<false>(f, I, J, nullptr);
}

node_t convert_ij2slap(const node_t* I, const node_t* J, offset_t K, std::vector<offset_t>& r_slap,
                       std::vector<node_t>& J_slap) {
  if (K == 0) return 0;
  // Labels below the largest that own no edge still get a list, an empty one.
  const node_t N = max_label(I, J, K) + 1;
  distribute<false>(I, J, nullptr, K, N, r_slap, J_slap, nullptr);
  return N;
}

node_t convert_ij2slap_N(const node_t* I, const node_t* J, offset_t K, node_t N,
                         std::vector<offset_t>& r_slap, std::vector<node_t>& J_slap) {
  distribute<false>(I, J, nullptr, K, N, r_slap, J_slap, nullptr);
  return N;
}

void read_slap(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap, std::vector<offset_t>& r_slap) {
  std::vector<node_t> I, J;
  const offset_t m = read_ij(f, I, J);
  K = 0;
  N = 0;
  if (m == 0) return;
  // The doubled count is formed in 64 bits and checked before it is stored in an offset_t.
  check_entries(2 * (std::uint64_t)m);
  K = 2 * m;
  // The temporaries from twice live until the call returns, so their data pointers stay valid
  // throughout. A self-loop "1 1" puts 1 into its own list twice.
  N = convert_ij2slap(twice(I, J).data(), twice(J, I).data(), K, r_slap, J_slap);
}

void read_slap_dir(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap,
                   std::vector<offset_t>& r_slap) {
  std::vector<node_t> I, J;
  K = read_ij(f, I, J);
  N = K ? convert_ij2slap(I.data(), J.data(), K, r_slap, J_slap) : 0;
}

void read_slap_dir_incoming(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap,
                            std::vector<offset_t>& r_slap) {
  std::vector<node_t> I, J;
  K = read_ij(f, I, J);
  // Swapping the two arrays makes the target of each line the owner, with sources kept in input
  // order.
  N = K ? convert_ij2slap(J.data(), I.data(), K, r_slap, J_slap) : 0;
}

void convert_slap2ij(const node_t* J_slap, const offset_t* r_slap, std::int32_t N, node_t* I, node_t* J) {
  std::size_t q = 0;
  for (std::int32_t i = 0; i < N; ++i)
    for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p) {
      I[q] = (node_t)i;
      J[q] = J_slap[p];
      ++q;
    }
}

std::uint32_t find_max(const std::uint32_t* v, std::uint32_t n) {
  std::uint32_t m = v[0];
  for (std::uint32_t k = 1; k < n; ++k) m = std::max(m, v[k]);
  return m;
}

// ---- weighted ---------------------------------------------------------------

offset_t read_ij_w(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J, std::vector<double>& W) {
  return read_arrays<true>(f, I, J, &W);
}

node_t convert_ij2slap_w(const node_t* I, const node_t* J, const double* W, offset_t K,
                         std::vector<offset_t>& r_slap, std::vector<node_t>& J_slap,
                         std::vector<double>& W_slap) {
  if (K == 0) return 0;
  const node_t N = max_label(I, J, K) + 1;
  distribute<true>(I, J, W, K, N, r_slap, J_slap, &W_slap);
  return N;
}

void read_slap_w(FILE* f, offset_t& K, node_t& N, std::vector<node_t>& J_slap, std::vector<offset_t>& r_slap,
                 std::vector<double>& W_slap) {
  std::vector<node_t> I, J;
  std::vector<double> W;
  const offset_t m = read_ij_w(f, I, J, W);
  K = 0;
  N = 0;
  if (m == 0) return;
  check_entries(2 * (std::uint64_t)m);
  K = 2 * m;
  N = convert_ij2slap_w(twice(I, J).data(), twice(J, I).data(), twice(W, W).data(), K, r_slap, J_slap, W_slap);
}

LiteralLists read_lists_w(FILE* f, Form form) {
  std::vector<node_t> I, J;
  std::vector<double> W;
  read_ij_w(f, I, J, W);
  if (form == Form::in_lists) std::swap(I, J);
  if (form == Form::undirected) {
    // The count is fixed first because the loop appends to the arrays it reads. All reversed edges
    // therefore follow all originals, the order twice produces.
    const std::size_t m = I.size();
    for (std::size_t k = 0; k < m; ++k) {
      const node_t i = I[k], j = J[k];
      const double w = W[k];
      I.push_back(j);
      J.push_back(i);
      W.push_back(w);
    }
  }
  LiteralLists l;
  // The returned N is dropped: the node count is l.r.size() - 1, or zero when l.r is empty because
  // there were no edges.
  convert_ij2slap_w(I.data(), J.data(), W.data(), (offset_t)I.size(), l.r, l.J, l.W);
  return l;
}

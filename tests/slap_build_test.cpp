// The lists placed by ranges of owners equal those of the simple counting
// sort, entry for entry, in every form the readers build.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "range_place.h"
#include "slap.h"
#include "slap_literal.h"

namespace {

struct Edges {
  std::vector<node_t> I, J;
  std::vector<double> W;
  node_t N = 0;
};

// Random multigraphs of several shapes: uniform, a few hubs, one hub, many
// self-loops and repeated edges, labels bunched at range boundaries, and
// gaps of isolated labels.
Edges random_edges(std::mt19937& rng, int shape, node_t n, int m, node_t span) {
  Edges e;
  std::vector<node_t> hubs = {0, n / 2, n - 1};
  auto label = [&]() -> node_t {
    switch (shape) {
      case 1:
        return rng() % 3 ? hubs[rng() % 3] : rng() % n;
      case 2: {  // around the boundaries of the ranges
        node_t b = (node_t)((rng() % (n / span + 1)) * span);
        node_t l = b + (rng() % 5) - 2;
        return l < n ? l : n - 1;
      }
      case 3:  // every other block of labels isolated
        return (rng() % n) & ~(node_t)8;
      case 4:  // one hub at most entries
        return rng() % 4 ? n / 3 : rng() % n;
      default:
        return rng() % n;
    }
  };
  for (int k = 0; k < m; ++k) {
    node_t i = label(), j = label();
    if (shape == 2 && rng() % 4 == 0) j = i;  // self-loops
    int copies = shape == 2 && rng() % 3 == 0 ? 3 : 1;  // repeated edges
    double w = (double)((int)(rng() % 2001) - 1000) / 7.0;
    for (int c = 0; c < copies; ++c) {
      e.I.push_back(i);
      e.J.push_back(j);
      e.W.push_back(w + c);
    }
  }
  for (std::size_t k = 0; k < e.I.size(); ++k) e.N = std::max({e.N, e.I[k] + 1, e.J[k] + 1});
  return e;
}

struct Lists {
  std::vector<offset_t> r;
  std::vector<node_t> J;
  std::vector<double> W;
};

// The simple form: the reference counting sort, the reversed copy appended
// for the undirected form.
Lists simple(const Edges& e, Form form) {
  std::vector<node_t> I = e.I, J = e.J;
  std::vector<double> W = e.W;
  if (form == Form::in_lists) std::swap(I, J);
  if (form == Form::undirected) {
    I.insert(I.end(), e.J.begin(), e.J.end());
    J.insert(J.end(), e.I.begin(), e.I.end());
    W.insert(W.end(), e.W.begin(), e.W.end());
  }
  Lists l;
  convert_ij2slap_w(I.data(), J.data(), W.data(), (offset_t)I.size(), l.r, l.J, l.W);
  return l;
}

// The same lists placed by ranges of 2^bits owners, from the offsets of
// the simple form.
template <bool Weighted>
Lists ranged(const Edges& e, Form form, const std::vector<offset_t>& r, unsigned bits) {
  Lists l;
  l.r = r;
  const std::size_t K = r.back();
  l.J.assign(K, 0);
  if (Weighted) l.W.assign(K, 0.0);
  const std::size_t m = e.I.size();
  if (form == Form::undirected) {
    std::vector<offset_t> second(e.N, 0);
    for (node_t j : e.J) ++second[j];
    place_by_ranges<Weighted, true>(
        [&](auto&& emit) {
          for (std::size_t k = 0; k < m; ++k) {
            emit(e.I[k], e.J[k], e.W[k], false);
            emit(e.J[k], e.I[k], e.W[k], true);
          }
        },
        r.data(), second.data(), e.N, bits, l.J.data(), Weighted ? l.W.data() : nullptr);
  } else {
    const bool in = form == Form::in_lists;
    place_by_ranges<Weighted, false>(
        [&](auto&& emit) {
          for (std::size_t k = 0; k < m; ++k)
            if (in)
              emit(e.J[k], e.I[k], e.W[k], false);
            else
              emit(e.I[k], e.J[k], e.W[k], false);
        },
        r.data(), nullptr, e.N, bits, l.J.data(), Weighted ? l.W.data() : nullptr);
  }
  return l;
}

TEST(PlaceByRanges, EqualsTheSimpleDistribution) {
  std::mt19937 rng(19);
  for (int round = 0; round < 120; ++round) {
    const unsigned bits = 1 + round % 6;
    const node_t span = node_t(1) << bits;
    const int shape = round % 5;
    const node_t n = 1 + (node_t)(rng() % (40 * span));
    const int m = 1 + (int)(rng() % 600);
    Edges e = random_edges(rng, shape, n, m, span);
    for (Form form : {Form::undirected, Form::out_lists, Form::in_lists}) {
      SCOPED_TRACE("round " + std::to_string(round) + " form " + std::to_string((int)form));
      Lists ref = simple(e, form);
      Lists w = ranged<true>(e, form, ref.r, bits);
      EXPECT_EQ(w.J, ref.J);
      EXPECT_EQ(w.W, ref.W);
      Lists u = ranged<false>(e, form, ref.r, bits);
      EXPECT_EQ(u.J, ref.J);
    }
  }
}

TEST(PlaceByRanges, ReadersAcrossSeveralRanges) {
  // Through the readers, whose lists span several ranges of owners: with
  // spread labels they are placed by ranges, with one hub holding most
  // entries by the simple distribution; both equal the reference.
  std::mt19937 rng(7);
  const node_t span = node_t(1) << kOwnerRangeBits;
  for (int shape = 0; shape < 5; ++shape) {
    Edges e = random_edges(rng, shape, 3 * span + 77, 40000, span);
    std::string s;
    for (std::size_t k = 0; k < e.I.size(); ++k)
      s += std::to_string(e.I[k]) + " " + std::to_string(e.J[k]) + " " +
           std::to_string(e.W[k]) + "\n";
    // The weights as the reader parses them.
    std::vector<node_t> I, J;
    FILE* f = text_stream(s);
    read_ij_w(f, I, J, e.W);
    fclose(f);
    SCOPED_TRACE("shape " + std::to_string(shape));
    Lists ref = simple(e, Form::undirected);
    f = text_stream(s);
    Graph g = read_graph(f, Form::undirected, true);
    fclose(f);
    EXPECT_EQ(g.r_slap, ref.r);
    EXPECT_EQ(g.J_slap, ref.J);
    EXPECT_EQ(g.W_slap, ref.W);
    f = text_stream(s);
    g = read_graph(f, Form::undirected);
    fclose(f);
    EXPECT_EQ(g.J_slap, ref.J);
    Lists out = simple(e, Form::out_lists), in = simple(e, Form::in_lists);
    f = text_stream(s);
    Graph go, gi;
    read_graph_both(f, go, gi);
    fclose(f);
    EXPECT_EQ(go.r_slap, out.r);
    EXPECT_EQ(go.J_slap, out.J);
    EXPECT_EQ(gi.r_slap, in.r);
    EXPECT_EQ(gi.J_slap, in.J);
    f = text_stream(s);
    g = read_graph(f, Form::in_lists);
    fclose(f);
    EXPECT_EQ(g.J_slap, in.J);
  }
}

}  // namespace

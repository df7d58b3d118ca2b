#include "swapnull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "rng.h"

namespace {

using Edges = std::vector<std::pair<node_t, node_t>>;

Edges parse(const std::string& text) {
  Edges e;
  std::istringstream in(text);
  for (long long u, v; in >> u >> v;) e.push_back({(node_t)u, (node_t)v});
  return e;
}

std::string text_of(const Edges& e) {
  std::string s;
  for (auto [u, v] : e) s += std::to_string(u) + " " + std::to_string(v) + "\n";
  return s;
}

RunResult run_seeded(std::uint32_t seed, const std::vector<std::string>& args,
                     const std::string& input) {
  setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
  RunResult r = run_prog("swapnull", args, input);
  unsetenv("PLEXUS_SEED");
  return r;
}

// A simple graph with a heavy-tailed degree sequence: node 0 joined to
// half of the others, the rest joined by a fixed-seed G(n, m) draw.
Edges heavy_graph(node_t n, std::size_t m, std::uint32_t seed) {
  std::mt19937 g(seed);
  std::set<std::pair<node_t, node_t>> have;
  Edges e;
  auto add = [&](node_t u, node_t v) {
    if (u == v) return;
    if (!have.insert({std::min(u, v), std::max(u, v)}).second) return;
    e.push_back({u, v});
  };
  for (node_t v = 1; v < n; v += 2) add(v, 0);  // either orientation in the file
  std::uniform_int_distribution<node_t> pick(1, n - 1);
  while (e.size() < m) add(pick(g), pick(g));
  return e;
}

std::map<node_t, int> degrees(const Edges& e) {
  std::map<node_t, int> d;
  for (auto [u, v] : e) ++d[u], ++d[v];
  return d;
}

std::map<node_t, std::pair<int, int>> in_out(const Edges& e) {
  std::map<node_t, std::pair<int, int>> d;
  for (auto [u, v] : e) ++d[u].second, ++d[v].first;
  return d;
}

std::set<std::pair<node_t, node_t>> pair_set_of(const Edges& e, bool directed) {
  std::set<std::pair<node_t, node_t>> s;
  for (auto [u, v] : e) s.insert(directed ? std::make_pair(u, v) : std::make_pair(std::min(u, v), std::max(u, v)));
  return s;
}

swap_state state_of(const Edges& e, bool directed) {
  std::vector<node_t> I, J;
  for (auto [u, v] : e) I.push_back(u), J.push_back(v);
  swap_state s;
  build_swap_state(I, J, directed, s);
  return s;
}

Edges edges_of(const swap_state& s) {
  Edges e;
  for (std::uint64_t w : s.edges) e.push_back({edge_first(w), edge_second(w)});
  return e;
}

// ---- the command line --------------------------------------------------------

TEST(Swapnull, CommandLineContract) {
  struct Case {
    std::vector<std::string> args;
    std::string input, out, err;
    int status;
  };
  const std::string stats0 = "Attempts: 0  Accepted: 0  Acceptance rate: 0.000000\n";
  const Case cases[] = {
      // nothing to swap
      {{"-"}, "", "", stats0, 0},
      {{"-"}, "# only a comment\n", "", stats0, 0},
      // one edge: every attempt picks it twice; the orientation becomes smaller first
      {{"-"}, "7 3\n", "3 7\n", "Attempts: 10  Accepted: 0  Acceptance rate: 0.000000\n", 0},
      {{"-", "2.5"}, "7 3\n", "3 7\n", "Attempts: 2  Accepted: 0  Acceptance rate: 0.000000\n", 0},
      {{"-", "x"}, "0 1\n1 2\n", "0 1\n1 2\n",
       "swapnull: warning: argument 2: 'x' is not a number: read as 0\n" + stats0, 0},
      // a directed edge keeps its orientation
      {{"-", "3", "dir"}, "7 3\n", "7 3\n", "Attempts: 3  Accepted: 0  Acceptance rate: 0.000000\n", 0},
      // a star or a triangle has no other simple realisation
      {{"-", "4"}, "0 1\n0 2\n0 3\n", "0 1\n0 2\n0 3\n", "Attempts: 12  Accepted: 0  Acceptance rate: 0.000000\n", 0},
      {{"-", "4"}, "0 1\n1 2\n2 0\n", "0 1\n1 2\n0 2\n", "Attempts: 12  Accepted: 0  Acceptance rate: 0.000000\n", 0},
      // not simple
      {{"-"}, "0 1\n1 2\n2 1\n", "",
       "Error: edge 3 (1 2) repeats an earlier edge: the graph must be simple -- Exiting!!!\n", 3},
      {{"-"}, "0 1\n4 4\n", "",
       "Error: edge 2 is the self-loop 4 4: the graph must be simple -- Exiting!!!\n", 3},
      {{"-", "1", "DIR"}, "0 1\n0 1\n", "",
       "Error: edge 2 (0 1) repeats an earlier edge: the graph must be simple -- Exiting!!!\n", 3},
      // bad arguments
      {{"-", "-1"}, "0 1\n", "", "Error: Q (-1) must be a finite number, 0 or more -- Exiting!!!\n", 1},
      {{"-", "nan"}, "0 1\n", "", "Error: Q (nan) must be a finite number, 0 or more -- Exiting!!!\n", 1},
      {{"-", "inf"}, "0 1\n", "", "Error: Q (inf) must be a finite number, 0 or more -- Exiting!!!\n", 1},
      {{"-", "1e300"}, "0 1\n", "",
       "Error: Q (1e300) times 1 edges is too many attempts -- Exiting!!!\n", 1},
      {{"-", "1", "UNDIR"}, "0 1\n", "",
       "Error: unknown mode 'UNDIR' (the mode is DIR or nothing) -- Exiting!!!\n", 1},
  };
  for (const Case& c : cases) {
    RunResult r = run_seeded(5, c.args, c.input);
    const std::string what = c.input + " with " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.status, c.status) << what << r.err;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

// Degrees (in- and out-degrees when directed) and simplicity are kept, the
// same seed gives the same output, the report counts what was done, and
// the graph really changes.
TEST(Swapnull, KeepsDegreesAndSimplicity) {
  const Edges g = heavy_graph(300, 1500, 11);
  const std::string input = text_of(g);
  for (bool directed : {false, true}) {
    for (std::uint32_t seed : {1u, 2u, 99u}) {
      std::vector<std::string> args = {"-", "10"};
      if (directed) args.push_back("DIR");
      RunResult r = run_seeded(seed, args, input);
      ASSERT_EQ(r.status, 0) << r.err;
      const Edges out = parse(r.out);
      ASSERT_EQ(out.size(), g.size());
      if (directed) {
        EXPECT_EQ(in_out(out), in_out(g));
      } else {
        EXPECT_EQ(degrees(out), degrees(g));
        for (auto [u, v] : out) EXPECT_LT(u, v);
      }
      const auto pairs = pair_set_of(out, directed);
      EXPECT_EQ(pairs.size(), out.size()) << "a repeated edge";
      for (auto [u, v] : out) EXPECT_NE(u, v);
      std::size_t kept = 0;
      const auto before = pair_set_of(g, directed);
      for (const auto& p : pairs) kept += before.count(p);
      EXPECT_LT(kept, g.size() / 2) << "the graph hardly changed";
      unsigned long long att = 0, acc = 0;
      double rate = -1;
      ASSERT_EQ(std::sscanf(r.err.c_str(), "Attempts: %llu  Accepted: %llu  Acceptance rate: %lf",
                            &att, &acc, &rate), 3) << r.err;
      EXPECT_EQ(att, 15000u);
      EXPECT_GT(acc, 0u);
      EXPECT_NEAR(rate, (double)acc / (double)att, 1e-6);
      EXPECT_EQ(run_seeded(seed, args, input).out, r.out);
    }
  }
}

// ---- the routines ----------------------------------------------------------

// The pipelined loop makes the same draws and the same swaps as the plain one.
TEST(Swapnull, PipelinedSwapsEqualThePlainLoop) {
  const Edges graphs[] = {heavy_graph(200, 800, 3), heavy_graph(5000, 20000, 4),
                          {{0, 1}, {2, 3}}, {{0, 1}}};
  for (const Edges& g : graphs)
    for (bool directed : {false, true})
      for (std::uint64_t attempts : {0ull, 1ull, 17ull, 4096ull, 4097ull, 50000ull}) {
        swap_state a = state_of(g, directed), b = state_of(g, directed);
        plexus_srand(12);
        const swap_counts ca = swap_edges_simple(a, attempts);
        plexus_srand(12);
        const swap_counts cb = swap_edges(b, attempts);
        EXPECT_EQ(ca.accepted, cb.accepted);
        EXPECT_EQ(ca.attempts, attempts);
        EXPECT_EQ(cb.attempts, attempts);
        EXPECT_EQ(a.edges, b.edges) << g.size() << " edges, " << attempts << " attempts";
        // the set holds exactly the edges
        for (std::uint64_t w : b.edges) EXPECT_TRUE(b.present.contains(w));
      }
}

// The set against std::set under heavy insertion and removal in a small
// table, where clusters wrap around its end.
TEST(Swapnull, EdgeHashMatchesAnOrderedSet) {
  for (std::uint64_t room : {1ull, 3ull, 64ull}) {
    edge_hash h;
    h.init(room);
    std::set<std::uint64_t> ref;
    std::mt19937_64 g(room);
    const std::uint64_t universe = 4 * room + 3;
    for (int step = 0; step < 20000; ++step) {
      const std::uint64_t w = edge_word((node_t)(g() % universe), (node_t)(g() % 3));
      if (ref.count(w)) {
        ASSERT_TRUE(h.contains(w));
        h.erase(w);
        ref.erase(w);
      } else if (ref.size() < room) {
        ASSERT_FALSE(h.contains(w));
        ASSERT_TRUE(h.insert(w));
        ASSERT_FALSE(h.insert(w));
        ref.insert(w);
      }
    }
    for (std::uint64_t u = 0; u < universe; ++u)
      for (node_t v = 0; v < 3; ++v)
        EXPECT_EQ(h.contains(edge_word((node_t)u, v)), ref.count(edge_word((node_t)u, v)) == 1);
  }
}

TEST(Swapnull, EdgeIndexDrawsCoverTheRange) {
  plexus_srand(3);
  std::vector<int> seen(7);
  for (int k = 0; k < 7000; ++k) ++seen[draw_edge_index(7)];
  for (int c : seen) EXPECT_NEAR(c, 1000, 150);
  // beyond one draw's range: two draws, and indices above 2^31 occur
  const std::uint64_t big = 3ull << 31;
  int high = 0;
  for (int k = 0; k < 3000; ++k) {
    const std::uint64_t r = draw_edge_index(big);
    ASSERT_LT(r, big);
    high += r >= (1ull << 31);
  }
  EXPECT_NEAR(high, 2000, 150);
  EXPECT_EQ(draw_edge_index(1), 0u);
}

// ---- the chain mixes -----------------------------------------------------------

// Every simple graph on n labelled nodes with the degrees d, as sorted edge
// lists, by a walk over the subsets of the pairs (n small).
std::vector<Edges> realisations(const std::vector<int>& d) {
  const node_t n = (node_t)d.size();
  Edges pairs;
  for (node_t u = 0; u < n; ++u)
    for (node_t v = u + 1; v < n; ++v) pairs.push_back({u, v});
  std::vector<Edges> all;
  for (std::uint32_t mask = 0; mask < (1u << pairs.size()); ++mask) {
    std::vector<int> k(n);
    Edges e;
    for (std::size_t p = 0; p < pairs.size(); ++p)
      if (mask >> p & 1) ++k[pairs[p].first], ++k[pairs[p].second], e.push_back(pairs[p]);
    if (k == d) all.push_back(e);
  }
  return all;
}

// Independent chains from one start graph, one seed each: the frequencies
// of the realisations must pass a chi-square test of uniformity (0.1%
// level, with the Wilson-Hilferty form of the critical value).
TEST(Swapnull, RealisationsOfASmallSequenceAreUniform) {
  const std::vector<int> d = {3, 3, 2, 2, 1, 1};
  const std::vector<Edges> all = realisations(d);
  ASSERT_GE(all.size(), 10u);
  std::map<Edges, int> index;
  for (std::size_t r = 0; r < all.size(); ++r) index[all[r]] = (int)r;
  const int samples = 6000;
  std::vector<int> count(all.size());
  for (int k = 0; k < samples; ++k) {
    swap_state s = state_of(all[0], false);
    plexus_srand(1000 + k);
    swap_edges(s, 30 * s.edges.size());
    Edges e = edges_of(s);
    std::sort(e.begin(), e.end());
    auto it = index.find(e);
    ASSERT_NE(it, index.end()) << "not a realisation of the sequence: " << text_of(e);
    ++count[it->second];
  }
  const double expect = (double)samples / (double)all.size();
  double chi2 = 0;
  for (int c : count) chi2 += (c - expect) * (c - expect) / expect;
  const double df = (double)all.size() - 1, z = 3.09;
  const double crit = df * std::pow(1 - 2 / (9 * df) + z * std::sqrt(2 / (9 * df)), 3);
  EXPECT_LT(chi2, crit) << all.size() << " realisations";
  for (int c : count) EXPECT_GT(c, 0);
}


// Every simple digraph on n labelled nodes with the out-degrees out and the
// in-degrees in, as sorted arc lists (n small).
std::vector<Edges> directed_realisations(const std::vector<int>& out, const std::vector<int>& in) {
  const node_t n = (node_t)out.size();
  Edges arcs;
  for (node_t u = 0; u < n; ++u)
    for (node_t v = 0; v < n; ++v)
      if (u != v) arcs.push_back({u, v});
  std::vector<Edges> all;
  for (std::uint32_t mask = 0; mask < (1u << arcs.size()); ++mask) {
    std::vector<int> ko(n), ki(n);
    Edges e;
    for (std::size_t p = 0; p < arcs.size(); ++p)
      if (mask >> p & 1) ++ko[arcs[p].first], ++ki[arcs[p].second], e.push_back(arcs[p]);
    if (ko == out && ki == in) all.push_back(e);
  }
  return all;
}

// The same test in the directed mode, on a sequence whose realisations the
// swaps a->b, c->d to a->d, c->b connect (no directed triangle to reverse).
TEST(Swapnull, DirectedRealisationsOfASmallSequenceAreUniform) {
  const std::vector<int> out = {2, 2, 1, 1, 0}, in = {1, 1, 1, 1, 2};
  const std::vector<Edges> all = directed_realisations(out, in);
  ASSERT_GE(all.size(), 10u);
  std::map<Edges, int> index;
  for (std::size_t r = 0; r < all.size(); ++r) index[all[r]] = (int)r;
  const int samples = 200 * (int)all.size();
  std::vector<int> count(all.size());
  for (int k = 0; k < samples; ++k) {
    swap_state s = state_of(all[0], true);
    plexus_srand(5000 + k);
    swap_edges(s, 30 * s.edges.size());
    Edges e = edges_of(s);
    std::sort(e.begin(), e.end());
    auto it = index.find(e);
    ASSERT_NE(it, index.end()) << "not a realisation of the sequence: " << text_of(e);
    ++count[it->second];
  }
  const double expect = (double)samples / (double)all.size();
  double chi2 = 0;
  for (int c : count) chi2 += (c - expect) * (c - expect) / expect;
  const double df = (double)all.size() - 1, z = 3.09;
  const double crit = df * std::pow(1 - 2 / (9 * df) + z * std::sqrt(2 / (9 * df)), 3);
  EXPECT_LT(chi2, crit) << all.size() << " realisations, chi2 " << chi2;
  for (int c : count) EXPECT_GT(c, 0);
}

}  // namespace

#include "clust_k.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "threads.h"
#include "triad_w.h"
#include "wgraph_fixture.h"

namespace {
struct Case {
  const char* name;
  std::vector<std::string> args;  // after the file "-"
  std::string input;
  std::string out;
  int status;
};

std::string text_of(const std::vector<std::pair<int, int>>& e) {
  std::string s;
  for (auto [i, j] : e) s += std::to_string(i) + " " + std::to_string(j) + "\n";
  return s;
}

TEST(ClustK, CommandLineContract) {
  std::vector<std::pair<int, int>> star, ring, complete, grid;
  for (int i = 1; i <= 5; ++i) star.push_back({0, i});
  std::vector<std::pair<int, int>> star8;  // labels 10 to 18, apart from the others
  for (int i = 11; i <= 18; ++i) star8.push_back({10, i});
  for (int i = 0; i < 8; ++i) ring.push_back({i, (i + 1) % 8});
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < i; ++j) complete.push_back({i, j});
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) {
      if (x < 2) grid.push_back({3 * x + y, 3 * x + y + 3});
      if (y < 2) grid.push_back({3 * x + y, 3 * x + y + 1});
    }
  // A triangle 0-1-2 with the weights 3, 1, 1 of its edges 0-1, 0-2 ... as
  // in triad_w's example: node 0 has the neighbours 1 (weight 3), 2, 3 and
  // the edge 1-2 closes one triangle.
  const std::string barrat = "0 1 3\n0 2 1\n0 3 1\n1 2 1\n";
  const Case cases[] = {
      {"empty", {}, "", "", 0},
      {"star: only the centre", {}, text_of(star), "5 0 1\n", 0},
      {"ring", {}, text_of(ring), "2 0 8\n", 0},
      {"complete graph", {}, text_of(complete), "5 1 6\n", 0},
      {"grid: no triangle", {}, text_of(grid), "2 0 4\n3 0 4\n4 0 1\n", 0},
      {"path: degree 1 left out", {}, "0 1\n1 2\n", "2 0 1\n", 0},
      {"unweighted: 1/3 at node 0", {}, barrat, "2 1 2\n3 0.33333333333333 1\n", 0},
      {"weighted: Barrat's 0.4", {"W"}, barrat, "2 1 2\n3 0.4 1\n", 0},
      {"w in lower case", {"w"}, barrat, "2 1 2\n3 0.4 1\n", 0},
      // Bins [0,1) [1,2) cannot hold a degree of 2: [2,4) first, and the
      // empty [4,8) printed before the bin of the centre of degree 8.
      {"log bins", {"LOG", "2"}, text_of(star8) + barrat,
       "2 4 0.77777777777778 3\n4 8 nan 0\n8 16 0 1\n", 0},
      {"weighted, lin bins", {"W", "LIN", "3"}, barrat, "0 3 1 2\n3 6 0.4 1\n", 0},
      {"LIN without width", {"LIN"}, barrat, "", 3},
      {"LOG 0.5", {"W", "LOG", "0.5"}, barrat, "", 4},
      {"malformed", {}, "0 1\n2\n", "", 7},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("clust_k", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
  }
}

TEST(ClustK, Usage) {
  RunResult u = run_prog("clust_k", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- clust_k -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("clust_k") + " <graph_in> [W] [LIN <w> | LOG <b>]\n"),
            std::string::npos);
}

// A random weighted multigraph with self-loops, hubs and triangles.
std::string random_graph(std::mt19937_64& rng, int n, int m) {
  std::string text;
  for (int t = 0; t < m; ++t) {
    int i = (int)(rng() % n), j = (int)(rng() % n);
    if (t % 7 == 0) i = 0;
    if (t % 29 == 0) j = i;
    text += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(rng() % 5) + "." +
            std::to_string(rng() % 100) + "\n";
  }
  return text;
}

// The values are those of triad_w grouped by degree: in process, the sums
// per degree are the coefficients of triad_w_node added in node order, bit
// for bit; and the programs agree, C(k) of clust_k W being the mean of the
// per-node lines of triad_w SHOW of that degree.
TEST(ClustK, ValuesAreThoseOfTriadWGroupedByDegree) {
  std::mt19937_64 rng(515);
  TempDir d;
  for (int n : {6, 60, 2000}) {
    const std::string text = random_graph(rng, n, 4 * n + 20);
    WGraph g = read_text(text);
    ClustByDegree s = compute_clust_k(g.J.data(), g.r.data(), g.W.data(), g.N);
    std::map<int, std::pair<std::uint64_t, double>> want;
    TriadScratch scratch(g.N);
    for (node_t i = 0; i < g.N; ++i) {
      int k;
      const double c = triad_w_node(g.J.data(), g.r.data(), g.W.data(), g.N, i, scratch, k);
      if (k < 2) continue;
      ++want[k].first;
      want[k].second += c;
    }
    for (std::size_t k = 0; k < s.nodes.size(); ++k) {
      auto it = want.find((int)k);
      if (k < 2 || it == want.end()) {
        EXPECT_EQ(s.nodes[k], 0u) << n << " k " << k;
        continue;
      }
      EXPECT_EQ(s.nodes[k], it->second.first) << n << " k " << k;
      EXPECT_EQ(s.sum[k], it->second.second) << n << " k " << k;
    }

    const std::string f = d.file("g" + std::to_string(n) + ".txt", text);
    RunResult t = run_prog("triad_w", {f, "SHOW"});
    RunResult c = run_prog("clust_k", {f, "W"});
    ASSERT_EQ(t.status, 0);
    ASSERT_EQ(c.status, 0);
    std::map<int, std::pair<int, double>> by_k;
    std::istringstream per_node(t.err);
    int node, k;
    double ci;
    while (per_node >> node >> k >> ci)
      if (k >= 2) {
        ++by_k[k].first;
        by_k[k].second += ci;
      }
    std::istringstream spectrum(c.out);
    std::size_t lines = 0;
    int nk;
    double ck;
    while (spectrum >> k >> ck >> nk) {
      ++lines;
      ASSERT_EQ(by_k.count(k), 1u) << k;
      EXPECT_EQ(nk, by_k[k].first) << k;
      EXPECT_NEAR(ck, by_k[k].second / nk, 1e-12) << k;
    }
    EXPECT_EQ(lines, by_k.size());
  }
}

// On every thread count the sums per degree are still the coefficients of
// triad_w_node added in node order, bit for bit, on a graph large enough to
// be split (a hub, self-loops, repeated pairs).
TEST(ClustK, SameSumsOnEveryThreadCount) {
  std::mt19937_64 rng(2718);
  WGraph g = read_text(random_graph(rng, 30000, 90000));
  std::vector<std::uint64_t> nodes;
  std::vector<double> sums;
  TriadScratch scratch(g.N);
  for (node_t i = 0; i < g.N; ++i) {
    int k;
    const double c = triad_w_node(g.J.data(), g.r.data(), g.W.data(), g.N, i, scratch, k);
    if (k < 2) continue;
    if ((std::size_t)k >= nodes.size()) {
      nodes.resize(k + 1);
      sums.resize(k + 1);
    }
    ++nodes[k];
    sums[k] += c;
  }
  for (unsigned T : {1u, 2u, 3u, 7u}) {
    set_thread_count(T);
    const ClustByDegree s = compute_clust_k(g.J.data(), g.r.data(), g.W.data(), g.N);
    ASSERT_GE(s.nodes.size(), nodes.size());
    for (std::size_t k = 0; k < s.nodes.size(); ++k) {
      const std::uint64_t n = k < nodes.size() ? nodes[k] : 0;
      EXPECT_EQ(s.nodes[k], n) << T << " threads, k " << k;
      if (n) {
        EXPECT_EQ(0, std::memcmp(&s.sum[k], &sums[k], sizeof(double))) << T << " threads, k " << k;
      }
    }
  }
  set_thread_count(0);
}

// Without W the third column is not read: the spectrum of a weighted list
// is that of its weights set to 1.
TEST(ClustK, WithoutWTheWeightsAreOne) {
  std::mt19937_64 rng(99);
  const std::string text = random_graph(rng, 50, 300);
  std::string ones;
  std::istringstream in(text);
  for (std::string i, j, w; in >> i >> j >> w;) ones += i + " " + j + " 1\n";
  RunResult a = run_prog("clust_k", {"-"}, text);
  RunResult b = run_prog("clust_k", {"-", "W"}, ones);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, "");
}
}  // namespace

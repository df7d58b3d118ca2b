#include "coreness.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "slap.h"

namespace {

Graph lists_of(const std::string& text) {
  FILE* f = text_stream(text);
  Graph g = read_graph(f, Form::undirected);
  std::fclose(f);
  return g;
}

// The definition, literally: for k = 1, 2, ... delete, until none is left,
// every node whose degree among the remaining nodes (list entries, so a
// loop counts 2) is below k; the nodes that survive k have core number k or
// more.
std::vector<offset_t> literal_coreness(const Graph& g) {
  std::vector<offset_t> core(g.N, 0);
  std::vector<bool> alive(g.N, true);
  for (offset_t k = 1;; ++k) {
    bool changed = true;
    while (changed) {
      changed = false;
      for (node_t v = 0; v < g.N; ++v) {
        if (!alive[v]) continue;
        offset_t deg = 0;
        for (offset_t p = g.r_slap[v]; p < g.r_slap[v + 1]; ++p) deg += alive[g.J_slap[p]];
        if (deg < k) {
          alive[v] = false;
          changed = true;
        }
      }
    }
    bool any = false;
    for (node_t v = 0; v < g.N; ++v)
      if (alive[v]) {
        core[v] = k;
        any = true;
      }
    if (!any) return core;
  }
}

TEST(Coreness, PeelingGivesTheDefinitionsCores) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    const int n = 1 + (int)(rng() % 60);
    const int m = (int)(rng() % (4 * n));
    std::ostringstream s;
    // Dense and sparse parts, loops and repeated edges.
    for (int e = 0; e < m; ++e) {
      const int span = (rng() % 2) ? std::max(1, n / 4) : n;
      const int a = (int)(rng() % span), b = (int)(rng() % span);
      s << a << ' ' << (rng() % 8 == 0 ? a : b) << '\n';
      if (rng() % 6 == 0) s << b << ' ' << a << '\n';
    }
    s << n - 1 << ' ' << (int)(rng() % n) << '\n';
    const Graph g = lists_of(s.str());
    EXPECT_EQ(compute_coreness(g.J_slap.data(), g.r_slap.data(), g.N), literal_coreness(g))
        << "round " << round << "\n" << s.str();
  }
}

std::string lines_of(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += std::to_string(x) + "\n";
  return s;
}

TEST(Coreness, ClosedFormsAndHandWorkedGraphs) {
  struct Case {
    const char* name;
    std::string edges;
    std::string out;
  };
  std::string path, ring, star, complete, grid;
  for (int i = 0; i + 1 < 8; ++i) path += std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  for (int i = 0; i < 8; ++i) ring += std::to_string(i) + " " + std::to_string((i + 1) % 8) + "\n";
  for (int i = 1; i <= 7; ++i) star += "0 " + std::to_string(i) + "\n";
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < i; ++j) complete += std::to_string(i) + " " + std::to_string(j) + "\n";
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 4; ++y) {
      const int v = 4 * x + y;
      if (x + 1 < 3) grid += std::to_string(v) + " " + std::to_string(v + 4) + "\n";
      if (y + 1 < 4) grid += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
    }
  const Case cases[] = {
      {"path: 1", path, lines_of(std::vector<int>(8, 1))},
      {"ring: 2", ring, lines_of(std::vector<int>(8, 2))},
      {"star: 1, the centre too", star, lines_of(std::vector<int>(8, 1))},
      {"complete graph of 7: 6", complete, lines_of(std::vector<int>(7, 6))},
      {"grid 3x4: 2", grid, lines_of(std::vector<int>(12, 2))},
      // A triangle with a pendant node, the isolated label 4 and a loop at 5.
      {"triangle, pendant, isolated, loop", "0 1\n1 2\n2 0\n2 3\n5 5\n",
       "2\n2\n2\n1\n0\n2\n"},
      // Two loops at one node: degree 4, a core of its own.
      {"two loops", "0 0\n0 0\n0 1\n", "4\n1\n"},
      // An edge given three times: both ends have degree 3 in each other.
      {"repeated edge", "0 1\n1 0\n0 1\n1 2\n", "3\n3\n1\n"},
      // K4 with a triangle hanging on node 3 through two nodes: the K4 is
      // the 3-core, the rest the 2-shell.
      {"K4 and a triangle", "0 1\n0 2\n0 3\n1 2\n1 3\n2 3\n3 4\n4 5\n5 3\n",
       "3\n3\n3\n3\n2\n2\n"},
      {"empty", "# no edges\n", ""},
  };
  for (const Case& c : cases) {
    const RunResult r = run_prog("coreness", {"-"}, c.edges);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST(Coreness, Shells) {
  struct Case {
    const char* name;
    std::string edges;
    std::string out;
  };
  const Case cases[] = {
      // Cores 3 3 3 3 2 2, the isolated label 6, a loop at 7 (core 2), and
      // an empty 1-shell.
      {"K4, triangle, isolated", "0 1\n0 2\n0 3\n1 2\n1 3\n2 3\n3 4\n4 5\n5 3\n7 7\n",
       "0 1 8\n1 0 7\n2 3 7\n3 4 4\n"},
      {"one edge", "0 1\n", "0 0 2\n1 2 2\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    const RunResult r = run_prog("coreness", {"-", "shells"}, c.edges);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
  TempDir d;
  const std::string g = d.file("g.txt", "0 1\n");
  const RunResult bad = run_prog("coreness", {g, "SHELL"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "Unknown keyword 'SHELL': the only keyword is SHELLS -- Exiting!!!\n");
  EXPECT_EQ(run_prog("coreness", {d.path() + "/missing", "SHELL"}).status, 2);
}

// Thirty million labels make the peeling's arrays 480 MB: the out-of-memory
// exit, with nothing on standard output.
TEST(Coreness, OutOfMemory) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  lim.mem_limit = 300ull << 20;
  const RunResult r = run_prog("coreness", {"-"}, "0 30000000\n", lim);
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Cannot allocate memory for ", 0), 0u) << r.err;
}

}  // namespace

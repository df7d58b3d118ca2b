#include "talentgrow.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "rng.h"

namespace {

// ---- The growth written out plainly -------------------------------------
// A weighted draw over running long double totals with a linear search
// (first entry whose total is at least total * r / RAND_MAX), and the
// growth exactly as the model describes it: the attractiveness draws, the
// clique, then every new node's m targets with the search of its earlier
// targets after each draw.

struct LinearDistr {
  std::vector<int> value;
  std::vector<long double> cumulative;
  long double total = 0;
  void add(int v, long double w) {
    total = total + w;
    value.push_back(v);
    cumulative.push_back(total);
  }
  int sample() {
    int r = plexus_rand();
    long double x = total * r / PLEXUS_RAND_MAX;
    if (value.size() == 1) return value[0];
    for (std::size_t i = 0; i < value.size(); ++i)
      if (cumulative[i] >= x) return value[i];
    return value.back();
  }
};

struct Grown {
  std::vector<int> first, second;
  std::vector<double> a;
};

// The growth with the generator as it stands (seeded by the caller).
Grown literal_growth(int N, int m, int n0, const std::vector<double>* given_a = nullptr) {
  Grown g;
  if (given_a) {
    g.a = *given_a;
  } else {
    for (int i = 0; i < N; ++i) g.a.push_back((double)plexus_rand() / PLEXUS_RAND_MAX);
  }
  LinearDistr d;
  for (int i = 0; i < n0; ++i) {
    for (int j = i + 1; j < n0; ++j) {
      g.first.push_back(i);
      g.second.push_back(j);
    }
    double w = g.a[i] * n0;
    d.add(i, w);
  }
  for (int t = n0; t < N; ++t) {
    std::size_t s = g.first.size();
    for (int i = 0; i < m; ++i) {
      int target = d.sample();
      for (;;) {
        bool seen = false;
        for (int k = 0; k < i; ++k) seen = seen || g.second[s + k] == target;
        if (!seen) break;
        target = d.sample();
      }
      g.first.push_back(t);
      g.second.push_back(target);
    }
    double w = m * g.a[t];
    d.add(t, w);
    for (int i = 0; i < m; ++i) d.add(g.second[s + i], g.a[g.second[s + i]]);
  }
  return g;
}

std::string edge_text(const Grown& g) {
  std::string s;
  char line[64];
  for (std::size_t k = 0; k < g.first.size(); ++k) {
    std::snprintf(line, sizeof line, "%d %d\n", g.second[k], g.first[k]);
    s += line;
  }
  return s;
}

std::string fitness_text(const Grown& g) {
  std::string s;
  char line[64];
  for (double v : g.a) {
    std::snprintf(line, sizeof line, "%g\n", v);
    s += line;
  }
  return s;
}

RunResult run_seeded(unsigned seed, const std::vector<std::string>& args) {
  setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
  RunResult r = run_prog("talentgrow", args);
  unsetenv("PLEXUS_SEED");
  return r;
}

// Exit status of a shell command line.
int shell_status(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The program against the plain growth, on many seeds and on shapes that
// reach every branch: no clique edge, m = n0, a clique larger than N*m
// edges, many edges per node (targets marked instead of searched), N = n0.
TEST(Talentgrow, MatchesPlainGrowthOnFixedSeeds) {
  struct Shape {
    int N, m, n0;
  };
  const Shape shapes[] = {{3, 1, 1},  {60, 1, 1},   {80, 2, 2},  {90, 3, 3},   {50, 3, 9},
                          {40, 4, 4}, {70, 20, 24}, {45, 30, 30}, {6, 6, 6}};
  for (const Shape& s : shapes) {
    if (s.m > s.n0 || s.n0 > s.N) continue;
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::vector<std::string> args = {std::to_string(s.N), std::to_string(s.m),
                                       std::to_string(s.n0), "SHOW"};
      RunResult r = run_seeded(seed, args);
      plexus_srand(seed);
      Grown g = literal_growth(s.N, s.m, s.n0);
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(r.out, edge_text(g)) << s.N << " " << s.m << " " << s.n0 << " seed " << seed;
      ASSERT_EQ(r.err, fitness_text(g)) << s.N << " " << s.m << " " << s.n0;
    }
  }
}

// In process, with attractiveness arrays that include zeros and ties (a node
// of weight 0 behind others is never drawn; the first entry still is at
// r = 0), on both ways of searching the earlier targets.
TEST(Talentgrow, RoutineMatchesPlainGrowthWithGivenFitness) {
  std::vector<double> a(300);
  for (int i = 0; i < 300; ++i) a[i] = (i % 7 == 3) ? 0.0 : (i % 5 == 0 ? 0.5 : (i % 11) / 10.0);
  a[0] = 0.0;  // the first entry, drawn only at r = 0
  a[1] = a[2] = a[4] = 1.0;
  struct Shape {
    int N, m, n0;
  };
  for (Shape s : {Shape{300, 2, 5}, Shape{300, 18, 40}, Shape{120, 3, 60}}) {
    for (unsigned seed : {7u, 8u, 9u}) {
      plexus_srand(seed);
      Grown want = literal_growth(s.N, s.m, s.n0, &a);
      std::uint64_t E = talentgrow_edge_count(s.N, s.m, s.n0);
      std::vector<std::int32_t> first(E), second(E);
      plexus_srand(seed);
      std::uint32_t K = talentgrow(first.data(), second.data(), s.N, s.m, s.n0, a.data());
      ASSERT_EQ(K, want.first.size());
      ASSERT_EQ(std::vector<int>(first.begin(), first.end()), want.first) << s.m;
      ASSERT_EQ(std::vector<int>(second.begin(), second.end()), want.second) << s.m;
    }
  }
}

// Over many seeds: the exact edge count, no self-loop, no repeated target
// for one new node, clique edges first (larger label printed first), then
// m edges per new node in node order, each naming an older node.
TEST(Talentgrow, GrownGraphsAreSimpleWithExactEdgeCounts) {
  struct Shape {
    int N, m, n0;
  };
  for (Shape s : {Shape{2000, 3, 3}, Shape{500, 1, 1}, Shape{400, 5, 20}, Shape{300, 25, 25}}) {
    for (unsigned seed = 100; seed < 110; ++seed) {
      plexus_srand(seed);
      std::vector<double> a(s.N);
      init_fitness_uniform(a.data(), s.N);
      std::uint64_t E = talentgrow_edge_count(s.N, s.m, s.n0);
      ASSERT_EQ(E, (std::uint64_t)s.n0 * (s.n0 - 1) / 2 + (std::uint64_t)(s.N - s.n0) * s.m);
      std::vector<std::int32_t> first(E), second(E);
      ASSERT_EQ(talentgrow(first.data(), second.data(), s.N, s.m, s.n0, a.data()), E);
      std::size_t k = 0;
      for (int i = 0; i < s.n0; ++i)
        for (int j = i + 1; j < s.n0; ++j, ++k) {
          ASSERT_EQ(first[k], i);
          ASSERT_EQ(second[k], j);
        }
      for (int t = s.n0; t < s.N; ++t) {
        std::set<int> targets;
        for (int i = 0; i < s.m; ++i, ++k) {
          ASSERT_EQ(first[k], t);
          ASSERT_GE(second[k], 0);
          ASSERT_LT(second[k], t);  // older, so never itself
          targets.insert(second[k]);
        }
        ASSERT_EQ(targets.size(), (std::size_t)s.m) << "node " << t;
      }
      if (s.m == s.n0) {  // the first new node links to the whole clique
        std::set<int> first_targets(second.begin() + s.n0 * (s.n0 - 1) / 2,
                                    second.begin() + s.n0 * (s.n0 - 1) / 2 + s.m);
        ASSERT_EQ(first_targets.size(), (std::size_t)s.n0);
      }
    }
  }
}

// Attachment frequencies on a small instance with fixed attractiveness:
// a clique of 4 (each clique node holds a_j (k_j + 1) = 4 a_j), node 4 links
// to one of them, then node 5 links to a node j with weight a_j (k_j + 1)
// for the clique (one more for node 4's target) and m a_4 = a_4 k_4 for
// node 4. The frequencies of both choices over many runs are compared
// with these weights.
TEST(Talentgrow, AttachmentFollowsFitnessTimesDegree) {
  const std::vector<double> a = {0.1, 0.25, 0.3, 0.45, 0.6, 0.5};
  const int runs = 200000;
  std::vector<double> first_choice(4, 0), second_choice(5, 0);
  plexus_srand(2024);
  std::int32_t first[8], second[8];
  for (int run = 0; run < runs; ++run) {
    ASSERT_EQ(talentgrow(first, second, 6, 1, 4, a.data()), 8u);
    first_choice[second[6]] += 1;
    second_choice[second[7]] += 1;
  }
  // Expected: node 4 picks T with probability a_T / sum(a_0..a_3); then
  // node 5 picks j with weight 4 a_j (+ a_T for j = T) or a_4 for j = 4.
  double s4 = a[0] + a[1] + a[2] + a[3];
  std::vector<double> p1(4), p2(5, 0.0);
  for (int T = 0; T < 4; ++T) {
    p1[T] = a[T] / s4;
    std::vector<double> w = {4 * a[0], 4 * a[1], 4 * a[2], 4 * a[3], a[4]};
    w[T] += a[T];
    double tot = 0;
    for (double x : w) tot += x;
    for (int j = 0; j < 5; ++j) p2[j] += p1[T] * w[j] / tot;
  }
  for (int j = 0; j < 4; ++j) {
    double sd = std::sqrt(p1[j] * (1 - p1[j]) / runs);
    EXPECT_NEAR(first_choice[j] / runs, p1[j], 5 * sd) << "node 4 -> " << j;
  }
  for (int j = 0; j < 5; ++j) {
    double sd = std::sqrt(p2[j] * (1 - p2[j]) / runs);
    EXPECT_NEAR(second_choice[j] / runs, p2[j], 5 * sd) << "node 5 -> " << j;
  }
}

// A clique node of attractiveness 0 (not the first entry) can never be
// drawn, so a new node that needs every clique node cannot find its
// targets: the run ends with a message and status 1 instead of looping.
TEST(Talentgrow, HopelessRedrawsEndTheRun) {
  const double a[4] = {1.0, 0.0, 1.0, 1.0};
  std::int32_t first[6], second[6];
  EXPECT_EXIT(
      {
        plexus_srand(5);
        talentgrow(first, second, 4, 3, 3, a);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "node 3 cannot find 3 distinct nodes to link to: 10000000 "
                                    "consecutive draws");
}

TEST(Talentgrow, WorkedExamples) {
  // N = 3, m = 1, n0 = 1: node 1 links to node 0, node 2 to either.
  std::set<std::string> seen;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    RunResult r = run_seeded(seed, {"3", "1", "1"});
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(r.out == "0 1\n0 2\n" || r.out == "0 1\n1 2\n") << r.out;
    seen.insert(r.out);
  }
  EXPECT_EQ(seen.size(), 2u);
  // N = n0: the clique alone, larger label first.
  EXPECT_EQ(run_prog("talentgrow", {"3", "1", "3"}).out, "1 0\n2 0\n2 1\n");
  EXPECT_EQ(run_prog("talentgrow", {"3", "3", "3"}).out, "1 0\n2 0\n2 1\n");
  EXPECT_EQ(run_prog("talentgrow", {"1", "1", "1"}).out, "");
}

TEST(Talentgrow, ArgumentChecks) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"0", "1", "1"}, "N must be positive\n"},
      {{"-4", "9", "0"}, "N must be positive\n"},
      {{"abc", "1", "1"}, "N must be positive\n"},
      // Before the test of n0, with a line that says what is wrong.
      {{"5", "1", "0"},
       "n0 cannot be smaller than m\ntalentgrow: n0 = 0: the initial clique needs at least one "
       "node\n"},
      {{"5", "3", "-2"},
       "n0 cannot be smaller than m\ntalentgrow: n0 = -2: the initial clique needs at least one "
       "node\n"},
      {{"5", "4", "3"}, "n0 cannot be smaller than m\n"},
      {{"5", "0", "0"}, "n0 must be positive\n"},
      {{"5", "-2", "-1"}, "n0 must be positive\n"},
      {{"5", "0", "3"}, "m must be positive\n"},
      {{"5", "x", "3"}, "m must be positive\n"},
      {{"3", "1", "4"}, "n0 cannot be larger than N\n"},
      {{"100000", "1", "100000"},
       "The network would have 4999950000 edges, more than 4294967295\n"},
      {{"2000000000", "3", "3"},
       "The network would have 5999999994 edges, more than 4294967295\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("talentgrow", c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1] << " " << c.args[2];
    EXPECT_EQ(without_warnings(r.err), c.err) << c.args[0] << " " << c.args[1] << " " << c.args[2];
    EXPECT_EQ(r.out, "");
  }
  // Attachment entries are counted in 32 bits too: here the edges fit, but
  // not the m + 1 entries of every new node.
  RunResult big = run_prog("talentgrow", {"2000000000", "2", "2"});
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.err,
            "The attachment distribution would need 5999999996 entries, more than 4294967295\n");
  EXPECT_EQ(big.out, "");
}

TEST(Talentgrow, UsageShowAndWriteErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"10", "2"}}) {
    RunResult u = run_prog("talentgrow", args);
    EXPECT_EQ(u.status, 1);
    EXPECT_EQ(u.out.substr(0, 69), std::string(68, '*') + "\n");
    EXPECT_NE(u.out.find("-*- talentgrow -*-"), std::string::npos);
    const std::string line = "\nUsage: " + bin("talentgrow") + " <N> <m> <n0> [SHOW]\n";
    ASSERT_GE(u.out.size(), line.size());
    EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);
    EXPECT_EQ(u.err, "");
  }
  // SHOW in any case prints N values; any other word nothing more.
  for (const char* word : {"SHOW", "show", "Show"}) {
    RunResult r = run_seeded(3, {"25", "2", "3", word, "extra"});
    EXPECT_EQ(r.status, 0);
    int lines = 0;
    for (char c : r.err) lines += c == '\n';
    EXPECT_EQ(lines, 25) << word;
  }
  for (const char* word : {"SHO", "showing", "-"}) {
    RunResult r = run_seeded(3, {"25", "2", "3", word});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << word;
    EXPECT_EQ(r.out, run_seeded(3, {"25", "2", "3"}).out);
  }

  RunOptions full;
  full.stdout_path = "/dev/full";
  RunResult w = run_prog("talentgrow", {"1000", "2", "3"}, "", full);
  EXPECT_EQ(w.status, 5);
  EXPECT_NE(w.err, "");
  EXPECT_EQ(shell_status(bin("talentgrow") + " 1000 2 3 SHOW >/dev/null 2>/dev/full"), 5);
  EXPECT_EQ(shell_status(bin("talentgrow") + " 1000 2 3 >/dev/null 2>/dev/full"), 0);
}

}  // namespace

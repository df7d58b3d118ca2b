#include "assort_r.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "threads.h"

namespace {
using Edges = std::vector<std::pair<int, int>>;

std::string text_of(const Edges& e) {
  std::string s;
  for (auto [i, j] : e) s += std::to_string(i) + " " + std::to_string(j) + "\n";
  return s;
}

std::string fmt(double r) {
  char b[64];
  std::snprintf(b, sizeof b, "%.14g\n", r);
  return b;
}

Edges path(int n) {
  Edges e;
  for (int i = 0; i + 1 < n; ++i) e.push_back({i, i + 1});
  return e;
}

Edges grid(int a, int b) {
  Edges e;
  for (int x = 0; x < a; ++x)
    for (int y = 0; y < b; ++y) {
      if (x + 1 < a) e.push_back({x * b + y, (x + 1) * b + y});
      if (y + 1 < b) e.push_back({x * b + y, x * b + y + 1});
    }
  return e;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> extra;
  std::string out;
};

TEST(AssortR, KnownAnswers) {
  Edges star, ring, complete;
  for (int i = 1; i <= 6; ++i) star.push_back({0, i});
  for (int i = 0; i < 7; ++i) ring.push_back({i, (i + 1) % 7});
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < i; ++j) complete.push_back({i, j});
  const Case cases[] = {
      {"star: -1", text_of(star), {}, "-1\n"},
      {"path of 4: -1/2", text_of(path(4)), {}, "-0.5\n"},
      {"path of 10: -1/(n-2)", text_of(path(10)), {}, "-0.125\n"},
      {"grid 3 x 3: -1/17", text_of(grid(3, 3)), {}, fmt(-1.0 / 17)},
      {"grid 3 x 4: 1/8", text_of(grid(3, 4)), {}, "0.125\n"},
      {"ring: every end of degree 2", text_of(ring), {}, "nan\n"},
      {"complete graph", text_of(complete), {}, "nan\n"},
      {"no edges", "# nothing\n", {}, "nan\n"},
      // Each line an edge, a self-loop counted 2 in its degree and taken in
      // both directions: -8/27, igraph's assortativity_degree on the same
      // multigraph.
      {"loops and a repeated edge", "0 1\n1 2\n2 0\n2 3\n3 3\n0 1\n3 4\n", {}, fmt(-8.0 / 27)},
      // Arcs: out-degree of the tail against in-degree of the head; -1/2,
      // as igraph (directed) and networkx DiGraph give.
      {"directed", "0 1\n0 2\n1 2\n2 0\n3 2\n2 2\n", {"DIR"}, "-0.5\n"},
      {"dir in lower case", "0 1\n0 2\n1 2\n2 0\n3 2\n2 2\n", {"dir"}, "-0.5\n"},
      {"out-star: every head of in-degree 1", text_of(star), {"DIR"}, "nan\n"},
      {"another word is undirected", text_of(star), {"DIRECTED"}, "-1\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = run_prog("assort_r", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
  }
}

TEST(AssortR, UsageAndBadInput) {
  RunResult u = run_prog("assort_r", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- assort_r -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("assort_r") + " <graph_in> [DIR]\n"), std::string::npos);
  RunResult m = run_prog("assort_r", {"-", "DIR"}, "0 1\n1\n");
  EXPECT_EQ(m.status, 7);
  EXPECT_EQ(m.out, "");
}

// Pearson's correlation of the pairs of end degrees, written out over the
// 2M ordered pairs (M pairs for arcs) in long double, against the exact
// sums, on random multigraphs with self-loops and hubs: largest degrees
// that fit in one byte, in two, and (the last graph's hub) in neither.
TEST(AssortR, ExactSumsMatchPearsonOverTheEnds) {
  std::mt19937_64 rng(4242);
  for (bool directed : {false, true}) {
    for (auto [n, m] : {std::pair{3, 5000}, {30, 5000}, {3000, 5000}, {2000, 600}, {100000, 200000}}) {
      std::string text;
      Edges e;
      for (int t = 0; t < m; ++t) {
        int i = (int)(rng() % n), j = (int)(rng() % n);
        if (t % 3 == 0) i = 0;
        if (t % 17 == 0) j = i;
        e.push_back({i, j});
        text += std::to_string(i) + " " + std::to_string(j) + "\n";
      }
      std::vector<long double> kin(n), kout(n);
      for (auto [i, j] : e) {
        kout[i] += 1;
        kin[j] += 1;
      }
      std::vector<std::pair<long double, long double>> ends;
      for (auto [i, j] : e) {
        if (directed) {
          ends.push_back({kout[i], kin[j]});
        } else {
          const long double ki = kin[i] + kout[i], kj = kin[j] + kout[j];
          ends.push_back({ki, kj});
          ends.push_back({kj, ki});
        }
      }
      long double mx = 0, my = 0;
      for (auto [x, y] : ends) {
        mx += x;
        my += y;
      }
      mx /= ends.size();
      my /= ends.size();
      long double cxy = 0, vx = 0, vy = 0;
      for (auto [x, y] : ends) {
        cxy += (x - mx) * (y - my);
        vx += (x - mx) * (x - mx);
        vy += (y - my) * (y - my);
      }
      const double want = (double)(cxy / std::sqrt(vx * vy));
      FILE* f = text_stream(text);
      const double got = assort_r(read_assort_sums(f, directed));
      std::fclose(f);
      EXPECT_NEAR(got, want, 1e-12) << directed << " " << n << " " << m;
    }
  }
}
}  // namespace

namespace {
// The exact sums on several threads against those on one, over more lines
// than one counting round holds: degrees that fit in one byte, a graph
// whose hub's degree fits in no 16 bits, and runs of lines whose labels
// need every number of bits from 1 to 23 (the lines kept on every thread
// are packed by the width of their labels), each run with its widest label
// at both ends; both forms.
TEST(AssortR, SameSumsOnEveryThreadCount) {
  std::mt19937_64 rng(99);
  for (int input : {0, 1, 2}) {
    std::string text;
    if (input < 2) {
      for (int t = 0; t < 1200000; ++t) {
        int i = (int)(rng() % 400000), j = (int)(rng() % 400000);
        if (input == 1 && t % 9 == 0) i = 5;
        text += std::to_string(i) + " " + std::to_string(j) + "\n";
      }
    } else {
      for (int bits = 1; bits <= 23; ++bits) {
        const std::uint64_t top = (std::uint64_t(1) << bits) - 1;
        text += std::to_string(top) + " " + std::to_string(top) + "\n";
        for (int t = 0; t < 50000; ++t)
          text += std::to_string(rng() % (top + 1)) + " " + std::to_string(rng() % (top + 1)) + "\n";
        // A line of small labels in the middle of the run, and one of the
        // narrowest run's labels after the widest.
        text += "0 1\n" + std::to_string(top) + " 0\n";
      }
    }
    for (bool directed : {false, true}) {
      AssortSums one;
      for (unsigned T : {1u, 2u, 3u, 5u, 8u}) {
        set_thread_count(T);
        FILE* f = text_stream(text);
        const AssortSums s = read_assort_sums(f, directed);
        std::fclose(f);
        if (T == 1) {
          one = s;
          continue;
        }
        EXPECT_TRUE(s.m == one.m && s.sxy == one.sxy && s.sx == one.sx && s.sy == one.sy &&
                    s.sxx == one.sxx && s.syy == one.syy)
            << "input " << input << " directed " << directed << " at " << T << " threads";
      }
      set_thread_count(0);
    }
  }
}
}  // namespace

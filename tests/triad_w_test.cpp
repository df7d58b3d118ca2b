#include "triad_w.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "harness.h"
#include "wgraph_fixture.h"
#include "slap.h"
#include "threads.h"

namespace {

std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The node loop exactly as the algorithm reads: every w(i, h) by a scan of
// the list of i. Returns the mean; the per-node lines go to `lines`.
double literal_avg_triad_w(const node_t* J, const offset_t* r, const double* W, node_t N,
                           std::string& lines, std::vector<double>& C) {
  double sum = 0.0;
  C.assign(N, 0.0);
  for (node_t i = 0; i < N; ++i) {
    double T = 0.0;
    for (offset_t p = r[i]; p < r[i + 1]; ++p) {
      node_t j = J[p];
      double wij = W[p];
      for (offset_t q = r[j]; q < r[j + 1]; ++q) {
        node_t h = J[q];
        double wih = get_neigh_weight(J, r, W, N, i, h);
        if (h != i && wih > 0) T += (wij + wih) / 2;
      }
    }
    int k = (int)(r[i + 1] - r[i]);
    double c = k <= 1 ? 0.0 : T / ((k - 1) * strength(r, W, (int)i));
    char b[128];
    std::snprintf(b, sizeof b, "%d %d %0.14g\n", (int)i, k, c);
    lines += b;
    C[i] = c;
    sum += c;
  }
  return sum / N;
}

// Bit for bit, except that two NaNs count as equal: when both operands of
// an addition are NaN, which one comes out (and so the sign printed) depends
// on the operand order the compiler chose, in the literal loop as anywhere.
bool same_double(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

std::string without_nan_sign(std::string s) {
  for (std::size_t at; (at = s.find("-nan")) != std::string::npos;) s.erase(at, 1);
  return s;
}


// A random weighted multigraph as text: repeated pairs, self-loops, and
// weights of mixed magnitude and sign, zeros, a missing weight and an
// occasional NaN, so that any change in the order of the additions shows.
// With hubs, the first endpoint leans heavily to low labels, so that a few
// nodes have lists far longer than their neighbours have.
std::string random_multigraph(std::mt19937_64& rng, node_t n, std::size_t m, bool with_nan,
                              bool hubs = false) {
  std::uniform_int_distribution<node_t> node(0, n - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string s;
  char b[96];
  std::vector<std::pair<node_t, node_t>> made;
  for (std::size_t e = 0; e < m; ++e) {
    node_t a = hubs ? (node_t)(n * std::pow(u(rng), 6.0)) : node(rng), c = node(rng);
    double t = u(rng);
    if (t < 0.08 && !made.empty()) {
      auto pr = made[rng() % made.size()];  // a parallel edge
      a = pr.first;
      c = pr.second;
    } else if (t < 0.12) {
      c = a;  // a self-loop
    }
    made.push_back({a, c});
    double x = u(rng);
    if (x < 0.06) {
      std::snprintf(b, sizeof b, "%u %u 0\n", a, c);
    } else if (x < 0.12) {
      std::snprintf(b, sizeof b, "%u %u %.17g\n", a, c, -std::exp(6 * u(rng) - 3));
    } else if (x < 0.15) {
      std::snprintf(b, sizeof b, "%u %u\n", a, c);
    } else if (with_nan && x < 0.152) {
      std::snprintf(b, sizeof b, "%u %u nan\n", a, c);
    } else {
      std::snprintf(b, sizeof b, "%u %u %.17g\n", a, c, std::exp(12 * u(rng) - 6));
    }
    s += b;
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

TEST(TriadW, CommandLineContract) {
  // 0 / 0 spelled by the platform's "%2.8lf", worked out at run time.
  volatile double zero = 0.0;
  const std::string nan_line = fmt("%2.8lf\n", zero / zero);
  const Case cases[] = {
      {"triangle", {"-"}, "0 1 2\n1 2 0.5\n2 0 7\n", "1.00000000\n", "", 0},
      {"weights decide", {"-", "SHOW"}, "0 1 3\n0 2 1\n0 3 1\n1 2 1\n", "0.60000000\n",
       "0 3 0.4\n1 2 1\n2 2 1\n3 1 0\n", 0},
      {"any second argument shows", {"-", "x"}, "0 1\n1 2\n", "0.00000000\n",
       "0 1 0\n1 2 0\n2 1 0\n", 0},
      {"isolated nodes count", {"-", "show", "extra"}, "1 2\n2 3\n3 1\n", "0.75000000\n",
       "0 0 0\n1 2 1\n2 2 1\n3 2 1\n", 0},
      // The edge 1-2 of weight 0 closes no triangle at 1 or 2, but its weight
      // still enters the sums at 0 (w_ij) and the strengths.
      {"zero weight edge", {"-", "SHOW"}, "0 1 1\n0 2 1\n1 2 0\n", "0.66666667\n",
       "0 2 1\n1 2 0.5\n2 2 0.5\n", 0},
      // The weights of 0 cancel in its strength: 2 / (2 * 0).
      {"cancelling strength", {"-", "SHOW"}, "0 1 1\n0 2 1\n0 3 -2\n1 2 1\n", "inf\n",
       "0 3 inf\n1 2 1\n2 2 1\n3 1 0\n", 0},
      {"no edges", {"-"}, "", nan_line, "", 0},
      {"comments only, show", {"-", "SHOW"}, "# nothing\n", nan_line, "", 0},
      {"malformed line", {"-"}, "0 1\n2\n", "", "", 7},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("triad_w", c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(r.err, c.err) << c.name;
    } else {
      EXPECT_NE(r.err, "") << c.name;
    }
  }
}

TEST(TriadW, UsageFilesAndOutputErrors) {
  RunResult u = run_prog("triad_w", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_EQ(u.out, "Usage: " + bin("triad_w") + " <filein> [SHOW]\n");
  EXPECT_EQ(u.err, "");

  TempDir d;
  std::string f = d.file("g.txt", "0 1 3\n0 2 1\n0 3 1\n1 2 1\n");
  RunResult r = run_prog("triad_w", {f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0.60000000\n");

  RunResult m = run_prog("triad_w", {d.path() + "/missing", "SHOW"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.out, "");
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");

  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("triad_w", {f}, "", full).status, 5);
}

TEST(TriadW, UsageBannerDescribesTheProgram) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  FILE* saved = stdout;
  stdout = mem;
  char name[] = "triad_w";
  char* argv[] = {name, nullptr};
  usage(argv);
  stdout = saved;
  std::fclose(mem);
  std::string text(buf, len);
  std::free(buf);
  EXPECT_NE(text.find("-*- triad_w -*-"), std::string::npos);
  EXPECT_NE(text.find("Barrat"), std::string::npos);
  EXPECT_NE(text.find("node_1 k_1 c_1"), std::string::npos);
  const std::string tail = "****\nUsage: triad_w <graph_in> [SHOW]\n";
  EXPECT_TRUE(text.size() > tail.size() &&
              text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
      << text;
}

// The fast node loop against the literal scan, bit for bit, on random
// multigraphs from very dense (every node takes the dense path) to sparse,
// and with hubs (whose lists are searched in sorted form).
TEST(TriadW, SameDoublesAsTheLiteralScan) {
  std::mt19937_64 rng(20240611);
  struct Shape {
    node_t n;
    std::size_t m;
    bool hubs;
  };
  const Shape shapes[] = {{1, 3, false},      {2, 5, false},     {5, 40, false},
                          {12, 200, false},   {40, 600, false},  {100, 300, false},
                          {300, 2000, false}, {2000, 3000, false}, {1500, 2500, true},
                          {4000, 5000, true}};
  for (const Shape& sh : shapes) {
    for (int rep = 0; rep < 6; ++rep) {
      WGraph g = read_text(random_multigraph(rng, sh.n, sh.m, rep % 3 == 2, sh.hubs));
      std::string want_lines;
      std::vector<double> want_c;
      double want = literal_avg_triad_w(g.J.data(), g.r.data(), g.W.data(), g.N, want_lines,
                                        want_c);
      TriadScratch s(g.N);
      for (node_t i = 0; i < g.N; ++i) {
        int k;
        double c = triad_w_node(g.J.data(), g.r.data(), g.W.data(), g.N, i, s, k);
        ASSERT_TRUE(same_double(c, want_c[i]))
            << "n=" << sh.n << " m=" << sh.m << " node " << i << ": " << c << " vs "
            << want_c[i];
      }
      char* buf = nullptr;
      size_t len = 0;
      FILE* mem = open_memstream(&buf, &len);
      double got = avg_triad_w(g.J.data(), g.r.data(), g.W.data(), g.N, 1, mem);
      std::fclose(mem);
      EXPECT_EQ(without_nan_sign(std::string(buf, len)), without_nan_sign(want_lines));
      std::free(buf);
      EXPECT_TRUE(same_double(got, want)) << fmt("%2.8lf", got) << " vs " << fmt("%2.8lf", want);
    }
  }
}

// End to end through the program, reader included.
TEST(TriadW, ProgramPrintsTheLiteralBytes) {
  std::mt19937_64 rng(77);
  std::string text = random_multigraph(rng, 400, 5000, false);
  WGraph g = read_text(text);
  std::string lines;
  std::vector<double> c;
  double want = literal_avg_triad_w(g.J.data(), g.r.data(), g.W.data(), g.N, lines, c);
  TempDir d;
  RunResult r = run_prog("triad_w", {d.file("g.txt", text), "SHOW"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fmt("%2.8lf\n", want));
  EXPECT_EQ(r.err, lines);
}

// Every thread count prints the bytes of one thread: the coefficients are
// computed side by side, the mean added in node order. Graphs large enough
// to be split, with hubs, loops, repeats and NaN weights.

// The SHOW lines and the mean line of avg_triad_w on g, as the program
// prints them.
std::string show_and_mean(const WGraph& g) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  const double mean = avg_triad_w(g.J.data(), g.r.data(), g.W.data(), g.N, 1, mem);
  std::fclose(mem);
  std::string got(buf, len);
  std::free(buf);
  return got + fmt("%2.8lf\n", mean);
}
TEST(TriadW, EveryThreadCountGivesTheSameBytes) {
  std::mt19937_64 rng(4242);
  const unsigned counts[] = {1, 2, 3, std::max(2u, std::thread::hardware_concurrency())};
  for (int rep = 0; rep < 4; ++rep) {
    WGraph g = read_text(random_multigraph(rng, 9000, 40000, rep == 3, rep % 2 == 1));
    std::string first;
    for (unsigned T : counts) {
      set_thread_count(T);
      const std::string got = show_and_mean(g);
      if (T == 1)
        first = got;
      else
        EXPECT_EQ(got, first) << "graph " << rep << ", " << T << " threads";
    }
  }
  set_thread_count(0);
}

// A sparse weighted multigraph as text: m random edges among n labels (1%
// self-loops, 3% repeated pairs, zero, negative and missing weights, a NaN
// now and then), `triangles` planted triangles, `hubs` nodes of `spokes`
// random neighbours each, and a last label far above the others, so that
// most labels are isolated where `wide` is set.
std::string sparse_graph(std::mt19937_64& rng, node_t n, std::size_t m, std::size_t triangles,
                         unsigned hubs, unsigned spokes, bool wide) {
  std::uniform_int_distribution<node_t> node(0, n - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string s;
  char b[96];
  auto edge = [&](node_t a, node_t c) {
    const double x = u(rng);
    if (x < 0.05)
      std::snprintf(b, sizeof b, "%u %u 0\n", a, c);
    else if (x < 0.1)
      std::snprintf(b, sizeof b, "%u %u %.17g\n", a, c, -std::exp(4 * u(rng) - 2));
    else if (x < 0.13)
      std::snprintf(b, sizeof b, "%u %u\n", a, c);
    else if (x < 0.131)
      std::snprintf(b, sizeof b, "%u %u nan\n", a, c);
    else
      std::snprintf(b, sizeof b, "%u %u %.17g\n", a, c, std::exp(10 * u(rng) - 5));
    s += b;
  };
  std::pair<node_t, node_t> last{0, 1};
  for (std::size_t e = 0; e < m; ++e) {
    const double t = u(rng);
    node_t a = node(rng), c = node(rng);
    if (t < 0.01) c = a;
    else if (t < 0.04) std::tie(a, c) = last;
    last = {a, c};
    edge(a, c);
  }
  for (std::size_t t = 0; t < triangles; ++t) {
    const node_t a = node(rng), c = node(rng), d = node(rng);
    edge(a, c);
    edge(c, d);
    edge(d, a);
  }
  for (unsigned h = 0; h < hubs; ++h)
    for (unsigned k = 0; k < spokes; ++k) edge(h * 7919 % n, node(rng));
  if (wide) edge(node(rng), n * 20);
  return s;
}

// The node loop on every thread against the coefficient of every node
// computed alone (triad_w_node, no triangle marks), bit for bit, at 1, 2, 3
// and 7 threads, with the per-node lines and the mean byte for byte those
// of one thread. The shapes take each form of the loop: a random sparse
// graph (few nodes marked, done by thread 0), one with many planted
// triangles (the marked nodes on the threads), one with hubs (the edges
// directed by degree), graphs with triangles everywhere (every node on the
// threads, also when the nodes are too few to be split by their number
// alone), few marked nodes whose hub neighbour makes them worth the
// threads, and over 2^18 labels, mostly isolated (the lines formatted on
// the threads).
TEST(TriadW, NodeLoopOnThreadsGivesEveryNodeItsOwnCoefficient) {
  struct Shape {
    const char* name;
    node_t n;
    std::size_t m, triangles;
    unsigned hubs, spokes;
    bool wide;
  };
  const Shape shapes[] = {
      {"few triangles", 30000, 45000, 100, 0, 0, false},
      {"many triangles", 200000, 200000, 6000, 0, 0, false},
      {"hubs", 50000, 50000, 300, 8, 3000, false},
      {"triangles everywhere", 3000, 60000, 0, 0, 0, false},
      {"small and dense", 1500, 60000, 0, 0, 0, false},
      {"few marked next to a hub", 60000, 3000, 100, 1, 20000, false},
      {"wide", 15000, 20000, 100, 0, 0, true},
  };
  std::mt19937_64 rng(31337);
  for (const Shape& sh : shapes) {
    WGraph g = read_text(sparse_graph(rng, sh.n, sh.m, sh.triangles, sh.hubs, sh.spokes, sh.wide));
    std::vector<double> alone(g.N);
    {
      TriadScratch s(g.N);
      for (node_t i = 0; i < g.N; ++i) {
        int k;
        alone[i] = triad_w_node(g.J.data(), g.r.data(), g.W.data(), g.N, i, s, k);
      }
    }
    std::string first;
    for (unsigned T : {1u, 2u, 3u, 7u}) {
      set_thread_count(T);
      std::vector<double> c(g.N);
      triad_w_coefficients(g.J.data(), g.r.data(), g.W.data(), g.N, c.data());
      node_t wrong = 0;
      for (node_t i = 0; i < g.N; ++i)
        if (!same_double(c[i], alone[i]) && wrong++ < 3)
          ADD_FAILURE() << sh.name << ", " << T << " threads, node " << i << ": " << c[i]
                        << " vs " << alone[i];
      EXPECT_EQ(wrong, 0u) << sh.name << ", " << T << " threads";
      const std::string got = show_and_mean(g);
      if (T == 1)
        first = got;
      else
        EXPECT_TRUE(got == first) << sh.name << ", " << T << " threads";
    }
  }
  set_thread_count(0);
}

}  // namespace

#include "latentlink.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fail.h"
#include "draws.h"
#include "harness.h"
#include "rng.h"
#include "slap.h"
#include "slap_literal.h"

namespace {

constexpr std::int64_t kRandMax = PLEXUS_RAND_MAX;
double unit(std::int64_t r) { return (double)r / (double)kRandMax; }

// ---- The model written out plainly ---------------------------------------
// Full (k_max+1) x (k_max+1) matrices of P(k,k') and f, a weighted draw
// over running long double totals with a linear search, and the double
// comparison f > r / RAND_MAX for every pair, as the model describes them.

struct Literal {
  std::string out, err;
  std::vector<double> P;               // P(k), k = 0 .. k_max
  std::vector<std::vector<double>> f;  // f(k, k')
};

Literal literal_latentlink(const std::string& text, unsigned seed) {
  std::vector<std::vector<unsigned>> adj;
  std::istringstream in(text);
  unsigned i, j;
  while (in >> i >> j) {
    if (std::max(i, j) >= adj.size()) adj.resize(std::max(i, j) + 1);
    adj[i].push_back(j);
    adj[j].push_back(i);
  }
  const unsigned N = (unsigned)adj.size();
  unsigned K = 0;
  for (auto& l : adj) K += (unsigned)l.size();
  Literal res;
  if (N == 0) return res;
  unsigned kmin = ~0u, kmax = 0;
  for (auto& l : adj) {
    kmin = std::min<unsigned>(kmin, (unsigned)l.size());
    kmax = std::max<unsigned>(kmax, (unsigned)l.size());
  }
  std::vector<double> P(kmax + 1, 0.0);
  std::vector<unsigned> nk(kmax + 1, 0);
  for (auto& l : adj) ++nk[l.size()];
  for (unsigned k = 0; k <= kmax; ++k) P[k] = (double)nk[k] / N;
  std::vector<std::vector<double>> Pkk(kmax + 1, std::vector<double>(kmax + 1, 0.0));
  for (unsigned v = 0; v < N; ++v)
    for (unsigned w : adj[v]) Pkk[adj[v].size()][adj[w].size()] += 1;
  for (auto& row : Pkk)
    for (double& c : row) c /= K;
  std::vector<std::vector<double>> f(kmax + 1, std::vector<double>(kmax + 1, 0.0));
  for (unsigned h = kmin; h <= kmax; ++h)
    for (unsigned h2 = h; h2 <= kmax; ++h2) {
      double kn = (double)K / N;
      double num = Pkk[h][h2] * kn;
      double den = P[h] * N * P[h2];
      f[h][h2] = f[h2][h] = num / den;
    }
  res.P = P;
  res.f = f;
  plexus_srand(seed);
  std::vector<int> value;
  std::vector<long double> cum;
  long double total = 0;
  for (unsigned k = kmin; k <= kmax; ++k)
    if (P[k] > 0) {
      long double w = P[k];
      total = total + w;
      value.push_back((int)k);
      cum.push_back(total);
    }
  std::vector<unsigned> hv(N);
  for (unsigned v = 0; v < N; ++v) {
    int r = plexus_rand();
    long double x = total * r / PLEXUS_RAND_MAX;
    std::size_t e = 0;
    if (value.size() > 1) {
      while (e + 1 < value.size() && cum[e] < x) ++e;
    }
    hv[v] = (unsigned)value[e];
  }
  std::vector<int> deg(N, 0);
  char line[64];
  for (unsigned a = 0; a + 1 < N; ++a)
    for (unsigned b = a + 1; b < N; ++b) {
      int r = plexus_rand();
      if (f[hv[a]][hv[b]] > (double)r / PLEXUS_RAND_MAX) {
        std::snprintf(line, sizeof line, "%d %d\n", a, b);
        res.out += line;
        ++deg[a];
        ++deg[b];
      }
    }
  for (unsigned v = 0; v < N; ++v) {
    std::snprintf(line, sizeof line, "%d %d\n", hv[v], deg[v]);
    res.err += line;
  }
  return res;
}

RunResult run_seeded(unsigned seed, const std::vector<std::string>& args,
                     const std::string& input = "") {
  setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
  RunResult r = run_prog("latentlink", args, input);
  unsetenv("PLEXUS_SEED");
  return r;
}

int shell_status(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Random multigraph text: self-loops, repeated lines and unused labels.
std::string random_graph(unsigned n, unsigned lines, unsigned seed) {
  std::mt19937 g(seed);
  std::string s;
  for (unsigned e = 0; e < lines; ++e) {
    unsigned a = g() % n, b = g() % n;
    if (g() % 3 == 0) b = (a + 1 + g() % 3) % n;  // some short-range structure
    s += std::to_string(a) + " " + std::to_string(b) + "\n";
  }
  return s;
}

std::string star(unsigned leaves) {
  std::string s;
  for (unsigned i = 1; i <= leaves; ++i) s += "0 " + std::to_string(i) + "\n";
  return s;
}

// The threshold gives the decision of f > r / RAND_MAX for every r in
// 0 .. RAND_MAX. r / RAND_MAX never decreases with r (the exact quotients
// increase and rounding to nearest is monotone; checked here on runs of
// consecutive r at both ends and in the middle), so the r for which f wins
// are a prefix of 0 .. RAND_MAX, and two comparisons at its end prove the
// decision for all of them.
TEST(Latentlink, ThresholdReproducesTheDoubleComparison) {
  std::int64_t decreases = 0;
  for (std::int64_t start : {std::int64_t(0), kRandMax / 2 - (1 << 21), kRandMax - (1 << 22)})
    for (std::int64_t r = start; r < start + (1 << 22) && r < kRandMax; ++r)
      decreases += !(unit(r) <= unit(r + 1));
  ASSERT_EQ(decreases, 0);
  std::vector<double> fs = {0.0,
                            -0.0,
                            -1.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            1.0,
                            std::nextafter(1.0, 2.0),
                            std::nextafter(1.0, 0.0),
                            1.5,
                            1e5,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(),
                            1e-300,
                            1e-12,
                            0.5,
                            1.0 / 3.0,
                            2.0 / 3.0};
  std::vector<std::int64_t> rs = {0, 1, 2, 3, 7, 1000, 123456789, kRandMax / 2, kRandMax / 2 + 1,
                                  kRandMax - 2, kRandMax - 1, kRandMax};
  std::mt19937_64 g(99);
  for (int k = 0; k < 2000; ++k) rs.push_back((std::int64_t)(g() % (kRandMax + 1)));
  for (std::int64_t r : rs) {  // f on and next to every boundary r / RAND_MAX
    double u = unit(r);
    for (double f : {u, std::nextafter(u, 0.0), std::nextafter(u, 2.0),
                     std::nextafter(std::nextafter(u, 2.0), 2.0)})
      fs.push_back(f);
  }
  for (int k = 0; k < 20000; ++k) fs.push_back(std::uniform_real_distribution<double>(0, 1)(g));
  for (int k = 0; k < 2000; ++k) fs.push_back(std::ldexp(1.0, -(int)(g() % 40)) * (g() % 1000) / 999);
  for (double f : fs) {
    std::int64_t t = chance_threshold(f);
    ASSERT_GE(t, 0);
    ASSERT_LE(t, kRandMax + 1);
    if (t > 0) {
      ASSERT_TRUE(f > unit(t - 1)) << f << " " << t;
    }
    if (t <= kRandMax) {
      ASSERT_FALSE(f > unit(t)) << f << " " << t;
    }
  }
  EXPECT_EQ(chance_threshold(0.0), 0u);
  EXPECT_EQ(chance_threshold(1.0), (std::uint32_t)kRandMax);  // only r = RAND_MAX fails
  EXPECT_EQ(chance_threshold(1.0000001), (std::uint32_t)kRandMax + 1);
  EXPECT_EQ(chance_threshold(0.5), (std::uint32_t)kRandMax / 2 + 1);
}

// The program against the plain model on many seeds and inputs: the edge
// list and the SHOW lines byte for byte.
TEST(Latentlink, MatchesPlainModelOnFixedSeeds) {
  std::vector<std::string> inputs = {
      "0 1\n",
      "0 1\n1 2\n2 3\n3 0\n",                   // every node of degree 2
      "0 0\n0 1\n",                              // a self-loop counts twice
      "5 6\n",                                   // labels 0 .. 4 of degree 0
      "0 1\n0 2\n0 3\n0 4\n1 2\n2 3\n3 4\n4 1\n",  // wheel
      star(30),
      random_graph(40, 60, 1),
      random_graph(70, 200, 2),
      random_graph(25, 150, 3),
      random_graph(90, 45, 4),
  };
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    // P(k) and f(k,k') of every class pair, to the last bit.
    Literal model = literal_latentlink(inputs[c], 1);
    hv_params p;
    FILE* in = text_stream(inputs[c]);
    read_slap(in, p.K, p.N, p.J_slap, p.r_slap);
    std::fclose(in);
    compute_distributions(p);
    for (std::uint32_t a = 0; a < p.D; ++a) {
      const std::uint32_t ka = p.class_degree[a];
      ASSERT_EQ(p.P[a], model.P[ka]) << "input " << c;
      for (std::uint32_t b = a; b < p.D; ++b)
        ASSERT_EQ(fhh(p, a, b), model.f[ka][p.class_degree[b]]) << "input " << c;
    }
    for (unsigned seed = 1; seed <= 10; ++seed) {
      RunResult r = run_seeded(seed, {"-", "SHOW"}, inputs[c]);
      Literal want = literal_latentlink(inputs[c], seed);
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(r.out, want.out) << "input " << c << " seed " << seed;
      ASSERT_EQ(r.err, want.err) << "input " << c << " seed " << seed;
    }
  }
}

// One edge: P(1) = 1, P(1,1) = 1, f(1,1) = K/N * 1 / (1 * 2 * 1) = 0.5, so
// the pair is joined exactly when the draw is below RAND_MAX / 2 + 1.
TEST(Latentlink, WorkedExampleOneEdge) {
  hv_params p;
  FILE* f = text_stream("0 1\n");
  read_slap(f, p.K, p.N, p.J_slap, p.r_slap);
  std::fclose(f);
  compute_distributions(p);
  ASSERT_EQ(p.D, 1u);
  EXPECT_EQ(p.P[0], 1.0);
  EXPECT_EQ(fhh(p, 0, 0), 0.5);
  int joined = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    RunResult r = run_seeded(seed, {"-"}, "0 1\n");
    ASSERT_TRUE(r.out == "" || r.out == "0 1\n");
    joined += r.out != "";
  }
  EXPECT_GT(joined, 10);
  EXPECT_LT(joined, 50);
}

// Every node of degree k: f(k,k) = k/N for all pairs. A node of degree 0
// (here labels below the first edge) is never joined.
TEST(Latentlink, RegularGraphsAndIsolatedNodes) {
  std::string ring;
  const unsigned n = 50;
  for (unsigned v = 0; v < n; ++v) ring += std::to_string(v) + " " + std::to_string((v + 1) % n) + "\n";
  hv_params p;
  FILE* f = text_stream(ring);
  read_slap(f, p.K, p.N, p.J_slap, p.r_slap);
  std::fclose(f);
  compute_distributions(p);
  ASSERT_EQ(p.D, 1u);
  EXPECT_DOUBLE_EQ(fhh(p, 0, 0), 2.0 / n);
  std::string shifted;  // the same ring on labels 10 .. 59: 0 .. 9 isolated
  for (unsigned v = 0; v < n; ++v)
    shifted += std::to_string(10 + v) + " " + std::to_string(10 + (v + 1) % n) + "\n";
  for (unsigned seed = 1; seed <= 5; ++seed) {
    RunResult r = run_seeded(seed, {"-", "show"}, shifted);
    std::istringstream lines(r.err);
    unsigned h, k, count = 0;
    while (lines >> h >> k) {
      if (h == 0) {
        EXPECT_EQ(k, 0u);
      }
      ++count;
    }
    EXPECT_EQ(count, 60u);
  }
}

// Over many seeds: the SHOW degrees are those of the printed edges; the
// edges are simple, ordered by first then second label.
TEST(Latentlink, ShowDegreesAreTheOutputDegrees) {
  const std::string g = random_graph(120, 400, 7);
  for (unsigned seed = 20; seed < 30; ++seed) {
    RunResult r = run_seeded(seed, {"-", "SHOW"}, g);
    ASSERT_EQ(r.status, 0);
    std::vector<int> deg(120, 0);
    std::istringstream out(r.out);
    long a, b, pa = -1, pb = -1;
    while (out >> a >> b) {
      ASSERT_LT(a, b);
      ASSERT_TRUE(a > pa || (a == pa && b > pb)) << a << " " << b;
      pa = a;
      pb = b;
      ++deg[a];
      ++deg[b];
    }
    std::istringstream err(r.err);
    int h, k;
    for (int v = 0; v < 120; ++v) {
      ASSERT_TRUE(err >> h >> k);
      EXPECT_EQ(k, deg[v]) << "node " << v;
    }
    EXPECT_FALSE(err >> h);
  }
}

// Over many runs the mean degree of the nodes of hidden class h is the
// expected (N-1) * sum over h' of P(h') min(f(h,h'), 1), which is h (N-1)/N
// when no f exceeds 1.
TEST(Latentlink, MeanDegreePerHiddenClass) {
  hv_params base;
  FILE* f = text_stream(random_graph(150, 300, 11));
  read_slap(f, base.K, base.N, base.J_slap, base.r_slap);
  std::fclose(f);
  compute_distributions(base);
  const std::uint32_t D = base.D;
  std::vector<double> expected(D, 0.0);
  for (std::uint32_t a = 0; a < D; ++a)
    for (std::uint32_t b = 0; b < D; ++b)
      expected[a] += (base.N - 1) * base.P[b] * std::min(1.0, fhh(base, std::min(a, b), std::max(a, b)));
  compute_fhh(base);
  std::vector<double> sum(D, 0.0), samples(D, 0.0);
  FILE* null = std::fopen("/dev/null", "w");
  plexus_srand(31);
  for (int run = 0; run < 400; ++run) {
    hv_params p = base;
    init_hv_params(p);
    cum_distr* distr = cum_distr_init(p.D);
    compute_rho(p, distr);
    sample_node_variables(p, distr);
    sample_edges(null, p);
    cum_distr_destroy(distr);
    for (node_t v = 0; v < p.N; ++v) {
      sum[p.h[v]] += p.new_degree[v];
      samples[p.h[v]] += 1;
    }
  }
  std::fclose(null);
  int checked = 0;
  for (std::uint32_t c = 0; c < D; ++c) {
    if (samples[c] < 200) continue;
    double mean = sum[c] / samples[c];
    double sd = std::sqrt(std::max(expected[c], 0.5) / samples[c]);
    EXPECT_NEAR(mean, expected[c], 5 * sd + 1e-9) << "degree " << base.class_degree[c];
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

// A hub of degree 100001 (50000 self-loops and one edge): matrices indexed
// by degree would need 80 GB each; the classes take a few bytes, so the
// run fits in 64 MB of address space. With classes 1 and 100001, f(1,1) = 0
// and the other pairs of classes have f of about 1 or more, so the one
// pair is joined unless both nodes draw the class of degree 1.
TEST(Latentlink, HubCostsItsClassesNotItsDegree) {
  std::string g;
  for (int i = 0; i < 50000; ++i) g += "0 0\n";
  g += "0 1\n";
  RunOptions lim;
  if (!sanitized_build()) lim.mem_limit = 64ull << 20;
  std::map<std::string, int> outcomes;
  for (unsigned seed = 1; seed <= 16; ++seed) {
    setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
    RunResult r = run_prog("latentlink", {"-", "SHOW"}, g, lim);
    unsetenv("PLEXUS_SEED");
    ASSERT_EQ(r.status, 0) << r.err;
    unsigned h0, k0, h1, k1;
    ASSERT_EQ(std::sscanf(r.err.c_str(), "%u %u\n%u %u\n", &h0, &k0, &h1, &k1), 4) << r.err;
    ASSERT_TRUE(h0 == 1 || h0 == 100001);
    ASSERT_TRUE(h1 == 1 || h1 == 100001);
    EXPECT_EQ(r.out, (h0 == 1 && h1 == 1) ? "" : "0 1\n") << h0 << " " << h1;
    EXPECT_EQ(k0, r.out.empty() ? 0u : 1u);
    ++outcomes[std::to_string(h0) + " " + std::to_string(h1)];
  }
  EXPECT_GE(outcomes.size(), 3u);
}

TEST(Latentlink, FailedDistributionIsStatus3) {
  hv_params p;
  FILE* f = text_stream("0 1\n1 2\n");
  read_slap(f, p.K, p.N, p.J_slap, p.r_slap);
  std::fclose(f);
  compute_distributions(p);
  EXPECT_EXIT(
      {
        cum_distr* d = cum_distr_init(0);
        cum_distr_realloc_fn = [](void*, std::size_t) -> void* { return nullptr; };
        compute_rho(p, d);
        std::exit(0);
      },
      ::testing::ExitedWithCode(3),
      "Error in the computation of the cumulative degree distribution!!!! Exiting!!!\n");
}

TEST(Latentlink, CommandLineContract) {
  RunResult u = run_prog("latentlink", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_EQ(u.out.substr(0, 69), std::string(68, '*') + "\n");
  EXPECT_NE(u.out.find("-*- latentlink -*-"), std::string::npos);
  const std::string line = "\nUsage: " + bin("latentlink") + " <graph_in> [SHOW]\n";
  ASSERT_GE(u.out.size(), line.size());
  EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);

  TempDir d;
  const std::string g = random_graph(60, 120, 5);
  const std::string path = d.file("g.txt", g);
  RunResult by_name = run_seeded(4, {path, "Show"});
  RunResult by_stdin = run_seeded(4, {"-", "Show"}, g);
  EXPECT_EQ(by_name.status, 0);
  EXPECT_EQ(by_name.out, by_stdin.out);
  EXPECT_EQ(by_name.err, by_stdin.err);
  EXPECT_NE(by_name.err, "");
  for (const char* word : {"SHO", "shows", "x"}) {
    RunResult r = run_seeded(4, {path, word});
    EXPECT_EQ(r.out, by_name.out);
    EXPECT_EQ(r.err, "") << word;
  }

  struct Case {
    const char* name;
    std::string input;
    int status;
    bool err;
  };
  const Case cases[] = {
      {"empty", "", 0, false},
      {"comments only", "# nothing\n", 0, false},
      {"malformed line", "0 1\n7\n", 7, true},
      {"negative label", "0 -1\n", 7, true},
  };
  for (const Case& c : cases) {
    RunResult r = run_seeded(1, {"-", "SHOW"}, c.input);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err != "", c.err) << c.name << ": " << r.err;
  }
  RunResult m = run_prog("latentlink", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");

  RunOptions full;
  full.stdout_path = "/dev/full";
  RunResult w = run_prog("latentlink", {path}, "", full);
  EXPECT_EQ(w.status, 5);
  EXPECT_NE(w.err, "");
  EXPECT_EQ(shell_status(bin("latentlink") + " " + path + " SHOW >/dev/null 2>/dev/full"), 5);
  EXPECT_EQ(shell_status(bin("latentlink") + " " + path + " >/dev/null 2>/dev/full"), 0);
}

// A connection probability of 1 always links. In the complete bipartite
// graph K(32, 96) f is exactly 1 between the two sides and 0 within them,
// so the new graph joins exactly the pairs whose hidden degrees differ. On
// these seeds a pair draw between two sides is RAND_MAX, which the plain
// test f > r / RAND_MAX would leave out.
TEST(Latentlink, ProbabilityOneAlwaysLinks) {
  std::string graph;
  for (int a = 0; a < 32; ++a)
    for (int b = 32; b < 128; ++b) graph += std::to_string(a) + " " + std::to_string(b) + "\n";
  for (unsigned seed : {169725u, 485477u, 1151051u, 2473166u, 2484226u}) {
    setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
    const RunResult r = run_prog("latentlink", {"-", "SHOW"}, graph);
    unsetenv("PLEXUS_SEED");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> h;
    std::istringstream err(r.err);
    for (int hv, k; err >> hv >> k;) h.push_back(hv);
    ASSERT_EQ(h.size(), 128u);
    std::string want;
    for (int i = 0; i < 127; ++i)
      for (int j = i + 1; j < 128; ++j)
        if (h[i] != h[j]) want += std::to_string(i) + " " + std::to_string(j) + "\n";
    EXPECT_TRUE(r.out == want) << "seed " << seed;
  }
}

}  // namespace

#include "taildraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "conf_model_helpers.h"
#include "harness.h"
#include "rng.h"

namespace {
struct Literal {
  std::string out;
  int status;
};

// The sampler written out step by step: the table as running sums of the
// normalised weights, the linear search, and the acceptance test, which
// only a gamma of 0 or less applies (above 0 every attempt is accepted, its
// second draw made all the same). For exponents whose plain weights are
// finite and positive; the others are checked against the exact law.
Literal literal_taildraw(double gamma, int k_min, int k_max, int N, unsigned seed) {
  PlatformRand g(seed);
  const int n = k_max - k_min + 1;
  std::vector<double> t(n);
  double S = 0;
  for (int i = 0; i < n; ++i) {
    t[i] = std::pow((double)(k_min + i), gamma);
    S += t[i];
  }
  for (int i = 0; i < n; ++i) t[i] /= S;
  for (int i = 1; i < n; ++i) t[i] += t[i - 1];
  Literal r{"", 0};
  long long sum = 0;
  for (int drawn = 0; drawn < N; ++drawn) {
    for (;;) {
      double u = (double)g.next() / (double)PLEXUS_RAND_MAX;
      int idx = 0;
      if (u > t[0]) {
        idx = 1;
        while (idx < n - 1 && u > t[idx]) ++idx;
        if (idx > n - 1) idx = n - 1;
      }
      double v = (double)g.next() / (double)PLEXUS_RAND_MAX;
      if (gamma > 0) {
        r.out += std::to_string(k_min + idx) + "\n";
        sum += k_min + idx;
        break;
      }
      double y = k_min + u * n;
      double q = y / (std::floor(y) + 1);
      double p = std::pow(q, gamma);
      if (p < v || std::isnan(p)) continue;
      r.out += std::to_string(k_min + idx) + "\n";
      sum += k_min + idx;
      break;
    }
  }
  r.status = (int)(sum & 1);
  return r;
}

std::vector<std::string> args_of(double gamma, int k_min, int k_max, int N) {
  char buf[64];
  // Seventeen significant digits give back the same double when the program parses the text; fewer
  // could lead to a different table.
  std::snprintf(buf, sizeof buf, "%.17g", gamma);
  return {buf, std::to_string(k_min), std::to_string(k_max), std::to_string(N)};
}

TEST(Taildraw, MatchesLiteralAlgorithmOnManySeeds) {
  struct P {
    double gamma;
    int k_min, k_max, N;
  };
  const P params[] = {
      {-2.5, 1, 100, 300}, {-2, 1, 2, 200},   {0, 3, 12, 200},   {1.5, 2, 50, 200},
      {-3.1, 5, 5000, 300}, {0.3, 1, 1, 50},  {3, 10, 20, 100},  {-1, 7, 7, 20},
      // Just inside the range of finite weights: 1000^102 and 100^-150.
      {102, 1, 1000, 100}, {-150, 100, 120, 100},
  };
  unsigned seed = 1;
  for (const P& p : params) {
    for (int rep = 0; rep < 6; ++rep, seed += 7919) {
      RunResult r = run_seeded(seed, "taildraw", args_of(p.gamma, p.k_min, p.k_max, p.N));
      Literal want = literal_taildraw(p.gamma, p.k_min, p.k_max, p.N, seed);
      EXPECT_EQ(r.out, want.out) << "gamma " << p.gamma << " seed " << seed;
      EXPECT_EQ(r.status, want.status) << "gamma " << p.gamma << " seed " << seed;
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(Taildraw, CumulativeTableOfTheWorkedExample) {
  double t[2];
  create_distr(t, -2, 1, 2);  // weights 1 and 0.25
  EXPECT_DOUBLE_EQ(t[0], 0.8);
  EXPECT_EQ(t[1], 1.0);
  double one[1];
  create_distr(one, 1.7, 9, 9);
  EXPECT_EQ(one[0], 1.0);
}

TEST(Taildraw, BisectionFindsTheIndexOfTheLinearSearch) {
  std::vector<std::vector<double>> tables = {
      {1.0},
      {0.8, 1.0},
      {0.25, 0.25, 0.25, 0.5, 1.0, 1.0},   // ties
      {0.0, 0.0, 0.3, 0.3, 0.9999999999},  // last entry below 1 by rounding
  };
  const struct {
    double gamma;
    int k_min, k_max;
  } made[] = {{-2.5, 1, 1000}, {0, 1, 37}, {2, 1, 64}, {-800, 1, 50}, {-1, 100, 5000}};
  // By the steps of literal_taildraw, gamma -800 underflows from k = 3 on and 2^-800 is too small
  // to change a sum near 1, so that table is 50 equal entries of 1.
  for (auto m : made) {
    std::vector<double> t(m.k_max - m.k_min + 1);
    create_distr(t.data(), m.gamma, m.k_min, m.k_max);
    tables.push_back(t);
  }
  PlatformRand g(5);
  for (const auto& t : tables) {
    const int n = (int)t.size();
    ASSERT_TRUE(table_is_ordered(t.data(), n));
    std::vector<double> xs = {0.0, 1.0, 1e-300, 0.5};
    for (double e : t) {
      // An entry and its two neighbours decide between > and >=: a probe equal to an entry belongs
      // to that entry, and among ties to the first of them.
      xs.push_back(e);
      xs.push_back(std::nextafter(e, 0.0));
      xs.push_back(std::nextafter(e, 2.0));
    }
    for (int i = 0; i < 2000; ++i) xs.push_back((double)g.next() / PLEXUS_RAND_MAX);
    for (double x : xs)
      ASSERT_EQ(find_degree_bisect(t.data(), n, x), find_degree(t.data(), n, x))
          << "n " << n << " x " << x;
  }
  // A NaN entry is not ordered: the sampler keeps the linear search there.
  const double spoilt[] = {0.0, NAN, 1.0};
  EXPECT_FALSE(table_is_ordered(spoilt, 3));
  EXPECT_EQ(find_degree(spoilt, 3, 0.5), 1);
}

// P(k) proportional to k^gamma on [k_min, k_max], computed in logarithms
// relative to the largest weight, in extended precision: exact for every
// finite gamma, where k^gamma itself overflows or underflows.
std::vector<long double> exact_law(double gamma, int k_min, int k_max) {
  const long double top = logl((long double)(gamma > 0 ? k_max : k_min));
  std::vector<long double> p;
  long double S = 0;
  for (int k = k_min; k <= k_max; ++k) {
    p.push_back(expl((long double)gamma * (logl((long double)k) - top)));
    S += p.back();
  }
  for (auto& x : p) x /= S;
  return p;
}

struct ChiSquare {
  double chi = 0;
  int df = 0;
  double critical = 0;  // the 0.1% point of chi-square with df degrees
};

// Pearson's statistic of the values printed in `out` against the exact
// law. Values of expected count below 5 are pooled into one class (left
// out when its expected count is below 5 too, which then asks that they
// are rare). The critical value is the Wilson-Hilferty approximation.
ChiSquare law_chi_square(const std::string& out, double gamma, int k_min, int k_max, int N) {
  std::map<int, int> count;
  int seen = 0;
  for (auto pos = out.begin(); pos != out.end();) {
    auto nl = std::find(pos, out.end(), '\n');
    const int k = std::atoi(std::string(pos, nl).c_str());
    EXPECT_TRUE(k >= k_min && k <= k_max) << "value " << k << " outside the range";
    count[k]++;
    ++seen;
    pos = nl == out.end() ? nl : nl + 1;
  }
  EXPECT_EQ(seen, N);
  const std::vector<long double> p = exact_law(gamma, k_min, k_max);
  ChiSquare c;
  int classes = 0;
  double pooled_e = 0, pooled_o = 0;
  for (int k = k_min; k <= k_max; ++k) {
    const double e = (double)(N * p[k - k_min]);
    const double o = count.count(k) ? count[k] : 0;
    if (e >= 5) {
      c.chi += (o - e) * (o - e) / e;
      ++classes;
    } else {
      pooled_e += e;
      pooled_o += o;
    }
  }
  if (pooled_e >= 5) {
    c.chi += (pooled_o - pooled_e) * (pooled_o - pooled_e) / pooled_e;
    ++classes;
  } else {
    EXPECT_LE(pooled_o, 5 + 4 * std::sqrt(pooled_e + 1)) << "rare values drawn too often";
  }
  c.df = classes - 1;
  // One class holds all but the rare values, which the pooled check bounds.
  c.critical = HUGE_VAL;
  if (c.df > 0) {
    const double a = 2.0 / (9.0 * c.df), z = 3.0902;  // z of 0.1%
    c.critical = c.df * std::pow(1 - a + z * std::sqrt(a), 3);
  }
  return c;
}

TEST(Taildraw, ValuesFollowThePowerLaw) {
  const struct {
    double gamma;
    int k_min, k_max;
  } laws[] = {{-2.5, 1, 10}, {0, 3, 12}, {-1.2, 20, 29},
              // Above zero the table alone gives the law.
              {1.5, 1, 20}, {0.5, 5, 14}, {3, 10, 40}};
  const int N = 100000;
  unsigned seed = 77;
  for (auto l : laws) {
    for (int rep = 0; rep < 3; ++rep, ++seed) {
      RunResult r = run_seeded(seed, "taildraw", args_of(l.gamma, l.k_min, l.k_max, N));
      ASSERT_LE(r.status, 1);
      const ChiSquare c = law_chi_square(r.out, l.gamma, l.k_min, l.k_max, N);
      EXPECT_LT(c.chi, c.critical) << "gamma " << l.gamma << " seed " << seed << " df " << c.df;
    }
  }
}

TEST(Taildraw, ExtremeExponentsFollowTheExactLaw) {
  // Exponents at which k^gamma overflows to infinity, or underflows to 0,
  // for part of the range, and one at which every weight is finite but
  // their sum is not.
  const struct {
    double gamma;
    int k_min, k_max;
  } laws[] = {
      {110, 1, 1000},    {103, 1, 1000},     {102.8, 1, 1000},  // 1000^gamma overflows
      {102.7, 1, 1000},                                         // the sum overflows
      {1000, 1, 100},    {400, 100, 200},    {400, 1, 20},
      {-200, 100, 200},  {-160, 100, 120},   {-800, 1, 50},  // weights underflow to 0
      {-1e6, 7, 9},      {2000, 5, 5},
  };
  const int N = 20000;
  unsigned seed = 301;
  for (auto l : laws) {
    for (int rep = 0; rep < 2; ++rep, ++seed) {
      RunResult r = run_seeded(seed, "taildraw", args_of(l.gamma, l.k_min, l.k_max, N));
      ASSERT_LE(r.status, 1) << r.err;
      const ChiSquare c = law_chi_square(r.out, l.gamma, l.k_min, l.k_max, N);
      EXPECT_LT(c.chi, c.critical) << "gamma " << l.gamma << " seed " << seed << " df " << c.df;
    }
  }
  // The worked cases: the mode and its share.
  RunResult r = run_seeded(1, "taildraw", {"400", "100", "200", "10000"});
  const long double p200 = exact_law(400, 100, 200).back();
  EXPECT_NEAR((double)p200, 0.87, 0.01);
  const auto share = [&](const std::string& v) {
    int c = 0;
    for (std::size_t pos = 0; (pos = r.out.find(v, pos)) != std::string::npos; pos += v.size())
      if (pos == 0 || r.out[pos - 1] == '\n') ++c;
    return c / 10000.0;
  };
  EXPECT_NEAR(share("200\n"), (double)p200, 0.02);
  r = run_seeded(1, "taildraw", {"-200", "100", "200", "10000"});
  EXPECT_NEAR(share("101\n"), (double)exact_law(-200, 100, 200)[1], 0.02);
}

TEST(Taildraw, TablesOfSoundExponentsAreThePlainOnes) {
  // Where every k^gamma is finite and positive the table is the plain
  // running sum of k^gamma / S, bit for bit.
  const struct {
    double gamma;
    int k_min, k_max;
  } laws[] = {{102, 1, 1000}, {-150, 100, 120}, {-2.5, 1, 5000}, {7.5, 1, 300}};
  for (auto l : laws) {
    const int n = l.k_max - l.k_min + 1;
    std::vector<double> t(n), w(n);
    create_distr(t.data(), l.gamma, l.k_min, l.k_max);
    double S = 0;
    for (int i = 0; i < n; ++i) S += (w[i] = std::pow((double)(l.k_min + i), l.gamma));
    double run = 0;
    for (int i = 0; i < n; ++i) {
      run = i ? run + w[i] / S : w[i] / S;
      ASSERT_EQ(t[i], run) << "gamma " << l.gamma << " entry " << i;
    }
  }
  // Beyond them the table is sound too: ordered, ending at 1.
  for (double g : {110.0, 102.7, -800.0, 1e6}) {
    std::vector<double> t(1000);
    create_distr(t.data(), g, 1, 1000);
    EXPECT_TRUE(table_is_ordered(t.data(), 1000)) << g;
    EXPECT_NEAR(t.back(), 1.0, 1e-12) << g;
  }
}

TEST(Taildraw, StatusIsTheParityOfTheSum) {
  // A range of one value fixes the output whatever the seed: three times 3 gives the odd sum 9 and
  // status 1, twice gives 6 and status 0.
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"-2", "3", "3", "3"}, "3\n3\n3\n", 1},
      {{"-2", "3", "3", "2"}, "3\n3\n", 0},
      {{"5", "2", "2", "5"}, "2\n2\n2\n2\n2\n", 0},
      {{"-2", "1", "100", "0"}, "", 0},
      {{"-2", "1", "100", "zero"}, "", 0},
      // Three values of 2^31 - 1: the sum passes the int range.
      {{"0", "2147483647", "2147483647", "3"}, "2147483647\n2147483647\n2147483647\n", 1},
      {{"0", "2147483647", "2147483647", "4", "ignored"},
       "2147483647\n2147483647\n2147483647\n2147483647\n", 0},
  };
  for (const auto& c : cases) {
    RunResult r = run_seeded(8, "taildraw", c.args);
    EXPECT_EQ(r.out, c.out) << c.args[3];
    EXPECT_EQ(r.status, c.status) << c.args[3] << ": " << r.err;
  }
}

TEST(Taildraw, ArgumentsTheModelCannotUse) {
  const std::vector<std::vector<std::string>> cases = {
      {"-2", "5", "4", "10"},   // k_max below k_min
      {"-2", "0", "4", "10"},   // k_min below 1
      {"-2", "-3", "4", "1"},   // k_min below 1
      {"-2", "1", "4", "-1"},   // N below 0
      {"nan", "1", "4", "10"},  // gamma not finite
      {"inf", "1", "4", "10"},
      {"-inf", "1", "4", "10"},
  };
  for (const auto& a : cases) {
    RunResult r = run_seeded(1, "taildraw", a);
    EXPECT_EQ(r.status, 3) << a[0] << " " << a[1] << " " << a[2] << " " << a[3];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Error"), std::string::npos) << r.err;
  }
  // Seeding comes before the arguments are looked at; a bad seed has the
  // status of a bad argument, not 1, which would read as an odd sum.
  setenv("PLEXUS_SEED", "x", 1);
  RunResult s = run_prog("taildraw", {"-2", "5", "4", "10"});
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(s.status, 3);
  EXPECT_EQ(s.out, "");
  EXPECT_NE(s.err.find("PLEXUS_SEED"), std::string::npos);
  // So has a PLEXUS_THREADS that is no thread count.
  setenv("PLEXUS_THREADS", "0", 1);
  RunResult t = run_prog("taildraw", {"-2", "5", "40", "10"});
  unsetenv("PLEXUS_THREADS");
  EXPECT_EQ(t.status, 3);
  EXPECT_EQ(t.out, "");
  EXPECT_NE(t.err.find("PLEXUS_THREADS"), std::string::npos);
}

TEST(Taildraw, UsageAndOutputErrors) {
  RunResult u = run_prog("taildraw", {"-2", "1", "10"});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- taildraw -*-"), std::string::npos);
  EXPECT_NE(u.out.find("P(k) ~= k^{gamma}"), std::string::npos);
  const std::string line = "*\nUsage: " + bin("taildraw") + " <gamma> <k_min> <k_max> <N>\n";
  ASSERT_GE(u.out.size(), line.size());
  EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);

  // A full disk ends with status 5 whatever the parity.
  RunOptions full;
  full.stdout_path = "/dev/full";
  // A range of 1 to 1 makes the sum equal N, so without the write error these two runs would end
  // with 0 and 1.
  for (const char* N : {"100000", "100001"}) {
    RunResult w = run_seeded(2, "taildraw", {"-2", "1", "1", N}, "", full);
    EXPECT_EQ(w.status, 5) << N;
    EXPECT_NE(w.err.find("Error writing output"), std::string::npos) << w.err;
  }
}

TEST(Taildraw, OutOfMemoryIsReported) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  lim.mem_limit = 256ull << 20;
  // Two billion doubles need about 16 GB against a limit of 256 MiB, so the table cannot be
  // allocated although one value is asked for.
  RunResult r = run_prog("taildraw", {"-2", "1", "2000000000", "1"}, "", lim);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}
}  // namespace

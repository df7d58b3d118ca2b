/*
 * Checks the taildraw program and the table routines behind it. Most tests start the program with
 * a fixed seed and compare its output and exit status with a plain second version of the sampler
 * or with results known beforehand. The plain version runs its own generator from the same seed,
 * so one random number more or less on either side shifts what follows. Other tests call the table
 * builder and both index searches in process, or give the program bad arguments, a full output
 * device or a memory limit.
 */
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
// normalised weights, the linear search, and the acceptance test.
Literal literal_taildraw(double gamma, int k_min, int k_max, int N, unsigned seed) {
  // Every attempt takes two numbers, first u and then v, and a rejected attempt has used up both.
  // Keep that order: the comparison with the program rests on equal streams.
  PlatformRand g(seed);
  const int n = k_max - k_min + 1;
  std::vector<double> t(n);
  double S = 0;
  for (int i = 0; i < n; ++i) {
    t[i] = std::pow((double)(k_min + i), gamma);
    S += t[i];
  }
  // With gamma 400 the powers overflow from k = 6 on, so S is infinite. The five finite weights
  // become 0, the others NaN, and the running sums keep that pattern.
  for (int i = 0; i < n; ++i) t[i] /= S;
  for (int i = 1; i < n; ++i) t[i] += t[i - 1];
  Literal r{"", 0};
  long long sum = 0;
  for (int drawn = 0; drawn < N; ++drawn) {
    for (;;) {
      double u = (double)g.next() / (double)PLEXUS_RAND_MAX;
      int idx = 0;
      if (u > t[0]) {
        // The loop stops at the first entry that u does not exceed, which includes a NaN. In the
        // gamma 400 table any u above 0 therefore ends at index 5, the value 6. The clamp matters
        // for a table of one entry, where index 1 would be past the end.
        idx = 1;
        while (idx < n - 1 && u > t[idx]) ++idx;
        if (idx > n - 1) idx = n - 1;
      }
      double v = (double)g.next() / (double)PLEXUS_RAND_MAX;
      // q lies below 1, so for gamma at or below 0 p is at least 1 and nothing is rejected. For
      // gamma 1.5, k_min 2 and u = 0, q is 2/3 and p is 0.54, and the attempt passes when v is no
      // larger.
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
      // Weights that overflow: the table holds NaN entries.
      {400, 1, 20, 40},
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

// Pearson's statistic of the counts of k_min .. k_max against k^gamma.
double chi_square(const std::string& out, double gamma, int k_min, int k_max, int N) {
  std::map<int, int> count;
  for (auto pos = out.begin(); pos != out.end();) {
    auto nl = std::find(pos, out.end(), '\n');
    count[std::atoi(std::string(pos, nl).c_str())]++;
    pos = nl == out.end() ? nl : nl + 1;
  }
  double S = 0;
  for (int k = k_min; k <= k_max; ++k) S += std::pow((double)k, gamma);
  double chi = 0;
  int seen = 0;
  for (int k = k_min; k <= k_max; ++k) {
    // e is the expected count. For gamma 0 over ten values and N = 100000 it is 10000, and an
    // observed 10100 adds 100^2 / 10000 = 1.
    const double e = N * std::pow((double)k, gamma) / S;
    const double o = count.count(k) ? count[k] : 0;
    seen += (int)o;
    chi += (o - e) * (o - e) / e;
  }
  EXPECT_EQ(seen, N) << "values outside [k_min, k_max]";
  return chi;
}

TEST(Taildraw, ValuesFollowThePowerLaw) {
  // Ten classes: 9 degrees of freedom, 27.88 is the 0.1% critical value.
  const struct {
    double gamma;
    int k_min, k_max;
  } laws[] = {{-2.5, 1, 10}, {0, 3, 12}, {-1.2, 20, 29}};
  // The laws have gamma at or below 0, where the acceptance test rejects nothing, so the counts
  // follow the weights of the table.
  const int N = 100000;
  unsigned seed = 77;
  for (auto l : laws) {
    for (int rep = 0; rep < 3; ++rep, ++seed) {
      RunResult r = run_seeded(seed, "taildraw", args_of(l.gamma, l.k_min, l.k_max, N));
      ASSERT_LE(r.status, 1);
      EXPECT_LT(chi_square(r.out, l.gamma, l.k_min, l.k_max, N), 27.88)
          << "gamma " << l.gamma << " seed " << seed;
    }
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
  // Seeding comes before the arguments are looked at.
  setenv("PLEXUS_SEED", "x", 1);
  RunResult s = run_prog("taildraw", {"-2", "5", "4", "10"});
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("PLEXUS_SEED"), std::string::npos);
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

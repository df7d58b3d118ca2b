#include "flipnet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "rng.h"

namespace {

// ---- the algorithm as written: one draw and one division per pair ---------

std::string literal_flipnet(std::uint32_t seed, int N, double p) {
  PlatformRand g(seed);
  std::string out;
  for (int i = 0; i < N - 1; ++i)
    for (int j = i + 1; j < N; ++j) {
      int r = g.next();
      if (p > (double)r / (double)PLEXUS_RAND_MAX)
        out += std::to_string(i) + " " + std::to_string(j) + "\n";
    }
  return out;
}

RunResult run_seeded(std::uint32_t seed, const std::vector<std::string>& args,
                     const RunOptions& opt = {}) {
  setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
  RunResult r = run_prog("flipnet", args, "", opt);
  unsetenv("PLEXUS_SEED");
  return r;
}

std::string text_of(double p) {
  std::ostringstream s;
  s.precision(17);
  s << p;
  return s.str();
}

bool joins(double p, std::uint32_t r) { return p > (double)r / (double)PLEXUS_RAND_MAX; }

// fill gives the values of next(), from any phase of the ring, across
// chunk boundaries, and leaves the generator where next() would.
TEST(Flipnet, BlockDrawsAreTheNextDraws) {
  for (unsigned seed : {1u, 77u, 3000000000u}) {
    PlatformRand a(seed), b(seed);
    std::mt19937 sizes(seed);
    for (int round = 0; round < 60; ++round) {
      std::size_t n = sizes() % (round % 3 == 0 ? 9000 : 40);
      for (int k = (int)(sizes() % 31); k > 0; --k) ASSERT_EQ(a.next(), b.next());
      std::vector<int> got(n + 1, -1);
      a.fill(got.data(), n);
      for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(got[t], b.next()) << seed << " " << n << " " << t;
      ASSERT_EQ(got[n], -1);  // nothing written past n
      int ahead[31], want[31];
      a.peek(ahead, 31);
      b.peek(want, 31);
      for (int k = 0; k < 31; ++k) ASSERT_EQ(ahead[k], want[k]);
    }
  }
}

// The threshold agrees with the probability test at its boundary (the test
// is monotone in r, so the boundary settles every r) and on random draws.
TEST(Flipnet, ThresholdIsTheProbabilityTest) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> ps = {0.5, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 1e-4,
                            0.01, 1e-9, 1e-300, std::numeric_limits<double>::denorm_min(),
                            1.0 / PLEXUS_RAND_MAX, 2.0 / PLEXUS_RAND_MAX,
                            std::nextafter(1.0 / PLEXUS_RAND_MAX, 0.0),
                            std::nextafter(1.0 / PLEXUS_RAND_MAX, 1.0), 0.3, 2.0, inf};
  std::mt19937_64 rng(12345);
  for (int k = 0; k < 200; ++k) {
    std::uint32_t r = (std::uint32_t)(rng() % ((std::uint64_t)PLEXUS_RAND_MAX + 1));
    double q = (double)r / (double)PLEXUS_RAND_MAX;  // exactly on a quotient, and beside it
    ps.push_back(q);
    ps.push_back(std::nextafter(q, 0.0));
    ps.push_back(std::nextafter(q, 1.0));
    ps.push_back(std::uniform_real_distribution<double>(0.0, 1.0)(rng));
  }
  for (double p : ps) {
    const std::uint32_t T = flip_threshold(p);
    ASSERT_LE(T, (std::uint32_t)PLEXUS_RAND_MAX + 1) << p;
    if (T > 0) {
      EXPECT_TRUE(joins(p, T - 1)) << text_of(p);
    }
    if (T <= (std::uint32_t)PLEXUS_RAND_MAX) {
      EXPECT_FALSE(joins(p, T)) << text_of(p);
    }
    for (int k = 0; k < 2000; ++k) {
      std::uint32_t r = (std::uint32_t)(rng() % ((std::uint64_t)PLEXUS_RAND_MAX + 1));
      ASSERT_EQ(r < T, joins(p, r)) << text_of(p) << " r " << r;
    }
  }
  EXPECT_EQ(flip_threshold(0.0), 0u);
  EXPECT_EQ(flip_threshold(-0.0), 0u);
  EXPECT_EQ(flip_threshold(-1.0), 0u);
  EXPECT_EQ(flip_threshold(-inf), 0u);
  EXPECT_EQ(flip_threshold(std::nan("")), 0u);
  EXPECT_EQ(flip_threshold(1.0), (std::uint32_t)PLEXUS_RAND_MAX);
  EXPECT_EQ(flip_threshold(std::nextafter(1.0, 2.0)), (std::uint32_t)PLEXUS_RAND_MAX + 1);
  EXPECT_EQ(flip_threshold(0.5), (std::uint32_t)PLEXUS_RAND_MAX / 2 + 1);  // r <= RAND_MAX / 2
}

// The program prints, seed for seed, what the algorithm as written prints;
// N = 100 and 2000 span one and many blocks of draws.
TEST(Flipnet, MatchesTheAlgorithmOnManySeeds) {
  const int Ns[] = {2, 3, 10, 100, 2000};
  const double ps[] = {0.5, 0.01, 1.0, 0.999999, 1e-9, 0.3, 1.0 / PLEXUS_RAND_MAX};
  for (int N : Ns)
    for (double p : ps)
      for (std::uint32_t s = 0; s < (N <= 100 ? 8u : 2u); ++s) {
        const std::uint32_t seed = 2654435761u * s + 3u;
        RunResult r = run_seeded(seed, {std::to_string(N), text_of(p)});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.out, literal_flipnet(seed, N, p)) << "N " << N << " p " << text_of(p)
                                                      << " seed " << seed;
        EXPECT_EQ(r.err, "");
      }
}

// One draw per pair when the draws matter, none when they do not.
TEST(Flipnet, DrawsOncePerPair) {
  FILE* sink = std::tmpfile();
  for (auto [N, p, draws] : std::vector<std::tuple<int, double, long long>>{
           {300, 0.2, 300LL * 299 / 2}, {5000, 1e-4, 5000LL * 4999 / 2}, {1, 0.5, 0},
           {300, 0.0, 0}, {300, std::nan(""), 0}, {300, 1.5, 0}, {300, 1.0, 300LL * 299 / 2}}) {
    plexus_srand(9);
    PlatformRand ref(9);
    flip_edges(N, p, sink);
    for (long long k = 0; k < draws; ++k) ref.next();
    for (int k = 0; k < 40; ++k) ASSERT_EQ(plexus_rand(), ref.next()) << N << " " << p;
  }
  std::fclose(sink);
}

// Lines sorted, smaller label first, in range, no repeats; and the edge
// count follows the binomial law (within six standard deviations).
TEST(Flipnet, PropertiesOverSeeds) {
  const int N = 400;
  const double p = 0.05;
  const double pairs = N * (N - 1) / 2.0;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    RunResult r = run_seeded(seed, {std::to_string(N), text_of(p)});
    ASSERT_EQ(r.status, 0);
    std::istringstream in(r.out);
    long long a, b, pa = -1, pb = -1, count = 0;
    while (in >> a >> b) {
      EXPECT_LE(0, a);
      EXPECT_LT(a, b);
      EXPECT_LT(b, N);
      EXPECT_TRUE(a > pa || (a == pa && b > pb)) << a << " " << b;
      pa = a;
      pb = b;
      ++count;
    }
    EXPECT_LT(std::abs(count - pairs * p), 6 * std::sqrt(pairs * p * (1 - p))) << seed;
  }
}

TEST(Flipnet, CommandLineContract) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int status;
    bool err;
  };
  const std::vector<Row> rows = {
      {{"3", "2"}, "0 1\n0 2\n1 2\n", 0, false},  // p > 1: the complete graph
      {{"4", "inf"}, "0 1\n0 2\n0 3\n1 2\n1 3\n2 3\n", 0, false},
      {{"0", "0.5"}, "", 0, false},
      {{"1", "0.5"}, "", 0, false},
      {{"10", "0"}, "", 0, false},
      {{"10", "-0.5"}, "", 0, false},
      {{"10", "nan"}, "", 0, false},
      {{"10", "abc"}, "", 0, false},
      {{"2147483647", "0"}, "", 0, false},  // no draw when no pair can be joined
      {{"2147483647", "-1"}, "", 0, false},
      {{"-1", "0.5"}, "", 1, true},
      {{"-2147483648", "2"}, "", 1, true},
  };
  for (const Row& row : rows) {
    RunOptions o;
    o.timeout_s = 20;
    RunResult r = run_seeded(5, row.args, o);
    EXPECT_EQ(r.status, row.status) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(r.out, row.out) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(!r.err.empty(), row.err) << row.args[0] << " " << row.args[1] << ": " << r.err;
  }
}

TEST(Flipnet, UsageText) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"10"}}) {
    RunResult r = run_prog("flipnet", args);
    EXPECT_EQ(r.status, 1);
    const std::string usage = "Usage: " + bin("flipnet") + " <N> <p> [<filout>]\n\n";
    ASSERT_GE(r.out.size(), usage.size());
    EXPECT_EQ(r.out.substr(r.out.size() - usage.size()), usage);
    const std::string banner = r.out.substr(0, r.out.size() - usage.size());
    EXPECT_EQ(banner.substr(0, 69), std::string(68, '*') + "\n");
    for (const char* s : {"-*- flipnet -*-", "I_1 J_1", "I_K J_K", "... ...",
                          "(output is to stdout or to a file)", "Erdos-Renyi", "probability"})
      EXPECT_NE(banner.find(s), std::string::npos) << s;
    EXPECT_EQ(r.err, "");
  }
}

TEST(Flipnet, OutputFile) {
  TempDir d;
  const std::string f = d.file("g.txt", std::string(100000, 'x') + "\n");
  RunResult r = run_seeded(42, {"60", "0.1", f, "ignored"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(f), literal_flipnet(42, 60, 0.1));

  r = run_seeded(42, {"1", "0.5", d.path() + "/empty.txt"});  // created empty
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(d.path() + "/empty.txt"), "");

  r = run_seeded(42, {"60", "0.1", d.path() + "/no/such/dir/g.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("Error opening file " + d.path() + "/no/such/dir/g.txt: ", 0), 0u) << r.err;
  r = run_seeded(42, {"60", "0.1", d.path()});
  EXPECT_EQ(r.status, 2);

  // Opened before the seed is read and before N is checked.
  setenv("PLEXUS_SEED", "x1", 1);
  r = run_prog("flipnet", {"60", "0.1", d.path() + "/no/such/dir/g.txt"});
  EXPECT_EQ(r.status, 2);
  r = run_prog("flipnet", {"60", "0.1", d.path() + "/s.txt"});
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("PLEXUS_SEED"), std::string::npos);
  EXPECT_EQ(read_file(d.path() + "/s.txt"), "");
  d.file("neg.txt", "old\n");
  r = run_seeded(1, {"-5", "0.1", d.path() + "/neg.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(d.path() + "/neg.txt"), "");

  RunOptions full;
  full.stdout_path = "/dev/full";
  for (const char* p : {"0.3", "2"}) {
    r = run_seeded(3, {"2000", p}, full);
    EXPECT_EQ(r.status, 5) << p;
    EXPECT_NE(r.err.find("Error writing output"), std::string::npos);
    r = run_seeded(3, {"2000", p, "/dev/full"});
    EXPECT_EQ(r.status, 5) << p;
    EXPECT_NE(r.err.find("Error writing output"), std::string::npos);
  }
}

}  // namespace

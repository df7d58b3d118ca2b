/*
 * Runs the flipnet program with fixed seeds and compares its exit status, output and error text
 * with what a plain double loop over node pairs gives. The expected text comes from the same
 * random stream, taken in the same pair order, so one draw too many or too few shows up as a
 * different edge list. One test instead calls the edge routine in process, because the position of
 * the stream afterwards can only be seen there. The rest cover the command line, the output file
 * and write errors.
 */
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
  // Pairs go row by row, (0,1), (0,2), ..., and each takes one draw even if it is not joined.
  // Changing this order would assign the draws to other pairs.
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
  // The child process inherits the seed through the environment. It is unset after the run so that
  // later plain run_prog calls do not see it.
  setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
  RunResult r = run_prog("flipnet", args, "", opt);
  unsetenv("PLEXUS_SEED");
  return r;
}

std::string text_of(double p) {
  std::ostringstream s;
  // Seventeen significant digits bring a double back exactly, so the program parses the same p
  // that literal_flipnet is given.
  s.precision(17);
  s << p;
  return s.str();
}



// The program prints, seed for seed, what the algorithm as written prints;
// N = 100 and 2000 span one and many blocks of draws.
TEST(Flipnet, MatchesTheAlgorithmOnManySeeds) {
  const int Ns[] = {2, 3, 10, 100, 2000};
  // With p = 1 / PLEXUS_RAND_MAX only a draw of 0 joins a pair: a draw of 1 gives equality, and
  // the test is strict.
  const double ps[] = {0.5, 0.01, 1.0, 0.999999, 1e-9, 0.3, 1.0 / PLEXUS_RAND_MAX};
  for (int N : Ns)
    for (double p : ps)
      for (std::uint32_t s = 0; s < (N <= 100 ? 8u : 2u); ++s) {
        // The product wraps modulo 2^32, which spreads the seeds: s = 0, 1, 2 give 3, 2654435764,
        // 1013904229.
        const std::uint32_t seed = 2654435761u * s + 3u;
        RunResult r = run_seeded(seed, {std::to_string(N), text_of(p)});
        ASSERT_EQ(r.status, 0) << r.err;
        // At p = 1 the two texts agree only while no draw equals PLEXUS_RAND_MAX, so new seeds or
        // sizes can break that case.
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
    // Equal values from here on show that both generators stand at the same place; a single extra
    // or missing draw would shift the sequence. For N = 300 that place is 44850 draws in.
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
    // Starting the previous pair at (-1, -1) lets the first edge pass the order check.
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
    // Here pairs = 79800, so the mean is 3990, the standard deviation about 61.6 and the allowed
    // distance about 369.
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
    // Visiting every pair of 2147483647 nodes would take about 2.3e18 steps, so the limit catches
    // a program that loops over them when p <= 0.
    o.timeout_s = 20;
    RunResult r = run_seeded(5, row.args, o);
    EXPECT_EQ(r.status, row.status) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(r.out, row.out) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(!without_warnings(r.err).empty(), row.err) << row.args[0] << " " << row.args[1] << ": " << r.err;
  }
}

TEST(Flipnet, UsageText) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"10"}}) {
    RunResult r = run_prog("flipnet", args);
    EXPECT_EQ(r.status, 1);
    const std::string usage = "Usage: " + bin("flipnet") + " <N> <p> [<filout>]\n\n";
    // Must stop the test on failure: the subtractions below would wrap around if the output were
    // shorter than the usage line.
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
  // The old content is far longer than the new: 1770 possible pairs of at most 6 bytes each make
  // 10620 bytes. Any part left untruncated would therefore show in the comparison.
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
  // rfind from position 0 is a prefix test; the system's reason after the colon is left open.
  EXPECT_EQ(r.err.rfind("Error opening file " + d.path() + "/no/such/dir/g.txt: ", 0), 0u) << r.err;
  r = run_seeded(42, {"60", "0.1", d.path()});
  EXPECT_EQ(r.status, 2);

  // Opened before the seed is read and before N is checked.
  setenv("PLEXUS_SEED", "x1", 1);
  // Both the seed and the path are bad here, and status 2 rather than 1 shows that the open comes
  // first. run_prog is called directly because run_seeded would overwrite the bad seed.
  r = run_prog("flipnet", {"60", "0.1", d.path() + "/no/such/dir/g.txt"});
  EXPECT_EQ(r.status, 2);
  r = run_prog("flipnet", {"60", "0.1", d.path() + "/s.txt"});
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("PLEXUS_SEED"), std::string::npos);
  EXPECT_EQ(read_file(d.path() + "/s.txt"), "");
  d.file("neg.txt", "old\n");
  // A rejected N must leave the contents of an existing file as they were.
  r = run_seeded(1, {"-5", "0.1", d.path() + "/neg.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(d.path() + "/neg.txt"), "old\n");

  RunOptions full;
  // On Linux every write to /dev/full fails for lack of space. The two values of p cover output
  // that depends on draws and the complete graph printed without any.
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

// G(N, 1) is the complete graph on every run. On these seeds one draw among
// the first 8,128 is RAND_MAX, which fails the test p > r / RAND_MAX at
// p = 1: the plain test would leave out that pair.
TEST(Flipnet, ProbabilityOneIsComplete) {
  std::string complete;
  for (int i = 0; i < 127; ++i)
    for (int j = i + 1; j < 128; ++j) complete += std::to_string(i) + " " + std::to_string(j) + "\n";
  for (std::uint32_t seed : {169725u, 515371u, 2473166u}) {
    PlatformRand g(seed);
    int hits = 0;
    for (int t = 0; t < 8128; ++t) hits += g.next() == PLEXUS_RAND_MAX;
    // Guards the premise of the test: if the generator changed and these seeds no longer hit the
    // maximum, the comparisons below would pass without testing the special case.
    ASSERT_GE(hits, 1) << "seed " << seed << " no longer draws RAND_MAX early";
    for (const char* p : {"1", "1.0", "2", "1e300", "inf"}) {
      const RunResult r = run_seeded(seed, {"128", p});
      EXPECT_EQ(r.status, 0) << p;
      EXPECT_TRUE(r.out == complete) << "p " << p << " seed " << seed;
    }
  }
  // Below 1 the test is as ever: the pair of the RAND_MAX draw stays out.
  EXPECT_EQ(run_seeded(169725, {"128", "0.9999999999"}).out, literal_flipnet(169725, 128, 0.9999999999));
}

}  // namespace

/*
 * Runs the stubmulti program on degree sequences and compares its edge lists, messages and exit
 * statuses with expected ones. Small inputs have results worked out by hand; random and very long
 * ones are checked against a plain rewrite of the sampler. That rewrite is seeded like the
 * program, so the two agree only while they draw the same numbers in the same order. Further tests
 * cover kept degrees, wrapping sums, unreadable files, a full output device and lack of memory.
 */
#include "stubmulti.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conf_model_helpers.h"
#include "harness.h"
#include "rng.h"
#include "stubs.h"

namespace {
// The multigraph sampler written out step by step, drawing from its own
// copy of the generator seeded as the program seeds.
std::string literal_stubmulti(const std::vector<int>& k, unsigned seed) {
  PlatformRand g(seed);
  std::vector<unsigned> stubs;
  // Degrees {2, 0, 1} give the stubs 0, 0, 2. The sum must be even, since the loop below takes two
  // stubs at a time and stops only at 0.
  for (std::size_t i = 0; i < k.size(); ++i)
    for (int j = 0; j < k[i]; ++j) stubs.push_back((unsigned)i);
  std::string out;
  unsigned M = (unsigned)stubs.size();
  while (M != 0) {
    unsigned a = literal_below(g, M);
    // b stays below M - 1, so it is never the last position. A clash with a draws both again: with
    // M = 2 only a = 1, b = 0 is accepted.
    unsigned b = literal_below(g, M - 1);
    if (b == a) continue;
    unsigned x = stubs[a], y = stubs[b];
    out += std::to_string(x < y ? x : y) + " " + std::to_string(x < y ? y : x) + "\n";
    // The order matters when a is M - 2: the last stub moves there first and is then copied on to
    // b, so it survives the shrink.
    stubs[a] = stubs[M - 1];
    stubs[b] = stubs[M - 2];
    M -= 2;
  }
  return out;
}

struct Case {
  const char* name;
  std::string input;
  std::string out;
  std::string err;  // exact, or a fragment when `err_fragment`
  int status;
  bool err_fragment = false;
};

TEST(Stubmulti, CommandLineContract) {
  // The accepted rows have just one possible edge list, so the seed does not matter. Both
  // oversized sums are 2^32, which would wrap to 0 and pass for an empty, even sequence.
  const Case cases[] = {
      {"empty", "", "", "", 0},
      {"zeros", "0\n0\n0\n", "", "", 0},
      {"one node of degree 2", "2\n", "0 0\n", "", 0},
      {"two nodes of degree 1", "1\n1\n", "0 1\n", "", 0},
      {"comments skipped", "# degrees\n0\n1\n #x\n1\n", "1 2\n", "", 0},
      {"odd sum", "1\n2\n", "", "The sequence is not even!\n", 3},
      {"negative degree named", "2\n-1\n1\n", "", "node 1", 3, true},
      // A negative degree is reported before the (odd) parity.
      {"negative before parity", "-1\n", "", "node 0", 3, true},
      {"sum beyond 32 bits", "2147483647\n2147483647\n2\n", "", "4294967296", 3, true},
      {"sum wrapping to an even 0", "2147483647\n2147483647\n1\n1\n", "", "4294967296", 3, true},
  };
  for (const Case& c : cases) {
    RunResult r = run_seeded(1, "stubmulti", {"-"}, c.input);
    expect_row(r, c.name, c.out, c.status, c.err, c.err_fragment);
  }
}

TEST(Stubmulti, MatchesLiteralAlgorithmOnManySeeds) {
  PlatformRand gen(99);
  TempDir d;
  for (unsigned seed = 0; seed < 60; ++seed) {
    const int n = 1 + gen.next() % 40;
    std::vector<int> k = random_sequence(gen, n, seed % 3 == 0 ? 12 : 4);
    if (seed == 5) k = {2};  // M = 2 at once: positions 1 and 0
    const std::string text = sequence_text(k);
    // From a file for half the seeds, from standard input for the others.
    RunResult r = seed % 2 ? run_seeded(seed, "stubmulti", {d.file("k.txt", text)})
                           : run_seeded(seed, "stubmulti", {"-"}, text);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, literal_stubmulti(k, seed)) << "seed " << seed;
  }
  // Past 2^20 unmatched stubs the positions are drawn by rejection, so
  // that every position is as likely as any other.
  for (unsigned seed : {3u, 4u}) {
    // With k[0] raised to 4 the sum is 2^20 + 16, so the first eight pairs are drawn above the
    // limit and the rest at or below it.
    std::vector<int> k((1u << 19) + 7, 2);
    k[0] = 4;
    const RunResult r = run_seeded(seed, "stubmulti", {"-"}, sequence_text(k));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == literal_stubmulti(k, seed)) << "seed " << seed;
  }
}

TEST(Stubmulti, KeepsTheDegreeSequenceExactly) {
  PlatformRand gen(7);
  for (unsigned seed = 100; seed < 120; ++seed) {
    std::vector<int> k = random_sequence(gen, 300, 30, false);
    k[17] = 0;  // an isolated node in the middle
    // Zeroing node 17 can change the parity, so it is repaired only afterwards.
    if (count_stubs(k.data(), 300) & 1) ++k[0];
    RunResult r = run_seeded(seed, "stubmulti", {"-"}, sequence_text(k));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> deg(k.size(), 0);
    long long stubs = 0;
    for (int v : k) stubs += v;
    auto edges = parse_edges(r.out);
    EXPECT_EQ((long long)edges.size(), stubs / 2);
    for (auto [a, b] : edges) {
      ASSERT_LE(a, b);
      ASSERT_GE(a, 0);
      ASSERT_LT(b, (long long)k.size());
      // A loop has a equal to b and so counts twice for its node, matching the two stubs it uses.
      ++deg[a];
      ++deg[b];
    }
    EXPECT_EQ(deg, k) << "seed " << seed;
  }
}

TEST(Stubmulti, CountStubsIsAnUnsigned32BitSum) {
  const int k[] = {2147483647, 2147483647, 3};
  EXPECT_EQ(count_stubs(k, 3), 1u);  // 2^32 + 1 wrapped
  EXPECT_EQ(count_stubs(k, 0), 0u);
  EXPECT_EQ(count_stubs(k, -4), 0u);
  EXPECT_EQ(count_stubs(k + 2, 1), 3u);
}

TEST(Stubmulti, FilesUsageAndOutputErrors) {
  TempDir d;
  RunResult u = run_prog("stubmulti", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- stubmulti -*-"), std::string::npos);
  const std::string line = "\nUsage: " + bin("stubmulti") + " <degs>\n\n";
  // Without this guard a short output would make the unsigned subtraction below wrap.
  ASSERT_GE(u.out.size(), line.size());
  EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);

  RunResult m = run_prog("stubmulti", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");
  RunResult dir = run_prog("stubmulti", {d.path()});
  EXPECT_EQ(dir.status, 2);
  EXPECT_EQ(dir.err, "Error opening file " + d.path() + ": Is a directory\n");

  RunOptions full;
  // Writes to this device fail for lack of space; buffered output may show that only when flushed.
  full.stdout_path = "/dev/full";
  RunResult w = run_prog("stubmulti", {d.file("k.txt", "1\n1\n")}, "", full);
  EXPECT_EQ(w.status, 5);
  EXPECT_NE(w.err, "");
}

TEST(Stubmulti, OutOfMemoryIsReported) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  // The sum, 2000000000, is even and fits in 32 bits, so the input passes those checks and the
  // failure comes from the allocation.
  lim.mem_limit = 256ull << 20;
  // 2 * 1e9 stubs: an 8 GB stub array.
  RunResult r = run_prog("stubmulti", {"-"}, "1000000000\n1000000000\n", lim);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}
}  // namespace

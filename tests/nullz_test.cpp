// scripts/nullz: the z and p arithmetic, the seeds of the samples, bins
// that a sample leaves empty, the same table for any number of jobs, and
// the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

struct Result {
  int status;
  std::string out, err;
};

// nullz run by the shell in `dir` with the built programs first on PATH;
// `args` is shell text.
Result nullz(const TempDir& dir, const std::string& args) {
  const std::string err = dir.path() + "/nullz.err";
  ShellResult r = run_shell("cd '" + dir.path() + "' && PATH='" + PLEXUS_BIN_DIR + "':\"$PATH\" '" +
                            PLEXUS_SOURCE_DIR + "/scripts/nullz' " + args + " 2>'" + err + "' </dev/null");
  return {r.status, r.out, read_file(err)};
}

const std::string kHead = "# quantity observed mean sd z p samples empty\n";

// The measure prints line PLEXUS_SEED + 1 of vals.txt: with base seed 0,
// sample s (seed s) prints line s + 1 and the observed graph line 1.
TEST(Nullz, ZAndPArithmetic) {
  struct Case {
    std::vector<std::string> vals;  // observed, then sample 1, 2, ...
    std::string row;                // the table's line for the quantity
  };
  const Case cases[] = {
      // mean 2, sd 1, z = 2; x >= 4: none, x <= 4: all -> p = 2 (1 + 0) / 4
      {{"4", "1", "2", "3"}, "1 4 2 1 2 0.5 3 0"},
      // below the null: z = -3, p = 2 (1 + 0) / 4
      {{"-1", "1", "2", "3"}, "1 -1 2 1 -3 0.5 3 0"},
      // in the middle: p = 2 (1 + 2) / 4 capped at 1
      {{"2", "1", "2", "3"}, "1 2 2 1 0 1 3 0"},
      // zero sd, observed equal to the samples: z = 0, p = 1
      {{"5", "5", "5", "5", "5"}, "1 5 5 0 0 1 4 0"},
      // zero sd, observed above: z = inf, p = 2 / 5; below: -inf
      {{"6", "5", "5", "5", "5"}, "1 6 5 0 inf 0.4 4 0"},
      {{"4.5", "5", "5", "5", "5"}, "1 4.5 5 0 -inf 0.4 4 0"},
      // one sample: no sd, so no z
      {{"3", "1"}, "1 3 1 nan nan 1 1 0"},
      // a sample without a finite value is empty, and left out
      {{"4", "1", "nan", "2", "3"}, "1 4 2 1 2 0.5 3 1"},
      // an observed value that is empty
      {{"inf", "1", "2", "3"}, "1 empty 2 1 nan nan 3 0"},
      // keys: both quantities, each its own row, sorted by key
      {{"b 1", "b 2", "b 3"}, "b 1 2.5 0.7071067812 -2.121320344 0.6666666667 2 0"},
  };
  for (const Case& c : cases) {
    TempDir d;
    std::string vals;
    for (const std::string& v : c.vals) vals += v + "\n";
    d.file("vals.txt", vals);
    d.file("g.txt", "0 1\n");
    const int S = (int)c.vals.size() - 1;
    Result r = nullz(d, "-S " + std::to_string(S) + " -s 0 g.txt 'true' " +
                            "'sed -n \"$((PLEXUS_SEED + 1))p\" vals.txt'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kHead + c.row + "\n") << vals;
    EXPECT_EQ(r.err, "");
  }
}

// Sample s runs with PLEXUS_SEED = (65536 base + s) mod 2^32, the observed
// graph with the base seed itself, and {} names the graphs.
TEST(Nullz, SeedsOfTheSamples) {
  TempDir d;
  d.file("g.txt", "0 1\n");
  // the null graph is its seed; the measure prints the seed it ran with
  // and the graph's content
  Result r = nullz(d, "-S 4 -s 3 -j 3 g.txt 'cat {}; echo $PLEXUS_SEED' "
                      "'echo run $PLEXUS_SEED; echo graph $(tail -n 1 {} | cut -d\\  -f 2)'");
  ASSERT_EQ(r.status, 0) << r.err;
  // seeds 196609 .. 196612: mean 196610.5, sd 1.290994449
  EXPECT_EQ(r.out, kHead +
                       "run 3 196610.5 1.290994449 -152291.5146 0.4 4 0\n"
                       "graph 1 196610.5 1.290994449 -152293.0638 0.4 4 0\n");
  r = nullz(d, "-S 2 -s 4294967295 g.txt 'echo 0 1' 'echo $PLEXUS_SEED'");
  ASSERT_EQ(r.status, 0) << r.err;
  // (65536 (2^32 - 1) + s) mod 2^32 = 2^32 - 65536 + s
  EXPECT_EQ(r.out, kHead + "1 4294967295 4294901762 0.7071067812 92678.36449 0.6666666667 2 0\n");
}

// With bin edges the points "X Y [W]" are averaged in their bins; a bin
// that a sample leaves empty is counted as empty for it, never filled
// from a neighbouring bin.
TEST(Nullz, BinsAndEmptyBins) {
  TempDir d;
  d.file("g.txt", "0 1\n");
  // observed: points in all three bins; samples 1 and 2 lack the bin [2,4)
  d.file("pts.0", "1 10\n1.5 20\n2 7\n5 1 3\n4 3 1\n9 100\n");
  d.file("pts.1", "1 4\n4 2\n");
  d.file("pts.2", "1 6\n4 4\n");
  d.file("pts.3", "1 5\n3.9 8\n4 3\n");
  Result r = nullz(d, "-S 3 -s 0 -b 1,2,4,6 g.txt true 'cat pts.$PLEXUS_SEED'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kHead +
                       "[1,2) 15 5 1 10 0.5 3 0\n"
                       "[2,4) 7 8 nan nan 1 1 2\n"
                       // 3*1 + 1*3 over weights 4: 1.5
                       "[4,6] 1.5 3 1 -1.5 0.5 3 0\n");
}

// The same base seed gives the same table whatever the number of jobs;
// another base seed gives another. The null model is swapnull.
TEST(Nullz, SameTableForAnyNumberOfJobs) {
  TempDir d;
  std::string g;
  for (int v = 1; v < 60; ++v) {
    g += "0 " + std::to_string(v) + "\n";
    if (v > 1) g += std::to_string(v - 1) + " " + std::to_string(v) + "\n";
    if (v > 3 && v % 3 == 0) g += std::to_string(v - 3) + " " + std::to_string(v) + "\n";
  }
  d.file("g.txt", g);
  const std::string cmd = " g.txt 'swapnull {}' 'triad_w {} SHOW 2>&1 >/dev/null | cut -d\" \" -f 2,3'";
  Result one = nullz(d, "-S 16 -s 11 -j 1 -b 1,3,5,100" + cmd);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out.rfind(kHead, 0), 0u);
  EXPECT_EQ(nullz(d, "-S 16 -s 11 -j 8 -b 1,3,5,100" + cmd).out, one.out);
  EXPECT_NE(nullz(d, "-S 16 -s 12 -j 8 -b 1,3,5,100" + cmd).out, one.out);
}

TEST(Nullz, Errors) {
  TempDir d;
  d.file("g.txt", "0 1\n");
  struct Case {
    std::string args;
    int status;
    std::string err;  // the start of standard error
  };
  const Case cases[] = {
      {"g.txt 'echo x'", 1, ""},
      {"-S 0 g.txt true true", 1, "nullz: -S takes a whole number of 1 or more, not '0'\n"},
      {"-j x g.txt true true", 1, "nullz: -j takes a whole number of 1 or more, not 'x'\n"},
      {"-s -1 g.txt true true", 1, "nullz: -s takes an unsigned 32-bit integer, not '-1'\n"},
      {"-b 1,1 g.txt true true", 1, "nullz: -b takes two or more increasing numbers"},
      {"-q g.txt true true", 1, "nullz: unknown option '-q'\n"},
      {"--slurm g.txt true true", 1, "nullz: --slurm needs -w WORKDIR"},
      {"no-such.txt true 'echo 1'", 2, "nullz: Error opening file no-such.txt: No such file or directory\n"},
      {"-S 3 -s 0 g.txt 'test $PLEXUS_SEED != 2' 'echo 1'", 3,
       "nullz: sample 2: the null model command ended with status 1:\n"},
      {"-S 2 g.txt true 'echo oops >&2; exit 4'", 3,
       "nullz: the observed graph: the measure command ended with status 4:\n  oops\n"},
      {"-S 2 g.txt true 'echo 1 x'", 4,
       "nullz: the observed graph: measure output line 1 does not end with a number: '1 x'\n"},
      {"-S 2 -b 0,1 g.txt true 'echo 1'", 4,
       "nullz: the observed graph: measure output line 1 is not 'X Y [W]': '1'\n"},
  };
  for (const Case& c : cases) {
    Result r = nullz(d, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args;
    if (c.status == 1 && c.err.empty()) {
      EXPECT_EQ(r.out.rfind("Usage: nullz ", 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, "") << c.args;
    }
  }
}

}  // namespace

// Faults found by hostile runs of the programs, each kept through the real
// executable: output left behind by a failure, memory taken in proportion
// to an argument, results on standard error lost without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const char kTriangle[] = "0 1\n1 2\n2 0\n";

// reachsets reads both lists for ALL. Labels up to 10 million make each
// form about 40 MB, and under the limit not all of the run's memory fits:
// the run fails part way, and no component line may stand on standard
// output.
TEST(Hardening, ReachsetsOutOfMemoryInALaterComponentPrintsNothing) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  TempDir d;
  const std::string g = d.file("g.txt", "0 10000000\n1 2\n");
  RunOptions lim;
  lim.mem_limit = 190ull << 20;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{g, "0"}, std::vector<std::string>{g, "0", "ALL", "SHOW"}}) {
    RunResult r = run_prog("reachsets", args, "", lim);
    EXPECT_EQ(r.status, 6) << args.size();
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_NE(r.err.find("Cannot allocate memory for "), std::string::npos) << r.err;
  }
}

// The lines of loopenum for lengths 2 .. max_length of a graph whose cycles
// are `known` (lengths from 2 on); every other length prints 0.
std::string cycle_lines(const std::vector<std::string>& known, long long max_length,
                        std::size_t max_bytes = std::string::npos) {
  std::string s;
  for (long long L = 2; L <= max_length && s.size() < max_bytes; ++L)
    s += std::to_string(L) + " " +
         ((std::size_t)(L - 2) < known.size() ? known[(std::size_t)(L - 2)] : "0") + "\n";
  return s;
}

// Limits at, around and far above N: the same bytes as counts kept for every
// length up to the limit.
TEST(Hardening, LoopenumLimitsAboveTheNodeCount) {
  TempDir d;
  const std::string tri = d.file("tri.txt", kTriangle);
  const std::string sq = d.file("sq.txt", "0 1\n1 2\n2 3\n3 0\n");
  const std::string empty = d.file("empty.txt", "");
  const std::string loop = d.file("loop.txt", "0 0\n0 1\n");
  struct Case {
    std::string graph;
    long long max_length;
    std::vector<std::string> known;
  };
  const Case cases[] = {
      {tri, 2, {"3"}},        {tri, 3, {"3", "2"}},         {tri, 4, {"3", "2"}},
      {tri, 1000000, {"3", "2"}}, {sq, 3, {"4", "0"}},      {sq, 7, {"4", "0", "2"}},
      {empty, 5, {}},         {loop, 4, {"1"}},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("loopenum", {c.graph, std::to_string(c.max_length)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cycle_lines(c.known, c.max_length)) << c.graph << " " << c.max_length;
  }
}

// The largest limit on a 3-node graph, in 128 MB: the counts of two billion
// lengths would take 16 GB. The zero lines stream out; the first megabyte
// is read and the pipe closed, which ends the run as a write error.
TEST(Hardening, LoopenumHugeLimitStreamsInLittleMemory) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  TempDir d;
  RunOptions opt;
  opt.mem_limit = 128ull << 20;
  opt.out_limit = 1u << 20;
  RunResult r = run_prog("loopenum", {d.file("tri.txt", kTriangle), "2147483646"}, "", opt);
  EXPECT_TRUE(r.status == 5 || r.status == 128 + 13) << r.status << "\n" << r.err;
  EXPECT_EQ(r.out, cycle_lines({"3", "2"}, 2147483646, opt.out_limit).substr(0, opt.out_limit));
}

// Results that go to standard error are results: when they cannot be
// written, the run fails with status 5 (no message: there is nowhere to
// put it). Programs whose listings go to standard output are not affected.
TEST(Hardening, ResultsOnAFullStandardErrorAreAnError) {
  TempDir d;
  const std::string g = d.file("g.txt", kTriangle);
  const std::string w = d.file("w.txt", "0 1 2\n1 2 1\n2 0 0.5\n");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"triad_w", {w, "SHOW"}, 5},
      {"loopenum", {g, "3", "SHOW"}, 5},
      {"tagspread", {"ASYNC", g}, 5},
      {"tagspread", {"SYNC", g, "2"}, 5},
      {"mutualreach", {g, "SHOW"}, 0},
      {"reachsets", {g, "0", "ALL", "SHOW"}, 0},
  };
  RunOptions full;
  full.stderr_path = "/dev/full";
  for (const Case& c : cases) {
    RunResult r = run_prog(c.program, c.args, "", full);
    EXPECT_EQ(r.status, c.status) << c.program << " " << c.args[0];
    EXPECT_NE(r.out, "") << c.program;
  }
}

}  // namespace

// scripts/brokerload-split: the sum of brokerload's source ranges run in
// parallel equals one full run node by node, within the rounding of the six
// digits that every partial output carries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brokerload_graph.h"
#include "harness.h"

namespace {

ShellResult sh(const std::string& cmd) { return run_shell(cmd); }

// The script with the built brokerload first on PATH.
std::string split(const std::string& args) {
  return std::string("PATH='") + PLEXUS_BIN_DIR + "':\"$PATH\" '" + PLEXUS_SOURCE_DIR +
         "/scripts/brokerload-split' " + args;
}

TEST(BrokerloadSplit, RangesSumToOneFullRun) {
  TempDir d;
  const std::string g = d.file("g.txt", test_graph());
  RunResult full = run_prog("brokerload", {g});
  ASSERT_EQ(full.status, 0);
  const std::vector<double> want = values(full.out);
  ASSERT_EQ(want.size(), 347u);
  for (int r : {1, 4, 7}) {
    ShellResult s = sh(split("--xargs -r " + std::to_string(r) + " -j 4 '" + g + "'"));
    ASSERT_EQ(s.status, 0) << "R = " << r;
    if (r == 1) {
      EXPECT_EQ(s.out, full.out) << "one range is brokerload's own output";
    }
    expect_within_rounding(values(s.out), want, "R = " + std::to_string(r));
  }
  // The default runner: GNU parallel where it is installed, else xargs.
  ShellResult s = sh(split("-r 5 -j 3 '" + g + "'"));
  ASSERT_EQ(s.status, 0);
  expect_within_rounding(values(s.out), want, "default runner, R = 5");
  // Standard input, and more ranges than nodes.
  s = sh(split("--xargs -r 3 - < '" + g + "'"));
  expect_within_rounding(values(s.out), want, "standard input");
  const std::string path = d.file("path.txt", "0 1\n1 2\n2 3\n3 4\n");
  s = sh(split("--xargs -r 50 '" + path + "'"));
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, run_prog("brokerload", {path}).out);
}

TEST(BrokerloadSplit, FailuresAreBrokerloadsAndLeaveNoOutput) {
  TempDir d;
  ShellResult s = sh(split("--xargs -r 4 '" + d.path() + "/missing.txt' 2>/dev/null"));
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.out, "");
  const std::string bad = d.file("bad.txt", "0 1\n2\n");
  s = sh(split("--xargs -r 4 '" + bad + "' 2>/dev/null"));
  EXPECT_EQ(s.status, 7);
  EXPECT_EQ(s.out, "");
  s = sh(split("-r 0 '" + bad + "' 2>/dev/null"));
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, "");
  s = sh(split("</dev/null"));
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out.rfind("Usage: brokerload-split ", 0), 0u) << s.out;
}

// Each job's brokerload gets its share of the processors (PLEXUS_THREADS,
// unless already set), seen through a stand-in brokerload that reports it.
TEST(BrokerloadSplit, EachJobGetsItsShareOfTheProcessors) {
  TempDir d;
  d.file("brokerload",
         "#!/bin/sh\n"
         "[ \"$2\" = 1 ] && [ \"$3\" = 0 ] || echo \"$PLEXUS_THREADS\" >> \"$(dirname \"$0\")/seen\"\n"
         "printf '0\\n0\\n0\\n0\\n'\n");
  ASSERT_EQ(sh("chmod +x '" + d.path() + "/brokerload'").status, 0);
  const std::string g = d.file("g.txt", "0 1\n1 2\n2 3\n");
  const std::string run = "PATH='" + d.path() + "':\"$PATH\" '" + PLEXUS_SOURCE_DIR +
                          "/scripts/brokerload-split' --xargs ";
  const int procs = std::atoi(sh("nproc").out.c_str());
  ASSERT_GT(procs, 0);
  ASSERT_EQ(sh("env -u PLEXUS_THREADS " + run + "-r 2 -j 1 '" + g + "' >/dev/null").status, 0);
  EXPECT_EQ(sh("sort -u '" + d.path() + "/seen'").out, std::to_string(procs) + "\n");
  sh("rm '" + d.path() + "/seen'");
  ASSERT_EQ(sh("PLEXUS_THREADS=3 " + run + "-r 2 -j 2 '" + g + "' >/dev/null").status, 0);
  EXPECT_EQ(sh("sort -u '" + d.path() + "/seen'").out, "3\n");
}

// The Slurm script's two roles, run here without Slurm: the array tasks
// (SLURM_ARRAY_TASK_ID set by hand) and the reduction that sums their parts.
TEST(BrokerloadSlurm, TasksAndReductionGiveTheFullRun) {
  TempDir d;
  const std::string g = d.file("g.txt", test_graph());
  RunResult full = run_prog("brokerload", {g});
  ASSERT_EQ(full.status, 0);
  const std::string script = std::string("PATH='") + PLEXUS_BIN_DIR + "':\"$PATH\" '" + PLEXUS_SOURCE_DIR +
                             "/scripts/brokerload-slurm.sbatch' ";
  const std::string n = std::to_string(values(full.out).size());
  for (int i = 0; i < 7; ++i)
    ASSERT_EQ(sh("SLURM_ARRAY_TASK_ID=" + std::to_string(i) + " " + script + "--task '" + g + "' " + n +
                 " 7 '" + d.path() + "'").status, 0) << "task " << i;
  ASSERT_EQ(sh(script + "--reduce " + n + " 7 '" + d.path() + "' '" + d.path() + "/sum.txt'").status, 0);
  expect_within_rounding(values(read_file(d.path() + "/sum.txt")), values(full.out), "7 array tasks");
  // A missing part is an error, not a partial sum.
  std::remove((d.path() + "/part.3").c_str());
  EXPECT_EQ(sh(script + "--reduce " + n + " 7 '" + d.path() + "' '" + d.path() + "/sum2.txt' 2>/dev/null").status, 1);
}

}  // namespace

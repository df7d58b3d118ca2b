// scripts/brokerload-slurm.sbatch on a real Slurm cluster of one node that
// the test starts on this machine: munged, slurmctld and slurmd, configured
// in a scratch folder, on free ports, and stopped at the end. The array of
// source ranges and the dependent reduction must give one full brokerload
// run node by node, within the rounding.
//
// Where the cluster cannot be started (not root, Slurm or munge not
// installed, a daemon that does not come up) the test is skipped and says
// why. Every wait has a deadline, so a broken cluster cannot hang the suite.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "brokerload_graph.h"
#include "harness.h"
#include "slurm_cluster.h"

namespace {

using namespace slurm_test;

TEST(BrokerloadSlurm, JobArrayAndReductionOnAOneNodeCluster) {
  TempDir d;  // destroyed after the cluster has stopped
  Cluster cluster(d.path() + "/cluster");
  const std::string why = start_test_cluster(d.path(), cluster);
  if (!why.empty()) GTEST_SKIP() << "no Slurm cluster: " << why;

  const std::string g = d.file("g.txt", test_graph());
  RunResult full = run_prog("brokerload", {g});
  ASSERT_EQ(full.status, 0);
  const std::string out = d.path() + "/sum.txt";
  const auto t0 = Clock::now();
  ShellResult sub = sh("PATH=" + quote(PLEXUS_BIN_DIR) + ":\"$PATH\" " +
                 quote(std::string(PLEXUS_SOURCE_DIR) + "/scripts/brokerload-slurm.sbatch") + " -r 5 " + quote(g) +
                 " " + quote(out));
  ASSERT_EQ(sub.status, 0) << sub.out;
  std::cout << "[ submit   ] " << sub.out << std::flush;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sub.out, m, std::regex("array job ([0-9]+) \\(5 ranges\\), reduction job ([0-9]+) writes ")))
      << sub.out;
  const std::string array = m[1], reduce = m[2];

  std::vector<std::string> red;
  const bool done = wait_for(40, [&] {
    red = job_states(reduce);
    return red.size() == 1 && finished(red[0]);
  });
  const std::vector<std::string> tasks = job_states(array);
  std::string task_list;
  for (const std::string& s : tasks) task_list += " " + s;
  std::cout << "[ jobs     ] array " << array << ":" << task_list << "; reduction " << reduce << ": "
            << (red.empty() ? "?" : red[0]) << ", after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() / 1000.0 << " s"
            << std::endl;
  std::string logs;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(out + ".parts", ec))
    if (f.path().filename().string().rfind("slurm-", 0) == 0) logs += f.path().string() + ":\n" + tail(f.path());
  logs += "slurmctld.log:\n" + tail(cluster.dir() + "/log/slurmctld.log");
  ASSERT_TRUE(done) << "the reduction did not finish within 40 s\n" << logs;
  ASSERT_EQ(red[0], "COMPLETED") << logs;
  ASSERT_EQ(tasks, std::vector<std::string>(5, "COMPLETED")) << logs;

  const std::vector<double> got = values(read_file(out)), want = values(full.out);
  ASSERT_EQ(want.size(), 347u);
  expect_within_rounding(got, want, "Slurm, 5 ranges");
  double worst = 0;
  for (size_t i = 0; i < want.size() && i < got.size(); ++i)
    if (want[i] != 0) worst = std::max(worst, std::fabs(got[i] - want[i]) / std::fabs(want[i]));
  std::cout << "[ compare  ] " << got.size() << " nodes against one full run, largest relative difference " << worst
            << std::endl;
}

}  // namespace

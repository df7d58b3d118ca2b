// scripts/nullz --slurm on a real Slurm cluster of one node that the test
// starts on this machine (slurm_cluster.h): the samples as one job array,
// the table as a job that depends on it, and the table the same as a local
// run with the same base seed. Skipped, with the reason, where no cluster
// can be started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <regex>
#include <string>

#include "harness.h"
#include "slurm_cluster.h"

namespace {

using namespace slurm_test;

TEST(NullzSlurm, JobArrayAndReductionGiveTheLocalTable) {
  TempDir d;  // destroyed after the cluster has stopped
  Cluster cluster(d.path() + "/cluster");
  const std::string why = start_test_cluster(d.path(), cluster);
  if (!why.empty()) GTEST_SKIP() << "no Slurm cluster: " << why;

  std::string g;
  for (int v = 1; v < 40; ++v) {
    g += "0 " + std::to_string(v) + "\n";
    if (v > 2) g += std::to_string(v - 2) + " " + std::to_string(v) + "\n";
  }
  const std::string graph = d.file("g.txt", g);
  const std::string nullz = "PATH=" + quote(PLEXUS_BIN_DIR) + ":\"$PATH\" " +
                            quote(std::string(PLEXUS_SOURCE_DIR) + "/scripts/nullz");
  const std::string args = " -S 6 -s 5 -b 1,3,6,50 " + quote(graph) + " 'swapnull {}' " +
                           quote("triad_w {} SHOW 2>&1 >/dev/null | cut -d' ' -f 2,3");
  ShellResult local = sh(nullz + " -j 2" + args, 30);
  ASSERT_EQ(local.status, 0) << local.out;
  ASSERT_EQ(local.out.rfind("# quantity observed mean sd z p samples empty\n", 0), 0u) << local.out;

  // Without --wait: the two job ids, then the table in the work folder.
  const std::string work = d.path() + "/work";
  const auto t0 = Clock::now();
  ShellResult sub = sh(nullz + " --slurm -w " + quote(work) + args, 30);
  ASSERT_EQ(sub.status, 0) << sub.out;
  std::cout << "[ submit   ] " << sub.out << std::flush;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sub.out, m, std::regex("array job ([0-9]+) \\(7 tasks\\), reduction job ([0-9]+) writes ")))
      << sub.out;
  const std::string array = m[1], reduce = m[2];
  std::vector<std::string> red;
  const bool done = wait_for(60, [&] {
    red = job_states(reduce);
    return red.size() == 1 && finished(red[0]);
  });
  std::cout << "[ jobs     ] reduction " << reduce << ": " << (red.empty() ? "?" : red[0]) << ", after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() / 1000.0 << " s"
            << std::endl;
  const std::string logs = tail(work + "/slurm-reduce.out") + tail(cluster.dir() + "/log/slurmctld.log");
  ASSERT_TRUE(done) << "the reduction did not finish within 60 s\n" << logs;
  ASSERT_EQ(red[0], "COMPLETED") << logs;
  EXPECT_EQ(job_states(array), std::vector<std::string>(7, "COMPLETED"));
  EXPECT_EQ(read_file(work + "/result.txt"), local.out);

  // With --wait: the table itself on standard output.
  ShellResult waited = sh(nullz + " --slurm --wait -w " + quote(d.path() + "/work2") + args, 60);
  ASSERT_EQ(waited.status, 0) << waited.out;
  EXPECT_EQ(waited.out, local.out);
}

}  // namespace

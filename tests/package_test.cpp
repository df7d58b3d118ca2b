// `make package`: the Debian package made by CPack from this build, unpacked
// into a scratch root with `dpkg -x`, holds the programs, their manual
// pages and the documents, and its programs run from there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

ShellResult sh(const std::string& cmd) { return run_shell(cmd, true); }

TEST(Package, UnpacksAndRuns) {
  if (sh("command -v dpkg-deb").status != 0) GTEST_SKIP() << "dpkg-deb is not installed: the package cannot be unpacked";
  namespace fs = std::filesystem;
  TempDir d;
  // CPack reads its configuration from the current directory, hence the cd; -B sends the package
  // to the scratch directory instead of the build tree.
  ShellResult made = sh(std::string("cd '") + PLEXUS_BUILD_DIR + "' && '" + PLEXUS_CPACK + "' -G DEB -B '" +
                  d.path() + "/pkg'");
  ASSERT_EQ(made.status, 0) << made.out;
  std::string deb;
  // The package's file name is not fixed here, so it is found by extension. The iterator throws if
  // the directory is missing, so the status check has to come first.
  for (const auto& e : fs::directory_iterator(d.path() + "/pkg"))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << made.out;

  const std::string root = d.path() + "/root";
  // Extraction with -x neither registers the package nor runs its maintainer scripts.
  ShellResult x = sh("dpkg -x '" + deb + "' '" + root + "'");
  ASSERT_EQ(x.status, 0) << x.out;
  // Names are split at whitespace; each needs both a program and a section 1 page.
  std::istringstream built(PLEXUS_BUILT_PROGRAMS);
  for (std::string p; built >> p;) {
    EXPECT_TRUE(fs::exists(root + "/usr/bin/" + p)) << p;
    EXPECT_TRUE(fs::exists(root + "/usr/share/man/man1/" + p + ".1")) << p;
  }
  for (const char* f : {"/usr/bin/brokerload-split", "/usr/share/man/man1/brokerload-split.1",
                        "/usr/bin/nullz", "/usr/share/man/man1/nullz.1",
                        "/usr/bin/netreport", "/usr/share/man/man1/netreport.1",
                        "/usr/share/doc/plexus/README.md", "/usr/share/doc/plexus/LICENSE",
                        "/usr/share/doc/plexus/definitions.md"})
    EXPECT_TRUE(fs::exists(root + f)) << f;

  // On the path 0-1-2 the degrees are 1, 2 and 1.
  ShellResult run = sh("printf '0 1\\n1 2\\n' | '" + root + "/usr/bin/kvec' -");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "1\n2\n1\n");
  // The unpacked directory leads PATH, so programs looked up by name come from the package first.
  // Node 1 lies between 0 and 2 in both directions, hence 2.
  ShellResult split = sh("printf '0 1\\n1 2\\n' | PATH='" + root + "/usr/bin':\"$PATH\" brokerload-split --xargs -r 2 -");
  EXPECT_EQ(split.status, 0);
  EXPECT_EQ(split.out, "0\n2\n0\n");
}

}  // namespace

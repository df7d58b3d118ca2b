// Conventions every program of the suite shares: the usage banner with too
// few arguments, the open-failure message, a full output device, and the
// malformed-line exit. Every program the build makes must stand in one of
// the tables below and in the README's table of programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct Program {
  const char* name;
  std::vector<std::string> before;  // arguments before the graph file
  std::vector<std::string> after;   // arguments after it
  bool banner = true;               // the usage text starts with the banner box
};

const Program kGraphPrograms[] = {
    {"kvec", {}, {}},
    {"kvec_w", {}, {}},
    {"assort_w", {}, {}},
    {"triad_w", {}, {}, false},
    {"hopstats", {}, {"0"}},
    {"brokerload", {}, {}},
    {"mutualreach", {}, {}},
    {"reachsets", {}, {"0"}},
    {"loopenum", {}, {}},
    {"tagspread", {"ASYNC"}, {}},
};

// Programs that read no graph (the generators, the fitting program): the
// loops above over graph files do not apply to them. Each goes here as it
// is built, with the suite-wide tests of its own kind.
const std::vector<Program> kOtherPrograms = {};

std::vector<std::string> args_for(const Program& p, const std::string& file) {
  std::vector<std::string> a = p.before;
  a.push_back(file);
  a.insert(a.end(), p.after.begin(), p.after.end());
  return a;
}

TEST(Suite, TooFewArgumentsPrintUsage) {
  for (const Program& p : kGraphPrograms) {
    RunResult r = run_prog(p.name, {});
    EXPECT_EQ(r.status, 1) << p.name;
    EXPECT_EQ(r.err, "") << p.name;
    std::string usage = "Usage: " + bin(p.name) + " ";
    if (p.banner) {
      EXPECT_EQ(r.out.rfind(std::string(68, '*') + "\n", 0), 0u) << p.name;
      EXPECT_NE(r.out.find(std::string("-*- ") + p.name + " -*-"), std::string::npos) << p.name;
      EXPECT_NE(r.out.find(std::string(68, '*') + "\n" + usage), std::string::npos) << p.name;
    } else {
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << p.name;
    }
  }
}

TEST(Suite, MissingInputFile) {
  TempDir d;
  std::string missing = d.path() + "/no-such-graph";
  for (const Program& p : kGraphPrograms) {
    RunResult r = run_prog(p.name, args_for(p, missing));
    EXPECT_EQ(r.status, 2) << p.name;
    EXPECT_EQ(r.out, "") << p.name;
    EXPECT_EQ(r.err, "Error opening file " + missing + ": No such file or directory\n") << p.name;
  }
}

TEST(Suite, FullOutputDeviceIsAnError) {
  TempDir d;
  std::string g = d.file("triangle.txt", "0 1\n1 2\n2 0\n");
  RunOptions full;
  full.stdout_path = "/dev/full";
  for (const Program& p : kGraphPrograms) {
    RunResult r = run_prog(p.name, args_for(p, g), "", full);
    EXPECT_EQ(r.status, 5) << p.name << ": " << r.err;
    EXPECT_NE(r.err.find("Error writing output"), std::string::npos) << p.name;
  }
}

TEST(Suite, MalformedLineStopsBeforeAnyOutput) {
  TempDir d;
  std::string g = d.file("bad.txt", "0 1\n1\n");
  for (const Program& p : kGraphPrograms) {
    RunResult r = run_prog(p.name, args_for(p, g));
    EXPECT_EQ(r.status, 7) << p.name;
    EXPECT_EQ(r.out, "") << p.name;
    EXPECT_EQ(r.err.rfind("Error in ../utils/", 0), 0u) << p.name << ": " << r.err;
  }
}

// The programs CMake builds (PLEXUS_PROGRAMS), each in one of the tables
// above and in the README's table of programs, and nothing in the tables
// that is not built.
std::vector<std::string> built_programs() {
  std::vector<std::string> out;
  std::stringstream list(PLEXUS_PROGRAM_LIST);
  for (std::string name; std::getline(list, name, ',');)
    if (!name.empty()) out.push_back(name);
  return out;
}

std::string readme() {
  std::ifstream f(std::string(PLEXUS_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << f.rdbuf();
  return text.str();
}

TEST(Suite, EveryBuiltProgramIsTestedAndListed) {
  std::set<std::string> tabled;
  for (const Program& p : kGraphPrograms) tabled.insert(p.name);
  for (const Program& p : kOtherPrograms) tabled.insert(p.name);
  const std::vector<std::string> built = built_programs();
  ASSERT_FALSE(built.empty());
  const std::string text = readme();
  ASSERT_FALSE(text.empty()) << "README.md not found in " << PLEXUS_SOURCE_DIR;
  for (const std::string& name : built) {
    EXPECT_EQ(tabled.count(name), 1u) << name << " is built but in no table of the suite tests";
    EXPECT_NE(text.find("\n| `" + name + "` |"), std::string::npos)
        << name << " is built but not in the README's table of programs";
  }
  for (const std::string& name : tabled)
    EXPECT_NE(std::find(built.begin(), built.end(), name), built.end())
        << name << " is in a table of the suite tests but not built";
}

// The README's example of a malformed line is what a program prints.
TEST(Suite, ReadmeErrorExampleIsWhatKvecPrints) {
  RunResult r = run_prog("kvec", {"-"}, "0 1\n2\n");
  ASSERT_EQ(r.status, 7);
  EXPECT_NE(readme().find("    " + r.err), std::string::npos) << r.err;
}

}  // namespace

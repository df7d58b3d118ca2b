// Conventions every program of the suite shares: the usage banner with too
// few arguments, the open-failure message, a full output device, and the
// malformed-line exit.
#include <gtest/gtest.h>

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

}  // namespace

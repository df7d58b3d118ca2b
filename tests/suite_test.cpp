// Conventions every program of the suite shares: the usage banner with too
// few arguments, the open-failure message, a full output device, and the
// malformed-line exit of the programs that read a graph. Every program the
// build makes must stand in one of the tables below and in the README's
// table of programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    {"swapnull", {}, {}},
    {"kvec_io", {}, {}},
    {"assort_r", {}, {}},
    {"clust_k", {}, {}},
    {"hopall", {}, {}},
    {"coreness", {}, {}},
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

// The programs that read no graph: the generators and the fit. `args` is a
// small run that succeeds; `input`, when not empty, is the file it reads
// (written to a temporary file and named in place of "@").
struct Sampler {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int open_status = 2;  // status when the input file is missing
};

const Sampler kSamplers[] = {
    {"fixnet", {"10", "5"}, ""},
    {"flipnet", {"10", "0.5"}, ""},
    {"stubwire", {"@"}, "1\n2\n1\n"},
    {"stubmulti", {"@"}, "1\n2\n1\n"},
    {"taildraw", {"-2.5", "1", "10", "20"}, ""},
    {"talentgrow", {"20", "2", "3"}, ""},
    {"latentlink", {"@"}, "0 1\n1 2\n2 0\n2 3\n"},
    {"tailgauge", {"@"}, "1\n2\n2\n3\n5\n8\n13\n", 3},
    {"edgeprep", {"@", "/dev/null"}, "a,b\nb,c\n"},
    {"kdist", {"@", "LOG", "2"}, "1\n2\n2\n3\n"},
};

std::vector<std::string> sampler_args(const Sampler& p, const std::string& file) {
  std::vector<std::string> a = p.args;
  for (std::string& x : a)
    if (x == "@") x = file;
  return a;
}

TEST(Suite, SamplersPrintUsageWithTooFewArguments) {
  for (const Sampler& p : kSamplers) {
    RunResult r = run_prog(p.name, {});
    EXPECT_EQ(r.status, 1) << p.name;
    EXPECT_EQ(r.err, "") << p.name;
    EXPECT_EQ(r.out.rfind(std::string(68, '*') + "\n", 0), 0u) << p.name;
    EXPECT_NE(r.out.find(std::string("-*- ") + p.name + " -*-"), std::string::npos) << p.name;
    EXPECT_NE(r.out.find(std::string(68, '*') + "\nUsage: " + bin(p.name) + " "),
              std::string::npos)
        << p.name;
  }
}

// A run that succeeds, a missing input, and a full output device.
TEST(Suite, SamplersRunFailToOpenAndReportAFullDevice) {
  TempDir d;
  RunOptions full;
  full.stdout_path = "/dev/full";
  setenv("PLEXUS_SEED", "7", 1);
  for (const Sampler& p : kSamplers) {
    std::string file = p.input.empty() ? "" : d.file(std::string(p.name) + ".in", p.input);
    RunResult ok = run_prog(p.name, sampler_args(p, file));
    // taildraw's status is the parity of its sum
    if (std::string(p.name) != "taildraw") {
      EXPECT_EQ(ok.status, 0) << p.name << ": " << ok.err;
    }
    EXPECT_NE(ok.out, "") << p.name;
    RunResult r = run_prog(p.name, sampler_args(p, file), "", full);
    EXPECT_EQ(r.status, 5) << p.name << ": " << r.err;
    EXPECT_NE(r.err.find("Error writing output"), std::string::npos) << p.name;
    if (p.input.empty()) continue;
    std::string missing = d.path() + "/no-such-input";
    RunResult m = run_prog(p.name, sampler_args(p, missing));
    EXPECT_EQ(m.status, p.open_status) << p.name;
    EXPECT_EQ(m.out, "") << p.name;
    EXPECT_EQ(m.err, "Error opening file " + missing + ": No such file or directory\n") << p.name;
  }
  unsetenv("PLEXUS_SEED");
}

// Programs that rewrite standard input with the help of a side file named
// by "@" (nodenames and its map).
struct Filter {
  const char* name;
  std::vector<std::string> args;
  std::string side, input;
};

const Filter kFilters[] = {
    {"nodenames", {"@", "1"}, "0 a\n1 b\n", "0 1\n1 0\n"},
};

TEST(Suite, FiltersPrintUsageRunFailToOpenAndReportAFullDevice) {
  TempDir d;
  RunOptions full;
  full.stdout_path = "/dev/full";
  for (const Filter& p : kFilters) {
    RunResult u = run_prog(p.name, {});
    EXPECT_EQ(u.status, 1) << p.name;
    EXPECT_EQ(u.out.rfind(std::string(68, '*') + "\n", 0), 0u) << p.name;
    EXPECT_NE(u.out.find(std::string("-*- ") + p.name + " -*-"), std::string::npos) << p.name;
    EXPECT_NE(u.out.find(std::string(68, '*') + "\nUsage: " + bin(p.name) + " "), std::string::npos) << p.name;
    const std::string side = d.file(std::string(p.name) + ".side", p.side);
    RunResult ok = run_prog(p.name, sampler_args({p.name, p.args, ""}, side), p.input);
    EXPECT_EQ(ok.status, 0) << p.name << ": " << ok.err;
    EXPECT_NE(ok.out, "") << p.name;
    RunResult f = run_prog(p.name, sampler_args({p.name, p.args, ""}, side), p.input, full);
    EXPECT_EQ(f.status, 5) << p.name << ": " << f.err;
    EXPECT_NE(f.err.find("Error writing output"), std::string::npos) << p.name;
    const std::string missing = d.path() + "/no-such-input";
    RunResult m = run_prog(p.name, sampler_args({p.name, p.args, ""}, missing), p.input);
    EXPECT_EQ(m.status, 2) << p.name;
    EXPECT_EQ(m.out, "") << p.name;
    EXPECT_EQ(m.err, "Error opening file " + missing + ": No such file or directory\n") << p.name;
  }
}

// "--help" alone prints what too few arguments print, on standard output,
// with status 0; "--version" alone names the program and the suite.
TEST(Suite, HelpAndVersion) {
  std::vector<std::string> names;
  for (const Program& p : kGraphPrograms) names.push_back(p.name);
  for (const Sampler& p : kSamplers) names.push_back(p.name);
  for (const Filter& p : kFilters) names.push_back(p.name);
  for (const std::string& name : names) {
    RunResult usage = run_prog(name, {});
    RunResult help = run_prog(name, {"--help"});
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(help.out, usage.out) << name;
    EXPECT_EQ(help.err, "") << name;
    RunResult version = run_prog(name, {"--version"});
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + " (Plexus) " + PLEXUS_VERSION + "\n") << name;
    EXPECT_EQ(version.err, "") << name;
    RunOptions full;
    full.stdout_path = "/dev/full";
    EXPECT_EQ(run_prog(name, {"--version"}, "", full).status, 5) << name;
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
  for (const Sampler& p : kSamplers) tabled.insert(p.name);
  for (const Filter& p : kFilters) tabled.insert(p.name);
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

// The README's layout names every folder of the source tree (build
// folders and hidden ones aside), so that a new folder comes with its line.
TEST(Suite, ReadmeLayoutNamesEveryFolder) {
  const std::string text = readme();
  const std::size_t at = text.find("\n## Layout\n");
  ASSERT_NE(at, std::string::npos) << "README.md has no layout section";
  const std::string layout = text.substr(at, text.find("\n## ", at + 1) - at);
  for (const auto& e : std::filesystem::directory_iterator(PLEXUS_SOURCE_DIR)) {
    if (!e.is_directory()) continue;
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
    EXPECT_NE(layout.find("`" + name + "/`"), std::string::npos)
        << name << "/ is a folder of the tree but not in the README's layout";
  }
}

// The README's example of a malformed line is what a program prints.
TEST(Suite, ReadmeErrorExampleIsWhatKvecPrints) {
  RunResult r = run_prog("kvec", {"-"}, "0 1\n2\n");
  ASSERT_EQ(r.status, 7);
  // The example is indented as code: four blanks before every line.
  std::string shown;
  for (std::size_t p = 0; p < r.err.size();) {
    const std::size_t nl = r.err.find('\n', p);
    const std::size_t end = nl == std::string::npos ? r.err.size() : nl + 1;
    shown += "    " + r.err.substr(p, end - p);
    p = end;
  }
  EXPECT_NE(readme().find(shown), std::string::npos) << r.err;
}

}  // namespace

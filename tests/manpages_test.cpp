// The manual pages: one for every program of the suite, its SYNOPSIS the
// program's own usage line (run without arguments), its sections present,
// and every page clean under `groff -ww -z -man`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The pages are checked against the programs in both directions. Each name listed here becomes one
// ManPage test, which reads the page, looks for its fixed parts and compares synopsis() of the
// page with usage_line() of a real run; another test goes from the built programs back to this
// list and to the page files. Pages of scripts are not in the list and have tests of their own,
// and the groff test covers both kinds. A new program therefore needs its name here as well as a
// page.
const std::vector<std::string> kSuite = {
    "kvec",     "kvec_w",   "assort_w",  "triad_w",   "hopstats", "brokerload",
    "mutualreach", "reachsets", "loopenum", "tagspread", "fixnet",  "flipnet",
    "stubwire", "stubmulti", "taildraw", "talentgrow", "latentlink", "tailgauge",
    "swapnull", "edgeprep", "nodenames", "kvec_io", "kdist", "assort_r", "clust_k",
    "hopall", "coreness"};

// Names here must also be in kSuite: the list is only consulted from the tests made from kSuite,
// so a name found here alone would be checked by nothing.
const std::vector<std::string> kGraphReaders = {
    "kvec",      "kvec_w",    "assort_w", "triad_w",   "hopstats",  "brokerload",
    "mutualreach", "reachsets", "loopenum", "tagspread", "latentlink", "swapnull",
    "kvec_io", "assort_r", "clust_k", "hopall", "coreness"};

std::string page_path(const std::string& name) {
  return std::string(PLEXUS_SOURCE_DIR) + "/docs/man/" + name + ".1";
}

// The macro holds names separated by white space. If it is empty the set is empty, and every
// ManPage test then skips its usage comparison.
std::set<std::string> built_programs() {
  std::istringstream in(PLEXUS_BUILT_PROGRAMS);
  std::set<std::string> s;
  for (std::string w; in >> w;) s.insert(w);
  return s;
}

ShellResult sh(const std::string& cmd) { return run_shell(cmd, true); }

// The text of a page's SYNOPSIS: its `.B` and text lines joined by blanks,
// font changes dropped and roff's \- read as a hyphen.
std::string synopsis(const std::string& page) {
  std::istringstream in(page);
  std::string line, text;
  bool inside = false;
  while (std::getline(in, line)) {
    // The heading after SYNOPSIS ends the scan; headings before it leave inside false.
    if (line.rfind(".SH", 0) == 0) {
      if (inside) break;
      inside = line == ".SH SYNOPSIS";
      continue;
    }
    if (!inside) continue;
    if (line.rfind(".B ", 0) == 0) {
      line = line.substr(3);
    } else if (!line.empty() && line[0] == '.') {
      // The complaint is returned as if it were the synopsis, so the caller's comparison fails and
      // shows it.
      return "unexpected request in SYNOPSIS: " + line;
    }
    if (!text.empty()) text += ' ';
    text += line;
  }
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters are skipped here and the third by the loop, so a font change must have a
    // one-letter name: "\fIgraph\fR" becomes "graph".
    if (text.compare(i, 2, "\\f") == 0 && i + 2 < text.size()) {
      i += 2;
    } else if (text.compare(i, 2, "\\-") == 0) {
      plain += '-';
      ++i;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// The usage line a program prints without arguments, with its path replaced
// by its name.
std::string usage_line(const std::string& out, const std::string& path, const std::string& name) {
  std::istringstream in(out);
  std::string line, last;
  // The last matching line wins, so banner text printed before it does no harm.
  while (std::getline(in, line))
    if (line.rfind("Usage: ", 0) == 0) last = line;
  std::string head = "Usage: " + path;
  // The returned text cannot equal a synopsis, so the failure shows what the program really
  // printed.
  if (last.rfind(head, 0) != 0) return "no usage line in: " + out;
  // For mutualreach, "Usage: PATH <graph_in> [SHOW]" becomes "mutualreach <graph_in> [SHOW]".
  return name + last.substr(head.size());
}

class ManPage : public testing::TestWithParam<std::string> {};

TEST_P(ManPage, HasItsSectionsAndTheUsageLineAsSynopsis) {
  const std::string name = GetParam();
  ASSERT_TRUE(std::filesystem::exists(page_path(name))) << page_path(name);
  const std::string page = read_file(page_path(name));
  // The newlines on both sides demand a heading alone on its line, and so something before the
  // first one.
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH ARGUMENTS",
                              ".SH OUTPUT FORMAT", ".SH EXIT STATUS", ".SH EXAMPLES", ".SH SEE ALSO"})
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << name << ": " << section;
  EXPECT_NE(page.find(".SH NAME\n" + name + " \\- "), std::string::npos) << name;
  EXPECT_NE(page.find("docs/definitions.md"), std::string::npos) << name;
  for (const std::string& g : kGraphReaders)
    if (g == name) {
      // In roff "\(rs" prints a backslash, so the reader of the page sees tr '\t' ' '. Tabs and
      // '%' lines are both refused as graph input, hence the two recipes.
      EXPECT_NE(page.find("tr '\\(rst' ' '"), std::string::npos) << name << ": SNAP conversion";
      EXPECT_NE(page.find("grep \\-v '^%'"), std::string::npos) << name << ": KONECT conversion";
    }
  // Placed after the page checks, so these still count for a program that is not built.
  if (!built_programs().count(name)) GTEST_SKIP() << name << " is not built: its usage line cannot be compared";
  RunResult r = run_prog(name, {});
  EXPECT_EQ(r.status, 1) << name;
  EXPECT_EQ(synopsis(page), usage_line(r.out, bin(name), name)) << name;
}

// The program name becomes the test name, where gtest accepts only letters, digits and
// underscores; "brokerload-split" could not be listed this way.
INSTANTIATE_TEST_SUITE_P(Suite, ManPage, testing::ValuesIn(kSuite),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(ManPages, EveryBuiltProgramIsOfTheSuiteAndHasAPage) {
  for (const std::string& name : built_programs()) {
    bool known = false;
    for (const std::string& s : kSuite) known |= s == name;
    EXPECT_TRUE(known) << name << " is built but not in this test's list of pages";
    EXPECT_TRUE(std::filesystem::exists(page_path(name))) << name << " has no manual page";
  }
}

TEST(ManPages, BrokerloadSplitSynopsisIsItsUsageLine) {
  const std::string script = std::string(PLEXUS_SOURCE_DIR) + "/scripts/brokerload-split";
  // Empty standard input keeps the script from waiting on a terminal should it try to read.
  ShellResult r = sh("'" + script + "' </dev/null");
  EXPECT_EQ(r.status, 1);
  std::string line = r.out.substr(0, r.out.find('\n'));
  // ASSERT guards the substr(7) below, which drops the 7 characters of "Usage: " and would throw
  // on a shorter line. No path is replaced here, so the script has to print its bare name.
  ASSERT_EQ(line.rfind("Usage: ", 0), 0u) << r.out;
  EXPECT_EQ(synopsis(read_file(page_path("brokerload-split"))), line.substr(7));
}

TEST(ManPages, NullzSynopsisIsItsUsageLine) {
  const std::string script = std::string(PLEXUS_SOURCE_DIR) + "/scripts/nullz";
  ShellResult r = sh("'" + script + "' </dev/null");
  EXPECT_EQ(r.status, 1);
  std::string line = r.out.substr(0, r.out.find('\n'));
  ASSERT_EQ(line.rfind("Usage: ", 0), 0u) << r.out;
  EXPECT_EQ(synopsis(read_file(page_path("nullz"))), line.substr(7));
}

TEST(ManPages, NetreportSynopsisIsItsUsageLine) {
  const std::string script = std::string(PLEXUS_SOURCE_DIR) + "/scripts/netreport";
  ShellResult r = sh("'" + script + "' </dev/null");
  EXPECT_EQ(r.status, 1);
  std::string line = r.out.substr(0, r.out.find('\n'));
  ASSERT_EQ(line.rfind("Usage: ", 0), 0u) << r.out;
  EXPECT_EQ(synopsis(read_file(page_path("netreport"))), line.substr(7));
}

// groff: installed from Debian's groff-base when missing and running as
// root (as CI does), else the test is skipped with the reason.
bool have_groff() { return sh("command -v groff").status == 0; }

TEST(ManPages, CleanUnderGroff) {
  if (!have_groff()) {
    if (geteuid() != 0) GTEST_SKIP() << "groff is not installed and this is not root: cannot install groff-base";
    std::printf("groff is missing: installing Debian's groff-base\n");
    const std::string apt = "DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends groff-base";
    // The first attempt uses the package lists already present; only if it fails are they
    // refreshed. The second result is ignored because have_groff() decides next.
    if (sh(apt).status != 0) sh("apt-get update && " + apt);
    if (!have_groff()) GTEST_SKIP() << "groff-base could not be installed with apt-get";
  }
  // Script pages are added by hand, so a page for another script needs a line here.
  std::vector<std::string> pages = kSuite;
  pages.push_back("brokerload-split");
  pages.push_back("nullz");
  pages.push_back("netreport");
  for (const std::string& name : pages) {
    ShellResult r = sh("groff -ww -z -man '" + page_path(name) + "'");
    EXPECT_EQ(r.status, 0) << name;
    // With -z groff typesets nothing, so any text is a diagnostic; the status alone would not do,
    // as warnings leave it 0.
    EXPECT_EQ(r.out, "") << name;
  }
}

}  // namespace

// scripts/netreport through the real script: its numbers against the
// programs' own outputs, the counts of what edgeprep removed, the sampled
// path, the command lines that remake the numbers, the same files byte for
// byte from the same seed, the errors, and the page as a browser shows it.
//
// Fixtures (tests/netreport/): karate.csv, Zachary's karate club (34
// members, 78 ties) as a CSV file with a header and names; grid.txt, a
// sparse graph of power-grid mean degree (PLEXUS_SEED=5 fixnet 400 520),
// in many components; asmap.txt, a heavy-tailed Internet-map-like graph
// (PLEXUS_SEED=2 taildraw -2.2 1 60 600 | stubwire, degrees up to 45).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(PLEXUS_SOURCE_DIR) + "/tests/netreport/";

std::string q(const std::string& s) { return "'" + s + "'"; }

struct Result {
  int status;
  std::string out, err;
};

// netreport draws with gnuplot (Debian's gnuplot-nox, installed by .ci/run).
bool have_gnuplot() { return run_shell("command -v gnuplot").status == 0; }

class Netreport : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian's gnuplot-nox)";
  }
};

// netreport run by the shell with the built programs first on PATH.
Result netreport(const TempDir& dir, const std::string& args) {
  const std::string err = dir.path() + "/netreport.err";
  ShellResult r = run_shell("cd " + q(dir.path()) + " && PATH=" + q(PLEXUS_BIN_DIR) + ":\"$PATH\" " +
                            q(std::string(PLEXUS_SOURCE_DIR) + "/scripts/netreport") + " " + args +
                            " 2>" + q(err) + " </dev/null");
  return {r.status, r.out, read_file(err)};
}

// A built program run by the shell in `dir`, standard output only.
std::string prog(const std::string& dir, const std::string& cmd) {
  ShellResult r = run_shell("cd " + q(dir) + " && PATH=" + q(PLEXUS_BIN_DIR) + ":'" +
                            PLEXUS_SOURCE_DIR + "/scripts':\"$PATH\" " + cmd + " 2>/dev/null");
  EXPECT_EQ(r.status, 0) << cmd;
  return r.out;
}

std::map<std::string, std::string> keyed(const std::string& text) {
  std::map<std::string, std::string> d;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string k, v;
    if (l >> k >> v && k[0] != '#') d.emplace(k, v);
  }
  return d;
}

double num(const std::string& s) { return std::stod(s); }

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// Every file of a folder, name to content.
std::map<std::string, std::string> files(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = read_file(e.path().string());
  return m;
}

// The karate club: the summary against the programs run on the cleaned
// graph, and against the club's well-known figures.
TEST_F(Netreport, KarateNumbersAreThePrograms) {
  TempDir d;
  const std::string out = d.path() + "/rep";
  Result r = netreport(d, "-S 10 -s 7 " + q(kFixtures + "karate.csv") + " " + q(out));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("34 nodes, 78 edges, seed 7"), std::string::npos) << r.out;
  auto s = keyed(read_file(out + "/summary.txt"));
  const std::map<std::string, std::string> exact = {
      {"nodes", "34"}, {"edges", "78"}, {"self_loops_removed", "0"}, {"repeats_merged", "0"},
      {"components", "1"}, {"largest_component_share", "1"}, {"max_degree", "17"},
      {"distances", "exact"}, {"betweenness", "exact"}, {"seed", "7"}, {"null_samples", "10"},
      {"largest_core", "4"}, {"largest_core_size", "10"}, {"diameter", "5"}};
  for (const auto& [k, v] : exact) EXPECT_EQ(s[k], v) << k;
  EXPECT_NEAR(num(s["mean_degree"]), 156.0 / 34, 1e-9);
  EXPECT_NEAR(num(s["density"]), 78.0 / 561, 1e-9);
  // networkx: transitivity 0.2556818182, average_clustering 0.5706384782.
  EXPECT_NEAR(num(s["transitivity"]), 0.2556818182, 1e-9);
  EXPECT_NEAR(num(s["mean_clustering"]), 0.5706384782, 1e-8);

  // The same figures from the programs themselves, on the report's graph.
  EXPECT_EQ(s["assortativity_r"] + "\n", prog(out, "assort_r graph.txt"));
  EXPECT_NEAR(num(s["mean_clustering"]), num(prog(out, "triad_w graph.txt")), 1e-8);
  auto hop = keyed(prog(out, "hopall graph.txt"));
  EXPECT_EQ(s["average_distance"], hop["average"]);
  EXPECT_EQ(s["efficiency"], hop["efficiency"]);
  std::istringstream fit(prog(out, "PLEXUS_SEED=7 tailgauge degrees.txt 0.1 TEST 100"));
  std::string gamma, xmin, ks, p;
  fit >> gamma >> xmin >> ks >> p;
  EXPECT_EQ(s["powerlaw_gamma"], gamma);
  EXPECT_EQ(s["powerlaw_xmin"], xmin);
  EXPECT_EQ(s["powerlaw_p"], p);
  EXPECT_EQ(read_file(out + "/zscores.txt"),
            prog(out, "nullz -S 10 -j 1 -s 7 graph.txt 'swapnull {}' 'sh scalars.sh {}'"));
  EXPECT_EQ(read_file(out + "/ck.txt"),
            prog(out, "nullz -S 10 -j 1 -s 7 -b 2,4,8,16,17 graph.txt 'swapnull {}' 'clust_k {}'"));

  // Every scalar has its row against the null, the observed value first.
  auto z = keyed(read_file(out + "/zscores.txt"));
  for (const char* k : {"assortativity_r", "mean_clustering", "transitivity", "average_distance",
                        "diameter", "largest_core"})
    EXPECT_EQ(z.count(k), 1u) << k;
  EXPECT_EQ(z["largest_core"], "4");

  // Members 1 and 34, the instructor and the president, carry the most
  // shortest paths: 2 x 231.07 and 2 x 160.55 over ordered pairs.
  std::istringstream top(read_file(out + "/top_betweenness.txt"));
  std::string header, line1, line2;
  std::getline(top, header);
  std::getline(top, line1);
  std::getline(top, line2);
  EXPECT_EQ(line1, "0 member1 16 462.143");
  EXPECT_EQ(line2, "23 member34 17 321.103");

  for (const char* f : {"pk", "ccdf", "ck", "knn", "hops", "components", "betweenness"}) {
    EXPECT_EQ(read_file(out + "/" + f + ".png").substr(1, 3), "PNG") << f;
    EXPECT_NE(read_file(out + "/" + f + ".svg").find("<svg"), std::string::npos) << f;
    EXPECT_NE(read_file(out + "/index.html").find(std::string("src=\"") + f + ".png\""), std::string::npos) << f;
  }
}

// A raw file with names, a loop, repeats in both orientations and two
// components: what edgeprep removed, the components, and the names.
TEST_F(Netreport, RemovedEdgesAndComponents) {
  TempDir d;
  d.file("raw.txt",
         "ana ben\nben ana\nben cleo\ncleo ana\ncleo cleo\nana ben\ncleo dev\ndev eli\neli fay\n"
         "fay dev\ngus hal\n");
  Result r = netreport(d, "-S 4 -s 3 raw.txt rep");
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = keyed(read_file(d.path() + "/rep/summary.txt"));
  EXPECT_EQ(s["nodes"], "8");
  EXPECT_EQ(s["edges"], "8");
  EXPECT_EQ(s["self_loops_removed"], "1");
  EXPECT_EQ(s["repeats_merged"], "2");
  EXPECT_EQ(s["components"], "2");
  EXPECT_EQ(s["largest_component"], "6");
  EXPECT_EQ(s["largest_component_share"], "0.75");
  EXPECT_EQ(read_file(d.path() + "/rep/components.txt"), "6\n2\n");
  // 2 x 2 ordered pairs of the small component are unreachable from the
  // 6 x 5 of the large one and back: 2 x 6 x 2 = 24 ordered pairs.
  EXPECT_EQ(s["unreachable_pairs"], "24");
  EXPECT_EQ(first_line(read_file(d.path() + "/rep/top_betweenness.txt").substr(
                read_file(d.path() + "/rep/top_betweenness.txt").find('\n') + 1)),
            "2 cleo 3 12");
}

// A triangle, a loop and a declared node without edges after it: no
// power law can be fitted to a single degree and nobody lies between two
// others, yet the report is made, and the lone node counts in the pairs.
TEST_F(Netreport, TriangleAndALoneNode) {
  TempDir d;
  d.file("t.gml",
         "graph [\n directed 0\n node [ id 1 label \"Ana Lee\" ]\n node [ id 2 label \"Ben\" ]\n"
         " node [ id 3 label \"Cleo\" ]\n node [ id 4 label \"Lone One\" ]\n"
         " edge [ source 1 target 2 ]\n edge [ source 2 target 3 ]\n edge [ source 3 target 1 ]\n"
         " edge [ source 1 target 1 ]\n]\n");
  Result r = netreport(d, "-S 3 -s 2 t.gml rep");
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = keyed(read_file(d.path() + "/rep/summary.txt"));
  const std::map<std::string, std::string> want = {
      {"nodes", "4"}, {"edges", "3"}, {"self_loops_removed", "1"}, {"nodes_without_edges", "1"},
      {"components", "2"}, {"unreachable_pairs", "6"}, {"efficiency", "0.5"},
      {"powerlaw_gamma", "nan"}, {"powerlaw_p", "nan"}, {"mean_clustering", "0.75"}};
  for (const auto& [k, v] : want) EXPECT_EQ(s[k], v) << k;
  EXPECT_NE(read_file(d.path() + "/rep/top_betweenness.txt").find("3 Lone One 0 0\n"), std::string::npos);
  EXPECT_NE(read_file(d.path() + "/rep/commands.txt").find("# no fit: "), std::string::npos);
  for (const char* f : {"pk", "ccdf", "ck", "knn", "hops", "components", "betweenness"})
    EXPECT_TRUE(fs::exists(d.path() + "/rep/" + f + ".png")) << f;
}

// Above -n nodes, distances and betweenness come from -k sampled sources:
// the summary says so and holds hopall's own estimate; the runs of the
// same seed give the same files byte for byte, whatever -j.
TEST_F(Netreport, SampledAndReproducible) {
  TempDir d;
  const std::string g = q(kFixtures + "asmap.txt");
  Result a = netreport(d, "-S 6 -s 11 -n 100 -k 40 " + g + " a");
  ASSERT_EQ(a.status, 0) << a.err;
  Result b = netreport(d, "-S 6 -s 11 -n 100 -k 40 " + g + " b");
  ASSERT_EQ(b.status, 0) << b.err;
  Result c = netreport(d, "-S 6 -s 11 -n 100 -k 40 -j 3 " + g + " c");
  ASSERT_EQ(c.status, 0) << c.err;
  auto fa = files(d.path() + "/a"), fb = files(d.path() + "/b"), fc = files(d.path() + "/c");
  EXPECT_EQ(fa.size(), fb.size());
  for (const auto& [name, text] : fa) {
    EXPECT_TRUE(text == fb[name]) << name << " differs between two runs of the same seed";
    // Only the command lines (and the page that shows them) name -j.
    if (name != "commands.txt" && name != "index.html") {
      EXPECT_TRUE(text == fc[name]) << name << " differs with -j 3";
    }
  }
  auto s = keyed(fa["summary.txt"]);
  EXPECT_EQ(s["distances"], "sampled");
  EXPECT_EQ(s["distance_sources"], "40");
  EXPECT_EQ(s["betweenness"], "sampled");
  auto hop = keyed(prog(d.path() + "/a", "PLEXUS_SEED=11 hopall graph.txt SAMPLE 40"));
  EXPECT_EQ(s["average_distance"], hop["average"]);
  EXPECT_EQ(s["diameter"], hop["diameter"]);
  EXPECT_NE(fa["index.html"].find("estimated from 40 sampled sources"), std::string::npos);

  // A different seed draws other null graphs.
  Result e = netreport(d, "-S 6 -s 12 -n 100 -k 40 " + g + " e");
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_NE(read_file(d.path() + "/e/zscores.txt"), fa["zscores.txt"]);
}

// commands.txt, run in a copy of the report without its numbers, remakes
// them: the text files and the figures are the same.
TEST_F(Netreport, CommandLinesRemakeTheNumbers) {
  TempDir d;
  Result r = netreport(d, "-S 5 -s 4 " + q(kFixtures + "grid.txt") + " rep");
  ASSERT_EQ(r.status, 0) << r.err;
  auto before = files(d.path() + "/rep");
  auto s = keyed(before["summary.txt"]);
  EXPECT_GT(num(s["components"]), 1);
  EXPECT_LT(num(s["largest_component_share"]), 1);
  const std::string copy = d.path() + "/again";
  fs::create_directory(copy);
  for (const auto& [name, text] : before)
    if (name.ends_with(".gp") || name.ends_with(".sh") || name == "commands.txt") d.file("again/" + name, text);
  // The plot data and the few files the script itself writes come from
  // the numbers, not from a program: copied as they were.
  for (const char* f : {"pk_plot.txt", "ck_plot.txt", "knn_plot.txt", "hops_plot.txt",
                        "components_plot.txt", "bet_plot.txt", "bet_top.txt"})
    d.file(std::string("again/") + f, before[f]);
  prog(copy, "sh -e commands.txt");
  for (const char* f : {"graph.txt", "map.txt", "degrees.txt", "pk_log.txt", "tailgauge.txt",
                        "hopall.txt", "shells.txt", "betweenness.txt", "zscores.txt", "ck.txt",
                        "knn.txt", "pk.png", "pk.svg", "betweenness.png"})
    EXPECT_TRUE(read_file(copy + "/" + f) == before[f]) << f << " is not remade by commands.txt";
}

TEST_F(Netreport, Errors) {
  struct Case {
    std::string args;
    int status;
    std::string err;  // a part of the message
  };
  const Case cases[] = {
      {"", 1, ""},
      {"only_one", 1, ""},
      {"-S 1 g.txt out", 1, "-S takes a whole number from 2"},
      {"-S x g.txt out", 1, "-S takes a whole number"},
      {"-j 0 g.txt out", 1, "-j takes a whole number from 1"},
      {"-s -3 g.txt out", 1, "-s takes an unsigned 32-bit integer"},
      {"-q g.txt out", 1, "unknown option '-q'"},
      {"-S", 1, "-S needs a value"},
      {"missing.txt out", 2, "cannot read"},
      {"g.txt file.txt", 2, "cannot make 'file.txt'"},
      {"loops.txt out", 2, "has no edge between two distinct nodes"},
      {"bad.gml out", 3, "edgeprep"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.file("g.txt", "0 1\n1 2\n");
    d.file("file.txt", "x\n");
    d.file("loops.txt", "0 0\n1 1\n");
    d.file("bad.gml", "graph [ node [ id 1 ] edge [ source 1 target 9 ] \n");
    Result r = netreport(d, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    if (c.status == 1 && c.err.empty()) {
      EXPECT_EQ(r.out.rfind("Usage: netreport ", 0), 0u) << c.args;
    }
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    if (c.status != 1) {
      EXPECT_FALSE(fs::exists(d.path() + "/out/index.html")) << c.args;
    }
  }
  TempDir d;
  Result help = netreport(d, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: netreport ", 0), 0u);
  EXPECT_EQ(netreport(d, "--version").status, 0);
}

// The page as a person opens it: headless Chromium loads it, its script
// reports the images that failed and the table cells whose text overflows,
// and a screenshot is taken. Chromium is Debian's package; without it the
// test is skipped.
std::string chromium() {
  for (const char* c : {"chromium", "chromium-browser"}) {
    ShellResult r = run_shell(std::string("command -v ") + c);
    if (r.status == 0) return first_line(r.out);
  }
  return "";
}

std::string browser(const std::string& exe, const std::string& profile, const std::string& what) {
  std::string cmd = "timeout 60 " + q(exe) + " --headless --disable-gpu --no-first-run "
                    "--disable-background-networking --disable-component-update --disable-sync "
                    "--user-data-dir=" + q(profile) + " ";
  if (geteuid() == 0) cmd += "--no-sandbox ";  // Chromium will not start as root otherwise
  return run_shell(cmd + what + " 2>/dev/null").out;
}

std::string title(const std::string& dom) {
  const std::size_t a = dom.find("<title>"), b = dom.find("</title>");
  return a == std::string::npos || b == std::string::npos ? "" : dom.substr(a + 7, b - a - 7);
}

TEST_F(Netreport, PageLoadsInABrowser) {
  const std::string exe = chromium();
  if (exe.empty()) GTEST_SKIP() << "chromium is not installed (Debian's package chromium)";
  TempDir d;
  Result r = netreport(d, "-S 4 -s 1 " + q(kFixtures + "karate.csv") + " rep");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string url = "file://" + d.path() + "/rep/index.html";
  EXPECT_EQ(title(browser(exe, d.path() + "/p1", "--dump-dom " + q(url))),
            "images 7 broken 0 overflow 0");
  browser(exe, d.path() + "/p2", "--window-size=1000,3000 --screenshot=" + q(d.path() + "/shot.png") +
                                     " " + q(url));
  const std::string shot = read_file(d.path() + "/shot.png");
  EXPECT_GT(shot.size(), 20000u) << "the screenshot is missing or blank";
  EXPECT_EQ(shot.substr(1, 3), "PNG");

  // The check itself sees a missing figure and a cell too narrow for its text.
  fs::remove(d.path() + "/rep/knn.png");
  std::string page = read_file(d.path() + "/rep/index.html");
  page.replace(page.find("<table>"), 7, "<table style=\"table-layout: fixed; width: 4em\">");
  d.file("rep/index.html", page);
  const std::string t = title(browser(exe, d.path() + "/p3", "--dump-dom " + q(url)));
  EXPECT_EQ(t.rfind("images 7 broken 1 overflow ", 0), 0u) << t;
  EXPECT_NE(t, "images 7 broken 1 overflow 0");
}

}  // namespace

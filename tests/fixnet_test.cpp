#include "fixnet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "banner.h"
#include "harness.h"
#include "iltree_double.h"
#include "rng.h"

namespace {

const char* kEmptyTree = "----- Empty tree!!!! -----\n";

// ---- the algorithm as written: codes in an ordered set --------------------

// Draws K edges as the sampler is meant to (two draws per attempt, self-pairs
// and repeats drawn again, 1-based codes (i-2)(i-1)/2 + j), on a generator of
// its own, and prints the edges in ascending code, larger label first, with
// the labels kept beside each code rather than decoded.
// A label draw below N: the remainder of one draw up to 2^20 nodes; above,
// draws at or beyond the last whole multiple of N below 2^31 are redrawn.
std::uint32_t literal_label(PlatformRand& g, std::uint32_t N) {
  if (N <= (1u << 20)) return (std::uint32_t)g.next() % N;
  const std::uint64_t top = (1ull << 31) - (1ull << 31) % N;
  for (;;) {
    const std::uint64_t r = (std::uint64_t)g.next();
    if (r < top) return (std::uint32_t)(r % N);
  }
}

std::string literal_fixnet(std::uint32_t seed, int N, double K) {
  PlatformRand g(seed);
  std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> codes;
  for (double edges = 0; edges < K; edges += 1) {
    for (;;) {
      std::uint32_t i = literal_label(g, (std::uint32_t)N) + 1;
      std::uint32_t j = literal_label(g, (std::uint32_t)N) + 1;
      if (i == j) continue;
      if (i < j) std::swap(i, j);
      std::uint64_t code = (std::uint64_t)(i - 2) * (i - 1) / 2 + j;
      if (codes.count(code)) continue;
      codes[code] = {i - 1, j - 1};
      break;
    }
  }
  if (codes.empty()) return "";
  std::string out;
  for (const auto& [code, uv] : codes)
    out += std::to_string(uv.first) + " " + std::to_string(uv.second) + "\n";
  return out;
}

RunResult run_seeded(std::uint32_t seed, const std::vector<std::string>& args,
                     const RunOptions& opt = {}) {
  setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
  RunResult r = run_prog("fixnet", args, "", opt);
  unsetenv("PLEXUS_SEED");
  return r;
}

std::vector<std::pair<long long, long long>> parse_edges(const std::string& text) {
  std::vector<std::pair<long long, long long>> e;
  std::istringstream in(text);
  long long a, b;
  while (in >> a >> b) e.push_back({a, b});
  return e;
}

// The program prints, seed for seed, what the algorithm as written prints:
// small graphs near completeness (many repeats), graphs past the labels
// where 32-bit products of codes wrap (65,537) and where codes leave the
// 53 bits of a double (N near 2^31), and fractional K.
TEST(Fixnet, MatchesTheAlgorithmOnManySeeds) {
  struct Case {
    int N;
    double K;
    int seeds;
  };
  const Case cases[] = {{2, 1, 5},        {3, 3, 5},         {5, 10, 10},       {10, 2.5, 20},
                        {10, 44, 10},     {50, 600, 20},     {1000, 5000, 20},  {70000, 3000, 10},
                        {100000, 20000, 5}, {1048576, 3000, 3}, {1048577, 3000, 3},
                        {1500000000, 3000, 5}, {2147483647, 2000, 10}};
  for (const Case& c : cases) {
    for (int s = 0; s < c.seeds; ++s) {
      const std::uint32_t seed = 1000003u * (std::uint32_t)s + 17u;
      std::ostringstream K;
      K << c.K;
      RunResult r = run_seeded(seed, {std::to_string(c.N), K.str()});
      ASSERT_EQ(r.status, 0) << c.N << " " << c.K << " " << r.err;
      ASSERT_EQ(r.out, literal_fixnet(seed, c.N, c.K)) << "N " << c.N << " K " << c.K
                                                       << " seed " << seed;
      EXPECT_EQ(r.err, "");
    }
  }
}

// The same in process: sample_edges on the process-wide generator fills the
// pair tree with the codes the algorithm draws.
TEST(Fixnet, SampleEdgesFillsThePairTree) {
  for (std::uint32_t seed : {1u, 99u, 4000000000u}) {
    plexus_srand(seed);
    FILE* f = std::tmpfile();
    iltree t = iltree_double_init(nullptr, f);
    sample_edges(300, 2000.5, t);
    iltree_double_dump_edges(t);
    iltree_destroy(t);
    EXPECT_EQ(stream_text(f), literal_fixnet(seed, 300, 2000.5)) << seed;
    std::fclose(f);
  }
}

// Simple, labels in range, ceil(K) edges, sorted by the larger then the
// smaller label.
TEST(Fixnet, PropertiesOverSeeds) {
  for (auto [N, K] : std::vector<std::pair<int, double>>{{30, 200}, {30, 435}, {7, 2.5}, {400, 1}}) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      std::ostringstream k;
      k << K;
      RunResult r = run_seeded(seed, {std::to_string(N), k.str()});
      ASSERT_EQ(r.status, 0);
      auto e = parse_edges(r.out);
      ASSERT_EQ(e.size(), (std::size_t)std::ceil(K)) << N << " " << K;
      std::set<std::pair<long long, long long>> seen;
      for (std::size_t x = 0; x < e.size(); ++x) {
        auto [u, v] = e[x];
        EXPECT_GT(u, v);
        EXPECT_GE(v, 0);
        EXPECT_LT(u, N);
        EXPECT_TRUE(seen.insert(e[x]).second) << "repeated " << u << " " << v;
        if (x) {
          EXPECT_LT(e[x - 1], e[x]);
        }
      }
    }
  }
}

// Worked examples and the command-line contract.
TEST(Fixnet, CommandLineContract) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int status;
    bool err;  // a message on standard error
  };
  const std::vector<Row> rows = {
      {{"3", "3"}, "1 0\n2 0\n2 1\n", 0, false},          // complete graph, ascending codes
      {{"2", "1"}, "1 0\n", 0, false},
      {{"3", "2.5xyz"}, "1 0\n2 0\n2 1\n", 0, false},     // 2.5 asks for three edges
      {{"5", "0"}, kEmptyTree, 0, false},
      {{"5", "-3"}, kEmptyTree, 0, false},
      {{"5", "nan"}, kEmptyTree, 0, false},
      {{"5", "abc"}, kEmptyTree, 0, false},
      {{"5", "-inf"}, kEmptyTree, 0, false},
      {{"0", "0"}, kEmptyTree, 0, false},                 // no edge asked, no node needed
      {{"1", "1"}, "", 1, true},                          // no pair to draw
      {{"0", "0.5"}, "", 1, true},
      {{"-4", "1"}, "", 1, true},
      {{"x", "1"}, "", 1, true},
      {{"3", "4"}, "", 1, true},                          // more edges than pairs
      {{"3", "3.01"}, "", 1, true},                       // ceil(K) = 4
      {{"2", "inf"}, "", 1, true},
      {{"1000", "inf"}, "", 1, true},
  };
  for (const Row& row : rows) {
    RunResult r = run_seeded(5, row.args);
    EXPECT_EQ(r.status, row.status) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(r.out, row.out) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(!without_warnings(r.err).empty(), row.err) << row.args[0] << " " << row.args[1] << ": " << r.err;
  }
  // Arguments after the output file are ignored.
  TempDir d;
  std::string f = d.path() + "/g.txt";
  RunResult r = run_seeded(5, {"3", "3", f, "extra"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(f), "1 0\n2 0\n2 1\n");
}

TEST(Fixnet, UsageText) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"10"}}) {
    RunResult r = run_prog("fixnet", args);
    EXPECT_EQ(r.status, 1);
    const std::string usage = "Usage: " + bin("fixnet") + " <N> <K> [<filout>]\n\n";
    ASSERT_GE(r.out.size(), usage.size());
    EXPECT_EQ(r.out.substr(r.out.size() - usage.size()), usage);
    const std::string banner = r.out.substr(0, r.out.size() - usage.size());
    EXPECT_EQ(banner.substr(0, 69), std::string(68, '*') + "\n");
    for (const char* s : {"-*- fixnet -*-", "I_1 J_1", "I_K J_K", "... ...",
                          "(output is to stdout or to a file)", "Erdos-Renyi"})
      EXPECT_NE(banner.find(s), std::string::npos) << s;
    EXPECT_EQ(r.err, "");
  }
}

// The output file: created or truncated, the edges only; the empty-tree line
// still on standard output; failures to open or to write.
TEST(Fixnet, OutputFile) {
  TempDir d;
  const std::string f = d.file("g.txt", std::string(100000, 'x') + "\n");
  RunResult r = run_seeded(42, {"40", "30", f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(f), literal_fixnet(42, 40, 30));

  d.file("e.txt", "old content\n");
  r = run_seeded(42, {"40", "0", d.path() + "/e.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kEmptyTree);
  EXPECT_EQ(read_file(d.path() + "/e.txt"), "");

  r = run_seeded(42, {"40", "30", d.path() + "/no/such/dir/g.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error opening file " + d.path() + "/no/such/dir/g.txt: ", 0), 0u) << r.err;
  r = run_seeded(42, {"40", "30", d.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Error opening file " + d.path()), std::string::npos);

  // The output is opened before the generator is seeded and before the
  // request is checked: a bad seed is not reported when the file cannot be
  // opened, and a refused request leaves a new file empty and an existing
  // one as it was.
  setenv("PLEXUS_SEED", "bad", 1);
  r = run_prog("fixnet", {"40", "30", d.path() + "/no/such/dir/g.txt"});
  EXPECT_EQ(r.status, 2);
  r = run_prog("fixnet", {"40", "30", d.path() + "/s.txt"});
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("PLEXUS_SEED"), std::string::npos);
  EXPECT_EQ(read_file(d.path() + "/s.txt"), "");
  d.file("big.txt", "keep?\n");
  r = run_seeded(1, {"3", "4", d.path() + "/big.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(d.path() + "/big.txt"), "keep?\n");

  // A full disk is a write error, on standard output and on the named file.
  RunOptions full;
  full.stdout_path = "/dev/full";
  r = run_seeded(3, {"1000", "5000"}, full);
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("Error writing output"), std::string::npos);
  r = run_seeded(3, {"1000", "5000", "/dev/full"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("Error writing output"), std::string::npos);
  // The empty-tree line is written to standard output, which is full.
  r = run_seeded(3, {"1000", "0", d.path() + "/x.txt"}, full);
  EXPECT_EQ(r.status, 5);
}

// More edges than memory can hold: the allocation failure's message and
// status, not a crash.
TEST(Fixnet, OutOfMemory) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply";
  RunOptions o;
  o.mem_limit = 300ull << 20;
  TempDir d;
  RunResult r = run_seeded(1, {"1000000", "100000000", d.path() + "/g.txt"}, o);
  EXPECT_EQ(r.status, 6);
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}

// The check of a request, in process: the reachable pairs and the limits.
TEST(Fixnet, CheckRequest) {
  EXPECT_EQ(reachable_pairs(-1), 0u);
  EXPECT_EQ(reachable_pairs(1), 0u);
  EXPECT_EQ(reachable_pairs(2), 1u);
  EXPECT_EQ(reachable_pairs(2147483647), 2147483647ull * 2147483646ull / 2);
  EXPECT_EQ(check_request(3, 3), 0);
  const std::uint64_t most = reachable_pairs(2147483647);
  double below = (double)most;  // the largest double not above the pair count
  if ((long double)below > (long double)most) below = std::nextafter(below, 0.0);
  EXPECT_EQ(check_request(2147483647, below), 0);
  EXPECT_EQ(check_request(1, 0), 0);
  EXPECT_EQ(check_request(1, NAN), 0);
  EXPECT_EQ(check_request(1, -INFINITY), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_request(3, 3.0000001), 1);
  EXPECT_EQ(check_request(2147483647, 2305843009213693952.0), 1);  // 2^61 > pairs
  EXPECT_EQ(check_request(1, 1e-300), 1);
  EXPECT_EQ(check_request(10, INFINITY), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("N = 3 nodes have only 3 distinct pairs"), std::string::npos) << err;
}

// Labels are uniform at every N: the plain remainder rand() mod N would put
// 60.3% of the labels of N = 1.5e9 below 2^31 mod N = 647,483,648, where
// 43.2% is uniform. 200,000 labels: five standard errors are 0.55%.
TEST(Fixnet, LabelsAreUniformAtLargeN) {
  const struct {
    const char* N;
    double cut;
  } cases[] = {{"1500000000", 647483648.0}, {"2147483647", 1073741824.0},
               {"1100000000", 1047483648.0}};
  for (auto c : cases) {
    const RunResult r = run_seeded(5, {c.N, "100000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto edges = parse_edges(r.out);
    ASSERT_EQ(edges.size(), 100000u);
    long long below = 0;
    for (const auto& [u, v] : edges) below += (u < c.cut) + (v < c.cut);
    const double n = 2.0 * edges.size(), p = c.cut / std::atof(c.N);
    EXPECT_NEAR(below / n, p, 5 * std::sqrt(p * (1 - p) / n)) << "N " << c.N;
  }
}

// A refused run, whatever refuses it, leaves an existing output file byte
// for byte as it was; a run that is accepted empties it first.
TEST(Fixnet, RefusedRunsKeepTheOutputFile) {
  TempDir d;
  const char raw[] = "precious\n1 0\n\0binary\n";
  const std::string keep(raw, sizeof raw - 1);
  struct Case {
    const char* prog;
    std::vector<std::string> args;
    const char* seed;  // PLEXUS_SEED for the run
    int status;
  };
  const Case cases[] = {
      {"fixnet", {"5", "100"}, "1", 1},            // more edges than pairs
      {"fixnet", {"5", "3"}, "seven", 1},          // a bad seed
      {"fixnet", {"1", "1"}, "1", 1},              // no pair of distinct nodes
      {"fixnet", {"5", "inf"}, "1", 1},            // K not finite
      {"fixnet", {"2147483647", "1e12"}, "1", 6},  // can never fit
      {"flipnet", {"-5", "0.5"}, "1", 1},          // negative N
      {"flipnet", {"5", "0.5"}, "99999999999", 1},
  };
  for (const Case& c : cases) {
    const std::string f = d.file("keep.txt", keep);
    std::vector<std::string> args = c.args;
    args.push_back(f);
    setenv("PLEXUS_SEED", c.seed, 1);
    const RunResult r = run_prog(c.prog, args);
    unsetenv("PLEXUS_SEED");
    const std::string what = std::string(c.prog) + " " + c.args[0] + " " + c.args[1];
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_NE(r.err, "") << what;
    EXPECT_EQ(read_file(f), keep) << what;
  }
  // Accepted runs: the file holds exactly the graph, with nothing of the
  // longer file that was there.
  std::string f = d.file("keep.txt", keep + std::string(5000, 'x'));
  RunResult r = run_seeded(4, {"30", "20", f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(f), literal_fixnet(4, 30, 20));
  f = d.file("keep.txt", keep);
  r = run_seeded(4, {"30", "0", f});  // no edge: emptied, the notice on stdout
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(f), "");
  EXPECT_EQ(r.out, "----- Empty tree!!!! -----\n");
  f = d.file("keep.txt", keep);
  setenv("PLEXUS_SEED", "4", 1);
  r = run_prog("flipnet", {"3", "2", f});
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(f), "0 1\n0 2\n1 2\n");
}

// An output file named "-" is standard output, for both generators of
// Erdos-Renyi graphs; no file of that name is made.
TEST(Fixnet, DashIsStandardOutput) {
  TempDir d;
  const std::string cmd = "cd " + d.path() + " && PLEXUS_SEED=3 ";
  ShellResult s = run_shell(cmd + bin("fixnet") + " 30 20 -");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, literal_fixnet(3, 30, 20));
  s = run_shell(cmd + bin("flipnet") + " 3 2 - && test ! -e -");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, "0 1\n0 2\n1 2\n");
  s = run_shell(cmd + bin("fixnet") + " 5 100 - ; test ! -e - && echo none");
  EXPECT_EQ(s.out, "none\n");
  // A full standard output is a write error there too.
  s = run_shell(cmd + bin("fixnet") + " 1000 5000 - >/dev/full 2>/dev/null; echo $?");
  EXPECT_EQ(s.out, "5\n");
}

// A request refused for its size names the number of edges in a form that
// can be read, not 309 digits.
TEST(Fixnet, HugeKIsNamedShortly) {
  const RunResult r = run_seeded(1, {"5", "1e308"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("asks for 1.000000e+308 edges"), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 200u) << r.err;
  const RunResult s = run_seeded(1, {"5", "11"});
  EXPECT_NE(s.err.find("asks for 11 edges"), std::string::npos) << s.err;
}

}  // namespace

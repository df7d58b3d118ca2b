/*
 * Checks the assort_w program and the routines behind it against a plain recomputation on a
 * std::map. The reference walks the nodes in label order, gathers a node count and a sum per
 * degree, and turns these into the expected text, either per degree or through a list of upper bin
 * edges. Random graphs pass through both paths and must agree in output bytes or in the bits of
 * the sums, so the reference has to add and round in the same order as the routine. Fixed small
 * graphs cover arguments, exit statuses, error texts and number formatting.
 */
#include "assort_w.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "harness.h"
#include "threads.h"
#include "wgraph_fixture.h"
#include "slap.h"

namespace {

// The width of 2 in "%2.8g" pads one-character values, so degree 1 with value 3 prints as "1  3"
// with two spaces, while 0.33333333 gets one.
std::string fmt_line(long long label, double v) {
  char b[128];
  std::snprintf(b, sizeof b, "%lld %2.8g\n", label, v);
  return b;
}

// ---- the algorithm as written, on a plain map ---------------------------

struct Knn {
  // The ordered map yields degrees in ascending order, which is the order of the printed lines,
  // and its two ends are the smallest and largest degree the binning needs.
  std::map<int, std::pair<int, double>> cls;  // degree -> (num_nodes, knn_sum)
};

// Averages the neighbours' degrees with the edge weights as weights, then adds the result to the
// class of the node's own degree. With edges 0-1 of weight 1 and 2-0 of weight 3, where nodes 1
// and 2 have degrees 2 and 3, node 0 gets (2*1 + 3*3) / 4 = 11/4. The offsets r need N + 1
// entries.
Knn literal_knn(const node_t* J, const offset_t* r, const double* W, node_t N) {
  Knn t;
  for (node_t i = 0; i < N; ++i) {
    double nd = 0.0;
    for (offset_t p = r[i]; p < r[i + 1]; ++p) nd += degree(r, J[p]) * W[p];
    // A node without edges divides 0 by 0; the NaN then stays in the sum of its class.
    double v = nd / strength(r, W, (int)i);
    int k = degree(r, i);
    auto it = t.cls.find(k);
    if (it != t.cls.end()) {
      // Floating-point sums depend on the order of addition, so the bit comparisons below rely on
      // values arriving here in node order.
      it->second.second += v;
      it->second.first += 1;
    } else {
      t.cls[k] = {1, v};
    }
  }
  return t;
}

std::string literal_nobin(const Knn& t) {
  if (t.cls.empty()) return "----- Empty tree!!!! -----\n";
  std::string s;
  // The class mean is divided by the degree once more. In the star of three leaves, degree 1 holds
  // the sum 9 over 3 nodes and prints 3; degree 3 holds 1 over one node and prints 1/3.
  for (auto& [k, e] : t.cls) s += fmt_line(k, e.second / (double)(e.first * k));
  return s;
}

// A degree goes to the first bin whose upper edge is not below it, so edges are inclusive and must
// ascend; upper must not be empty. Unlike the unbinned output, the mean is not divided by the
// degree, and bins without nodes print nothing.
std::string literal_bins(const Knn& t, const std::vector<unsigned>& upper) {
  std::vector<double> cnt(upper.size(), 0.0), sum(upper.size(), 0.0);
  for (auto& [k, e] : t.cls) {
    std::size_t b = 0;
    while (b < upper.size() && upper[b] < (unsigned)k) ++b;
    if (b == upper.size()) b = upper.size() - 1;
    cnt[b] += e.first;
    sum[b] += e.second;
  }
  std::string s;
  for (std::size_t b = 0; b < upper.size(); ++b)
    if (cnt[b] != 0) s += fmt_line((int)upper[b], sum[b] / cnt[b]);
  return s;
}

std::string literal_lin(const Knn& t, int B) {
  if (t.cls.empty()) return "";
  unsigned kmin = t.cls.begin()->first, kmax = t.cls.rbegin()->first;
  // The added 1 makes B steps longer than kmax - kmin, so the last edge lies past the largest
  // degree. For the star with B = 2 the step is 2/2 + 1 = 2 and the edges are 3 and 5; degrees 1
  // and 3 share the first bin, giving (9 + 1) / 4 = 2.5.
  unsigned step = (kmax - kmin) / (unsigned)B + 1;
  std::vector<unsigned> upper(B);
  for (int b = 0; b < B; ++b) upper[b] = kmin + (b + 1) * step;
  return literal_bins(t, upper);
}

std::string literal_exp(const Knn& t, double x) {
  if (t.cls.empty()) return "";
  unsigned kmin = t.cls.begin()->first, kmax = t.cls.rbegin()->first;
  // Needs x above 1, since the logarithm of x is the divisor. For the star and x = 2 this is
  // ceil(1.58) + 1 = 3 bins, with edges 3, 7 and 15.
  int B = (int)(std::ceil(std::log((double)kmax) / std::log(x)) + 1);
  std::vector<unsigned> upper(B);
  upper[0] = kmin + 2;
  double w = 2;
  for (int b = 1; b < B; ++b) {
    w = w * x;
    // The edge is rounded up at each step but the width w is not. From a first edge of 3 with x =
    // 1.5 the widths 3, 4.5 and 6.75 give 6, 11 and 18; rounding only at the end would give other
    // edges.
    upper[b] = (unsigned)std::ceil(upper[b - 1] + w);
  }
  return literal_bins(t, upper);
}

// ---- fixtures ------------------------------------------------------------


// Random weighted multigraph text: hubs (so that degrees spread), repeated
// pairs, self-loops, zero and negative weights, missing weights, label gaps.
std::string random_multigraph(std::mt19937_64& rng, node_t n, std::size_t m) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string s;
  char b[96];
  for (std::size_t e = 0; e < m; ++e) {
    node_t a = (node_t)(n * std::pow(u(rng), 3.0));  // low labels are hubs
    node_t c = (node_t)(n * u(rng));
    if (u(rng) < 0.05) c = a;
    if (a % 17 == 5) a += 1;  // some labels stay isolated
    // One draw picks the kind of line: 5% zero weight, 5% negative, 5% without a weight, and the
    // rest positive between e^-5 and e^5.
    double x = u(rng);
    if (x < 0.05)
      std::snprintf(b, sizeof b, "%u %u 0\n", a, c);
    else if (x < 0.1)
      std::snprintf(b, sizeof b, "%u %u %.17g\n", a, c, -std::exp(4 * u(rng) - 2));
    else if (x < 0.15)
      std::snprintf(b, sizeof b, "%u %u\n", a, c);
    else
      std::snprintf(b, sizeof b, "%u %u %.17g\n", a, c, std::exp(10 * u(rng) - 5));
    s += b;
    if (u(rng) < 0.05) s += b;  // a parallel edge
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int status;
};

// The hub has degree 3 and sees neighbours of degree 1; the three leaves have degree 1 and see
// degree 3.
const char* kStar = "0 1\n0 2\n0 3\n";

// The mode word is matched in any case, an unknown word means no binning, and surplus arguments
// are ignored. In the huge factor case the first edge is 1 + 2 = 3 and the next is 3 + 2e10 =
// 20000000003, which holds the hub of degree 5.
TEST(AssortW, CommandLineContract) {
  // volatile forces the division to happen at run time: the sign of a NaN, and with it the printed
  // text, can differ when the compiler folds the expression.
  volatile double zero = 0.0;
  const std::string nan_text = fmt_line(0, zero / zero).substr(2);  // "%2.8g" of 0/0
  const Case cases[] = {
      {"star", {"-"}, kStar, "1  3\n3 0.33333333\n", 0},
      {"NO", {"-", "NO"}, kStar, "1  3\n3 0.33333333\n", 0},
      {"no", {"-", "no", "7"}, kStar, "1  3\n3 0.33333333\n", 0},
      {"other word", {"-", "log"}, kStar, "1  3\n3 0.33333333\n", 0},
      {"lin 2", {"-", "lin", "2"}, kStar, "3 2.5\n", 0},
      {"LIN 2", {"-", "LIN", "2"}, kStar, "3 2.5\n", 0},
      {"exp 2", {"-", "exp", "2"}, kStar, "3 2.5\n", 0},
      {"Exp 2", {"-", "Exp", "2.0", "extra"}, kStar, "3 2.5\n", 0},
      {"lin 3", {"-", "Lin", "3"}, kStar, "2  3\n3  1\n", 0},
      // Degrees 2, 2, 3, 1: knn of 0, 1, 2, 3 are 11/4, 8/3, 14/9, 3.
      {"weights", {"-"}, "0 1 1\n1 2 2\n2 0 3\n2 3 4\n",
       "1  3\n" + fmt_line(2, (11.0 / 4 + 8.0 / 3) / 4) + fmt_line(3, 14.0 / 9 / 3), 0},
      // Node 0 alone has degree 3 and k_nn^w = +0 / -1 = -0, which stays -0.
      {"negative zero", {"-"}, "0 1 1\n0 2 -1\n0 4 -1\n1 3 1\n",
       "1 2.6666667\n2  1\n3 -0\n", 0},
      {"isolated node is not a number", {"-"}, "1 2\n", "0 " + nan_text + "1  1\n", 0},
      {"isolated node in a bin", {"-", "lin", "1"}, "1 2\n", "2 " + nan_text, 0},
      {"no edges", {"-"}, "", "----- Empty tree!!!! -----\n", 0},
      {"no edges, lin", {"-", "lin", "3"}, "# nothing\n", "", 0},
      {"no edges, exp", {"-", "exp", "2"}, "", "", 0},
      // Bins far past the largest degree cost nothing.
      {"many bins", {"-", "lin", "2000000000"}, "0 1\n0 2\n0 3\n0 4\n0 5\n", "2  5\n5  1\n", 0},
      // An upper edge beyond the int range is printed as the number it is.
      {"huge factor", {"-", "exp", "1e10"}, "0 1\n0 2\n0 3\n0 4\n0 5\n",
       "3  5\n20000000003  1\n", 0},
      {"malformed line", {"-"}, "0 1\n\n", "", 7},
      {"malformed line, lin", {"-", "lin", "2"}, "0 1\n\n", "", 7},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("assort_w", c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.err, "") << c.name;
    }
  }
}

// A malformed line alone would end with status 7, so statuses 3 (linear) and 4 (exponential) show
// that the arguments were judged first.
TEST(AssortW, BinningArgumentsAreCheckedBeforeReading) {
  const std::string no_bins = "you must provide a number of bins for linear binning\n";
  const std::string bad_bins = "the number of bins for linear binning must be a positive integer\n";
  const std::string no_exp = "you must provide an exponent for exponential binning\n";
  const std::string bad_exp = "the exponent for exponential binning must be a number larger than 1\n";
  struct Arg {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  // The "nan" row matters because comparisons with NaN are false: a test for x <= 1 alone would
  // let it through.
  const Arg rows[] = {
      {{"-", "lin"}, no_bins, 3},       {{"-", "LIN"}, no_bins, 3},
      {{"-", "lin", "0"}, bad_bins, 3}, {{"-", "lin", "-4"}, bad_bins, 3},
      {{"-", "lin", "abc"}, bad_bins, 3}, {{"-", "exp"}, no_exp, 4},
      {{"-", "EXP"}, no_exp, 4},        {{"-", "exp", "1"}, bad_exp, 4},
      {{"-", "exp", "0.5"}, bad_exp, 4}, {{"-", "exp", "x"}, bad_exp, 4},
      {{"-", "exp", "nan"}, bad_exp, 4}, {{"-", "exp", "-3"}, bad_exp, 4},
  };
  // The input is malformed: the argument checks come first.
  for (const Arg& a : rows) {
    RunResult r = run_prog("assort_w", a.args, "0 1\n\n");
    EXPECT_EQ(r.status, a.status) << a.args[1];
    EXPECT_EQ(r.out, "") << a.args[1];
    EXPECT_EQ(without_warnings(r.err), a.err) << a.args[1];
  }
  // ... but after the file is opened.
  TempDir d;
  // Two errors are present, the missing file and the missing bin count; status 2 instead of 3
  // shows which one is met first.
  RunResult m = run_prog("assort_w", {d.path() + "/missing", "lin"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");
}

TEST(AssortW, UsageFilesAndOutputErrors) {
  RunResult u = run_prog("assort_w", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_EQ(u.err, "");
  EXPECT_NE(u.out.find("-*- assort_w -*-"), std::string::npos);
  EXPECT_NE(u.out.find("Barrat"), std::string::npos);
  const std::string tail = "****\nUsage: " + bin("assort_w") + " <graph_in> [<NO|LIN|EXP> <bin_param>]\n";
  // The size is tested first because the subtraction would wrap for a shorter output and compare
  // would throw on that position.
  EXPECT_TRUE(u.out.size() > tail.size() &&
              u.out.compare(u.out.size() - tail.size(), tail.size(), tail) == 0)
      << u.out;

  TempDir d;
  std::string f = d.file("g.txt", kStar);
  EXPECT_EQ(run_prog("assort_w", {f, "exp", "2"}).out, "3 2.5\n");
  RunOptions full;
  // Writes to /dev/full fail with "no space left", so the program has to notice a failed write to
  // report status 5.
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("assort_w", {f}, "", full).status, 5);
}

TEST(AssortW, LargeBinCountNeedsNoLargeTable) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  // A table of 2147483647 four-byte edges would take about 8 GB, far above this limit. The step is
  // 2/2147483647 + 1 = 1, so degrees 1 and 3 fall to edges 2 and 3.
  lim.mem_limit = 256ull << 20;
  RunResult r = run_prog("assort_w", {"-", "lin", "2147483647"}, kStar, lim);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2  3\n3  1\n");
  // This factor asks for about 1.1e10 bins, yet the first edge, 1 + 2 = 3, already covers both
  // degrees.
  r = run_prog("assort_w", {"-", "exp", "1.0000000001"}, kStar, lim);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3 2.5\n");
}

// Per degree and binned, the program against the algorithm as written, on
// random multigraphs.
TEST(AssortW, ProgramPrintsTheLiteralBytes) {
  std::mt19937_64 rng(4242);
  TempDir d;
  const int bins[] = {1, 2, 3, 7, 40, 1000};
  const double factors[] = {1.05, 1.5, 2, 3.7, 10};
  for (int rep = 0; rep < 4; ++rep) {
    std::string text = random_multigraph(rng, 50 + 300 * rep, 200 + 1500 * rep);
    WGraph g = read_text(text);
    Knn lit = literal_knn(g.J.data(), g.r.data(), g.W.data(), g.N);
    std::string f = d.file("g" + std::to_string(rep) + ".txt", text);
    EXPECT_EQ(run_prog("assort_w", {f}).out, literal_nobin(lit)) << rep;
    for (int B : bins)
      EXPECT_EQ(run_prog("assort_w", {f, "lin", std::to_string(B)}).out, literal_lin(lit, B))
          << rep << " lin " << B;
    for (double x : factors) {
      char xs[32];
      // "%g" keeps these short factors exact as text, so the program parses the same double that
      // literal_exp receives.
      std::snprintf(xs, sizeof xs, "%g", x);
      EXPECT_EQ(run_prog("assort_w", {f, "exp", xs}).out, literal_exp(lit, x))
          << rep << " exp " << x;
    }
  }
}

// The tree the routine fills holds the literal elements, also when it
// already held some (a second graph added to the same tree).
TEST(AssortW, TreeElementsMatchTheLiteralAccumulation) {
  std::mt19937_64 rng(99);
  WGraph a = read_text(random_multigraph(rng, 200, 900));
  WGraph b = read_text(random_multigraph(rng, 120, 700));
  Knn lit = literal_knn(a.J.data(), a.r.data(), a.W.data(), a.N);
  iltree t = knntree_init(nullptr, stdout);
  compute_assort_w(a.J.data(), a.r.data(), a.W.data(), a.N, t);
  auto collect = [](iltree tree) {
    std::vector<knnsum> v;
    // The visit must run in ascending degree, since same() pairs the elements by position with the
    // ordered map.
    iltree_map_args(
        tree, [](void* e, void* out) { static_cast<std::vector<knnsum>*>(out)->push_back(*static_cast<knnsum*>(e)); },
        &v);
    return v;
  };
  // Returns void because ASSERT_EQ leaves the enclosing function: a size mismatch ends this lambda
  // before got is indexed, but not the test.
  auto same = [](const std::vector<knnsum>& got, const Knn& want) {
    ASSERT_EQ(got.size(), want.cls.size());
    std::size_t n = 0;
    for (auto& [k, e] : want.cls) {
      EXPECT_EQ(got[n].deg, k);
      EXPECT_EQ(got[n].num_nodes, e.first);
      // Comparing bytes lets equal NaNs match, which == would refuse, and tells 0 from -0.
      EXPECT_EQ(0, std::memcmp(&got[n].knn_sum, &e.second, sizeof(double))) << "degree " << k;
      ++n;
    }
  };
  same(collect(t), lit);

  // Second graph on the same tree: the sums continue element by element.
  compute_assort_w(b.J.data(), b.r.data(), b.W.data(), b.N, t);
  // The reference is continued node by node too. Adding the finished sums of a separate
  // literal_knn for b would round differently, as (s + v1) + v2 need not equal s + (v1 + v2).
  for (node_t i = 0; i < b.N; ++i) {
    double v = neigh_degs_wsum(b.J.data(), b.r.data(), b.W.data(), i) /
               strength(b.r.data(), b.W.data(), (int)i);
    int k = degree(b.r.data(), i);
    auto it = lit.cls.find(k);
    if (it != lit.cls.end()) {
      it->second.second += v;
      it->second.first += 1;
    } else {
      lit.cls[k] = {1, v};
    }
  }
  same(collect(t), lit);
  iltree_destroy(t);
}

// The values computed on the threads and added into their classes in node
// order give the literal elements on every thread count, bit for bit, on
// graphs large enough to be split.
TEST(AssortW, SameElementsOnEveryThreadCount) {
  std::mt19937_64 rng(4711);
  for (node_t n : {20000u, 70000u}) {
    WGraph g = read_text(random_multigraph(rng, n, 2 * n));
    // Computed once per graph without the routine under test, so the runs with different thread
    // counts share one reference.
    const Knn lit = literal_knn(g.J.data(), g.r.data(), g.W.data(), g.N);
    for (unsigned T : {1u, 2u, 3u, 7u}) {
      set_thread_count(T);
      iltree t = knntree_init(nullptr, stdout);
      compute_assort_w(g.J.data(), g.r.data(), g.W.data(), g.N, t);
      std::vector<knnsum> got;
      iltree_map_args(
          t, [](void* e, void* out) { static_cast<std::vector<knnsum>*>(out)->push_back(*static_cast<knnsum*>(e)); },
          &got);
      // The tree can go before the comparison because got holds copies of its elements.
      iltree_destroy(t);
      ASSERT_EQ(got.size(), lit.cls.size()) << n << ", " << T << " threads";
      std::size_t x = 0;
      for (auto& [k, e] : lit.cls) {
        EXPECT_EQ(got[x].deg, k);
        EXPECT_EQ(got[x].num_nodes, e.first);
        // NaN classes (the isolated labels) compare by their bits too.
        EXPECT_EQ(0, std::memcmp(&got[x].knn_sum, &e.second, sizeof(double)))
            << n << ", " << T << " threads, degree " << k;
        ++x;
      }
    }
  }
  // Replaces the count of 7 left by the last round, which tests run later in this process would
  // otherwise inherit.
  set_thread_count(0);
}

TEST(AssortW, KnntreeOperations) {
  // A degree is a count: one beyond 2^31 - 1 sorts after the small ones.
  knnsum a{3, 2, 1.0}, b{2147483649u, 0, 0.0}, c{};
  // Read as a signed 32-bit number, 2147483649 would be negative and sort before 3.
  EXPECT_EQ(__compare_knnsum(&a, &b), -1);
  EXPECT_EQ(__compare_knnsum(&b, &a), 1);
  EXPECT_EQ(__compare_knnsum(&a, &a), 0);
  __copy_knnsum(&a, &c);
  EXPECT_EQ(c.deg, 3);
  EXPECT_EQ(c.num_nodes, 2);
  EXPECT_EQ(c.knn_sum, 1.0);

  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  knnsum one{1, 1, 3.0}, three{3, 1, 1.0};
  __print_knnsum(&one, mem);
  __print_knnsum(&three, mem);
  // 60000 nodes of degree 40000: the product passes the int range.
  knnsum big{40000, 60000, 2.4e9};
  // The expected value is 2.4e9 / (40000 * 60000) = 1.
  __print_knnsum(&big, mem);
  // A node with more than 2^31 - 1 entries: its true degree.
  knnsum hub{2147483649u, 1, 2.0 * 2147483649.0};
  __print_knnsum(&hub, mem);
  // buf and len are valid only after a flush or close, so the stream is closed before they are
  // read; the buffer then belongs to the caller and is freed below.
  std::fclose(mem);
  EXPECT_EQ(std::string(buf, len), "1  3\n3 0.33333333\n40000  1\n2147483649  2\n");
  std::free(buf);

  // print_knn_lin and print_knn_exp without a tree, and with bad parameters.
  print_knn_lin(nullptr, 3);
  print_knn_exp(nullptr, 2.0);
}

}  // namespace

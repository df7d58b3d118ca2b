#include "mutualreach.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "packed_labels.h"
#include "scc_search.h"
#include "scc_literal.h"

namespace {

// One successful run: status 0 and an empty standard error are required of all cases, and failures
// are tested separately.
struct Case {
  const char* name;
  std::vector<std::string> extra;  // arguments after "-"
  std::string input;
  std::string out;
};

TEST(Mutualreach, CommandLineContract) {
  // Components come out from the last finished tree back to the first. In "3 3\n0 1\n" the nodes
  // finish in the order 1 0 2 3, so 3 is listed first, then 2, 0 and 1. Node 2 has no arc but
  // exists because a larger label does.
  const Case cases[] = {
      {"empty", {}, "", ""},
      {"empty with listing", {"SHOW"}, "", ""},
      {"two-cycle", {}, "0 1\n1 0\n", "2\n"},
      {"two-cycle listed", {"SHOW"}, "0 1\n1 0\n", "2: 0 1\n"},
      {"chain", {}, "0 1\n1 2\n", "1\n1\n1\n"},
      {"chain listed in discovery order", {"SHOW"}, "0 1\n1 2\n", "1: 0\n1: 1\n1: 2\n"},
      {"keyword in lower case", {"show"}, "0 1\n1 0\n", "2: 0 1\n"},
      {"keyword in mixed case", {"Show"}, "0 1\n1 0\n", "2: 0 1\n"},
      {"listing needs exactly two arguments", {"SHOW", "x"}, "0 1\n1 0\n", "2\n"},
      {"other word", {"SHOWS"}, "0 1\n1 0\n", "2\n"},
      {"isolated label", {"SHOW"}, "0 2\n2 0\n", "1: 1\n2: 0 2\n"},
      {"self-loop joins nothing", {"SHOW"}, "3 3\n0 1\n", "1: 3\n1: 2\n1: 0\n1: 1\n"},
      // Forward finishing order 2 1 0 | 4 3: {3,4} finishes last, comes first.
      {"two components", {"SHOW"}, "0 1\n1 0\n1 2\n3 4\n4 3\n4 0\n", "2: 3 4\n2: 0 1\n1: 2\n"},
      {"parallel arcs and comments", {"SHOW"}, "# c\n0 1\n0 1\n1 0\n", "2: 0 1\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = run_prog("mutualreach", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

TEST(Mutualreach, UsageFilesAndErrors) {
  RunResult u = run_prog("mutualreach", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- mutualreach -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("mutualreach") + " <graph_in> [SHOW]\n\n"),
            std::string::npos);

  TempDir d;
  std::string f = d.file("g.txt", "0 1\n1 0\n");
  EXPECT_EQ(run_prog("mutualreach", {f, "SHOW"}).out, "2: 0 1\n");
  RunResult m = run_prog("mutualreach", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");

  RunResult bad = run_prog("mutualreach", {"-"}, "0 1\n2\n");
  EXPECT_EQ(bad.status, 7);
  EXPECT_EQ(bad.out, "");

  // Each write to /dev/full fails, so the result cannot be delivered and the status has to be 5.
  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("mutualreach", {f}, "", full).status, 5);
}

TEST(Mutualreach, OutOfMemoryIsReported) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  lim.mem_limit = 256ull << 20;
  // A single arc is enough: the label 2000000000 implies 2000000001 nodes, more than the 268435456
  // bytes allowed even at one byte each.
  RunResult r = run_prog("mutualreach", {"-"}, "0 2000000000\n", lim);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}

// The iterative searches against the recursive definitions, on random
// multigraphs: marks, finishing orders, sizes and counts all equal.
TEST(Mutualreach, SearchesMatchTheRecursiveDefinitions) {
  std::mt19937 rng(51);
  for (int round = 0; round < 3000; ++round) {
    literal::RandomGraph rg = literal::random_graph(rng, 14, 30);
    literal::Lists fwd = literal::lists(rg.I, rg.J, rg.N);
    literal::Lists rev = literal::lists(rg.J, rg.I, rg.N);
    literal::Search ref;
    std::vector<node_t> lm, lo, rm;
    std::vector<std::int32_t> ls, rs;
    node_t ltrees = ref.components(fwd, lm, lo, ls);
    node_t lcomps = ref.components_rev(rev, lo, rm, rs);

    std::vector<node_t> marks, order, cmarks, comp;
    std::vector<std::int32_t> sizes, csizes, psizes;
    node_t trees = components(fwd.J.data(), fwd.r.data(), rg.N, marks, order, sizes);
    ASSERT_EQ(trees, ltrees) << rg.text;
    ASSERT_EQ(marks, lm) << rg.text;
    ASSERT_EQ(order, lo) << rg.text;
    ASSERT_EQ(sizes, ls) << rg.text;
    node_t comps = components_rev(rev.J.data(), rev.r.data(), rg.N, order.data(), cmarks, csizes);
    ASSERT_EQ(comps, lcomps) << rg.text;
    ASSERT_EQ(cmarks, rm) << rg.text;
    ASSERT_EQ(csizes, rs) << rg.text;
    // The one-pass search numbers the components the same way.
    node_t pcomps = strong_components(fwd.J.data(), fwd.r.data(), rg.N, comp, psizes);
    ASSERT_EQ(pcomps, lcomps) << rg.text;
    ASSERT_EQ(comp, rm) << rg.text;
    ASSERT_EQ(psizes, rs) << rg.text;
    // The same search over the lists packed in place, at the labels' own
    // width and wider, and over the lists as they are (25 bits do not
    // pack; neither do lists of one entry).
    for (unsigned bits : {label_bits(rg.N), label_bits(rg.N) + 3, 24u, 25u}) {
      std::vector<node_t> lists(fwd.J.begin(), fwd.J.end()), icomp;
      std::vector<std::int32_t> isizes;
      node_t icomps = strong_components(std::move(lists), fwd.r.data(), rg.N, bits, icomp, isizes);
      ASSERT_EQ(icomps, lcomps) << rg.text << bits << " bits";
      ASSERT_EQ(icomp, rm) << rg.text << bits << " bits";
      ASSERT_EQ(isizes, rs) << rg.text << bits << " bits";
      EXPECT_TRUE(lists.empty());
    }

    // One dfs from a node with the reset flag, and the breadth-first
    // marking of the same nodes, over a partly marked array.
    if (rg.N == 0) continue;
    node_t start = rng() % rg.N;
    std::vector<node_t> m1(rg.N, 0), m2(rg.N, 0), m3(rg.N, 0), o1(rg.N, 0), o2(rg.N, 0);
    for (node_t v = 0; v < rg.N; ++v)
      if (v != start && rng() % 4 == 0) m1[v] = m2[v] = m3[v] = 9;
    unsigned n1 = ref.dfs(start, fwd, 2, m1, o1, 1);
    node_t n2 = dfs(start, fwd.J.data(), fwd.r.data(), 2, m2.data(), o2.data(), 1);
    node_t n3 = mark_reachable(start, fwd.J.data(), fwd.r.data(), 2, m3.data());
    ASSERT_EQ(n2, n1);
    ASSERT_EQ(m2, m1);
    ASSERT_EQ(o2, o1);
    ASSERT_EQ(n3, n1);
    ASSERT_EQ(m3, m1);
  }
}

// Labels packed in place read back as they were, at every width and
// length the packing allows; the widths the labels of N nodes need.
TEST(Mutualreach, PackedLabelsReadBackAsWritten) {
  const struct {
    node_t N;
    unsigned bits;
  } widths[] = {{0, 1},  {1, 1},        {2, 1},         {3, 2},          {4, 2},
                {5, 3},  {1u << 20, 20}, {(1u << 20) + 1, 21}, {1u << 24, 24}, {(1u << 24) + 1, 25},
                {0xFFFFFFFFu, 32}};
  for (const auto& w : widths) EXPECT_EQ(label_bits(w.N), w.bits) << w.N;

  std::mt19937 rng(7);
  for (unsigned bits = 1; bits <= 25; ++bits) {
    for (std::size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 1000}) {
      // Whether the packed bytes and one word after them fit in n words.
      const bool fits = bits <= 24 && (n * bits + 7) / 8 + 4 <= 4 * n;
      ASSERT_EQ(labels_fit_packed(n, bits), fits) << bits << " bits, " << n;
      if (!fits) continue;
      std::vector<node_t> v(n), want(n);
      for (std::size_t p = 0; p < n; ++p) {
        // The largest value and runs of zeros as well as random ones.
        node_t x = (node_t)(rng() & ((1u << bits) - 1));
        if (p % 5 == 1) x = (1u << bits) - 1;
        if (p % 7 == 3) x = 0;
        v[p] = want[p] = x;
      }
      const PackedLabels packed = pack_labels(v, bits);
      ASSERT_EQ(v.size(), n);
      for (std::size_t p = 0; p < n; ++p)
        ASSERT_EQ(packed[p], want[p]) << bits << " bits, " << n << " values, at " << p;
    }
  }
}

// Labels spread up to 2^21: the packed search (21 and 24 bits) and the
// search over the lists as they are find the same components.
TEST(Mutualreach, PackedSearchOnWideLabels) {
  std::mt19937 rng(23);
  const node_t N = (1u << 21) - 5;
  for (int round = 0; round < 4; ++round) {
    // A few hundred labels drawn from the whole range, linked at random,
    // with cycles among them so that components of every size occur.
    std::vector<node_t> pick(300);
    for (node_t& x : pick) x = rng() % N;
    pick[0] = N - 1;
    std::vector<node_t> I, J;
    for (int e = 0; e < 900; ++e) {
      I.push_back(pick[rng() % pick.size()]);
      J.push_back(pick[rng() % (1 + round * 90)]);
    }
    literal::Lists fwd = literal::lists(I, J, N);
    std::vector<node_t> comp;
    std::vector<std::int32_t> sizes;
    node_t num = strong_components(fwd.J.data(), fwd.r.data(), N, comp, sizes);
    for (unsigned bits : {21u, 24u}) {
      std::vector<node_t> lists(fwd.J), pcomp;
      std::vector<std::int32_t> psizes;
      ASSERT_EQ(strong_components(std::move(lists), fwd.r.data(), N, bits, pcomp, psizes), num);
      ASSERT_EQ(pcomp, comp) << bits;
      ASSERT_EQ(psizes, sizes) << bits;
    }
  }
}

// The finishing-time counter carries over between calls without reset.
TEST(Mutualreach, DfsTimeCarriesOver) {
  // 0 -> 1, 2 -> 3: two trees written into one order.
  literal::Lists g = literal::lists({0, 2}, {1, 3}, 4);
  // 99 is not a node here, so an entry of order that was not written would show.
  std::vector<node_t> marks(4, 0), order(4, 99);
  EXPECT_EQ(dfs(0, g.J.data(), g.r.data(), 1, marks.data(), order.data(), 1), 2u);
  // With 0 as the last argument, writing goes on at position 2. A reset would start at position 0
  // again and leave 3 2 99 99.
  EXPECT_EQ(dfs(2, g.J.data(), g.r.data(), 2, marks.data(), order.data(), 0), 2u);
  EXPECT_EQ(order, (std::vector<node_t>{1, 0, 3, 2}));
  EXPECT_EQ(marks, (std::vector<node_t>{1, 1, 2, 2}));
}

std::string literal_output(const literal::RandomGraph& rg, bool show) {
  literal::Lists fwd = literal::lists(rg.I, rg.J, rg.N);
  literal::Lists rev = literal::lists(rg.J, rg.I, rg.N);
  literal::Search ref;
  std::vector<node_t> m, o;
  std::vector<std::int32_t> s;
  ref.components(fwd, m, o, s);
  // m and s are filled a second time here; from the first pass only the finishing order o is
  // needed.
  node_t n = ref.components_rev(rev, o, m, s);
  std::string out;
  // Components are numbered from 1, so s[0] is not printed. The inner loop runs through the labels
  // upwards, which puts the members of a component in ascending order.
  for (node_t i = 1; i <= n; ++i) {
    out += std::to_string(s[i]);
    if (show) {
      out += ":";
      for (node_t j = 0; j < rg.N; ++j)
        if (m[j] == i) out += " " + std::to_string(j);
    }
    out += "\n";
  }
  return out;
}

TEST(Mutualreach, ProgramPrintsTheRecursiveResult) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    literal::RandomGraph rg = literal::random_graph(rng, 40, 80);
    // Half of the 60 graphs are printed with their members, the other half as sizes only.
    bool show = round % 2 == 0;
    std::vector<std::string> args = {"-"};
    if (show) args.push_back("SHOW");
    RunResult r = run_prog("mutualreach", args, rg.text);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, literal_output(rg, show)) << rg.text;
  }
}

// A graph whose lists are built on the threads (2^20 arcs and more, over
// many ranges of labels): the components and their order as on one thread.
TEST(Mutualreach, LargeGraphOnEveryThreadCount) {
  std::mt19937 rng(98);
  std::string text;
  char b[32];
  for (unsigned e = 0; e < (1u << 20) + 5000; ++e) {
    const unsigned a = rng() % 400000, c = e % 7 == 0 ? a + 1 : rng() % 400000;
    std::snprintf(b, sizeof b, "%u %u\n", a, c);
    text += b;
  }
  TempDir d;
  const std::string f = d.file("g.txt", text);
  text.clear();
  setenv("PLEXUS_THREADS", "1", 1);
  const RunResult one = run_prog("mutualreach", {f, "SHOW"});
  ASSERT_EQ(one.status, 0) << one.err;
  for (const char* T : {"2", "3", "7"}) {
    setenv("PLEXUS_THREADS", T, 1);
    const RunResult many = run_prog("mutualreach", {f, "SHOW"});
    EXPECT_EQ(many.status, 0) << T;
    EXPECT_TRUE(many.out == one.out) << T;
    EXPECT_EQ(many.err, "") << T;
  }
  unsetenv("PLEXUS_THREADS");
}

// A directed path of ten million nodes: the search goes ten million calls
// deep, with the default stack limit.
TEST(Mutualreach, TenMillionNodePath) {
  const unsigned n = 10000000;
  std::string in;
  // A line takes at most 16 bytes, two labels of 7 digits with a blank and a newline, so 160000000
  // bytes suffice; the 178257920 reserved leave room for the closing arc added later.
  in.reserve(170u << 20);
  for (unsigned i = 0; i + 1 < n; ++i) {
    in += std::to_string(i);
    in += ' ';
    in += std::to_string(i + 1);
    in += '\n';
  }
  RunOptions opt;
  opt.timeout_s = 600;
  RunResult r = run_prog("mutualreach", {"-"}, in, opt);
  ASSERT_EQ(r.status, 0) << r.err;
  // Without a way back each node is a component of its own and prints "1\n", 20000000 bytes in
  // all. Size and permitted characters are checked in place of comparing with a second string of
  // that length.
  ASSERT_EQ(r.out.size(), 2u * n);
  EXPECT_EQ(r.out.find_first_not_of("1\n"), std::string::npos);

  // Closed into a ring: one component of every node, all of it open on the
  // search path until the end.
  in += std::to_string(n - 1) + " 0\n";
  RunResult ring = run_prog("mutualreach", {"-"}, in, opt);
  ASSERT_EQ(ring.status, 0) << ring.err;
  EXPECT_EQ(ring.out, std::to_string(n) + "\n");
}

}  // namespace

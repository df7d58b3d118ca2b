#include "stubwire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conf_model_helpers.h"
#include "harness.h"
#include "iltree_double.h"
#include "rng.h"
#include "stubs.h"

namespace {
struct Literal {
  std::string out, err;
};

// The simple-graph sampler written out step by step: the edges held as
// (larger, smaller) pairs, whose order is the order of their pair codes.
Literal literal_stubwire(const std::vector<int>& k, int threshold, unsigned seed) {
  PlatformRand g(seed);
  Literal r;
  std::vector<unsigned> stubs;
  std::set<std::pair<unsigned, unsigned>> edges;
  bool done = false;
  while (!done) {
    stubs.clear();
    for (std::size_t i = 0; i < k.size(); ++i)
      for (int j = 0; j < k[i]; ++j) stubs.push_back((unsigned)i);
    unsigned M = (unsigned)stubs.size(), rejections = 0;
    while (M != 0 && rejections <= 999999) {
      unsigned a = literal_below(g, M);
      unsigned x = stubs[a];
      unsigned b = literal_below(g, M - 1);
      if (b == a) continue;
      unsigned y = stubs[b];
      if (x == y) {
        ++rejections;
        continue;
      }
      std::pair<unsigned, unsigned> e(x > y ? x : y, x > y ? y : x);
      if (edges.count(e)) {
        ++rejections;
        continue;
      }
      edges.insert(e);
      std::swap(stubs[a], stubs[M - 1]);
      std::swap(stubs[b], stubs[M - 2]);
      M -= 2;
    }
    if (M == 0) {
      r.err += "Found a graph!\n";
      done = true;
    } else if (M <= (unsigned)threshold) {
      r.err += "Found a graph (unmatched stubs: " + std::to_string(M) +
               " <= threshold: " + std::to_string(threshold) + ")\n";
      done = true;
    } else {
      r.err += "Graph not found (unmatched stubs: " + std::to_string(M) +
               " > threshold: " + std::to_string(threshold) + ")\n";
      edges.clear();
    }
  }
  for (auto [u, v] : edges) r.out += std::to_string(u) + " " + std::to_string(v) + "\n";
  if (edges.empty()) r.out = "----- Empty tree!!!! -----\n";
  return r;
}

const char* const kEmpty = "----- Empty tree!!!! -----\n";

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> extra;  // arguments after "-"
  std::string out;
  std::string err;  // exact, or a fragment when `err_fragment`
  int status;
  bool err_fragment = false;
};

TEST(Stubwire, CommandLineContract) {
  const Case cases[] = {
      {"empty", "", {}, kEmpty, "Found a graph!\n", 0},
      {"zeros", "0\n0\n", {}, kEmpty, "Found a graph!\n", 0},
      {"one edge", "1\n1\n", {}, "1 0\n", "Found a graph!\n", 0},
      {"success ignores the threshold", "1\n1\n", {"-7"}, "1 0\n", "Found a graph!\n", 0},
      {"self-pair under threshold", "2\n", {"2"}, kEmpty,
       "Found a graph (unmatched stubs: 2 <= threshold: 2)\n", 0},
      {"negative threshold compares unsigned", "2\n", {"-1"}, kEmpty,
       "Found a graph (unmatched stubs: 2 <= threshold: -1)\n"
       "stubwire: threshold -1: a negative threshold counts as 4294967295, so a failed pass is "
       "accepted whatever its unmatched stubs\n",
       0},
      {"threshold read as atoi", "2\n", {"3stubs"}, kEmpty,
       "Found a graph (unmatched stubs: 2 <= threshold: 3)\n", 0},
      {"odd sum", "1\n2\n", {}, "", "The sequence is not even!\n", 3},
      {"negative degree named", "1\n1\n-2\n", {}, "", "node 2", 3, true},
      {"negative before parity", "1\n-2\n", {}, "", "node 1", 3, true},
      {"sum beyond 32 bits", "2147483647\n2147483647\n2\n", {}, "", "4294967296", 3, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = run_seeded(3, "stubwire", args, c.input);
    expect_row(r, c.name, c.out, c.status, c.err, c.err_fragment);
  }
}

TEST(Stubwire, FailedPassesAreReportedAsTheyHappen) {
  // One node of degree 2 cannot be wired: with threshold 0 the passes never
  // end, and each one must reach standard error before the run is stopped.
  RunOptions opt;
  opt.timeout_s = 2;
  RunResult r = run_seeded(4, "stubwire", {"-", "0"}, "2\n", opt);
  EXPECT_EQ(r.status, 128 + 9);
  EXPECT_EQ(r.out, "");
  const std::string line = "Graph not found (unmatched stubs: 2 > threshold: 0)\n";
  ASSERT_GE(r.err.size(), 2 * line.size());
  EXPECT_EQ(r.err.substr(0, 2 * line.size()), line + line);
  // Everything seen is whole lines of that text.
  EXPECT_EQ(r.err.size() % line.size(), 0u);
}

TEST(Stubwire, MatchesLiteralAlgorithmOnManySeeds) {
  PlatformRand gen(2718);
  for (unsigned seed = 0; seed < 50; ++seed) {
    const int n = 2 + gen.next() % 30;
    std::vector<int> k = random_sequence(gen, n, seed % 4 == 0 ? 8 : 3);
    // A random sequence need not be graphical: a threshold of all its stubs
    // ends the run at the first failed pass, if any.
    int threshold = (int)count_stubs(k.data(), (int)k.size());
    if (seed % 10 == 9) {
      // Not graphical (a node needs more neighbours than exist): failed
      // passes, then acceptance with some stubs left over.
      k = {6, 2, 2, 2};
      threshold = 4 + (int)(seed % 3) * 2;  // at least 4 stubs stay unmatched
    }
    const std::string text = sequence_text(k);
    RunResult r = run_seeded(seed, "stubwire", {"-", std::to_string(threshold)}, text);
    ASSERT_EQ(r.status, 0) << r.err;
    Literal want = literal_stubwire(k, threshold, seed);
    EXPECT_EQ(r.out, want.out) << "seed " << seed;
    EXPECT_EQ(r.err, want.err) << "seed " << seed;
  }
  // Past 2^20 unmatched stubs the positions are drawn by rejection.
  std::vector<int> k((1u << 20) + 6, 1);
  k[5] = 3;
  k[6] = 3;
  const RunResult r = run_seeded(12, "stubwire", {"-"}, sequence_text(k));
  ASSERT_EQ(r.status, 0) << r.err;
  const Literal want = literal_stubwire(k, 0, 12);
  EXPECT_TRUE(r.out == want.out);
  EXPECT_EQ(r.err, want.err);
}

TEST(Stubwire, OutputIsSimpleSortedAndWithinTheDegrees) {
  PlatformRand gen(31);
  for (unsigned seed = 200; seed < 215; ++seed) {
    std::vector<int> k = random_sequence(gen, 400, 12);
    k[0] = 60;  // a hub makes rejections frequent
    if (count_stubs(k.data(), (int)k.size()) & 1) ++k[1];
    RunResult r = run_seeded(seed, "stubwire", {"-", "40"}, sequence_text(k));
    ASSERT_EQ(r.status, 0) << r.err;
    auto edges = parse_edges(r.out);
    std::vector<int> deg(k.size(), 0);
    std::set<std::pair<long long, long long>> seen;
    std::pair<long long, long long> prev(-1, -1);
    for (auto e : edges) {
      ASSERT_GT(e.first, e.second);  // larger label first, never a loop
      ASSERT_GE(e.second, 0);
      ASSERT_LT(e.first, (long long)k.size());
      ASSERT_TRUE(seen.insert(e).second) << "repeated edge";
      ASSERT_LT(prev, e) << "not in ascending pair-code order";
      prev = e;
      ++deg[e.first];
      ++deg[e.second];
    }
    long long unmatched = 0;
    for (std::size_t i = 0; i < k.size(); ++i) {
      ASSERT_LE(deg[i], k[i]) << "node " << i;
      unmatched += k[i] - deg[i];
    }
    if (r.err == "Found a graph!\n")
      EXPECT_EQ(unmatched, 0);
    else
      EXPECT_EQ(r.err, "Found a graph (unmatched stubs: " + std::to_string(unmatched) +
                           " <= threshold: 40)\n");
  }
}

TEST(Stubwire, LargeLabelsKeepExactPairCodes) {
  // Labels past 65536, where (u-1)u overflows 32 bits, and near 2^31 / 2^17.
  std::vector<int> k(200001, 0);
  k[65536] = k[65537] = 1;
  k[199999] = 2;
  k[200000] = 1;
  k[3] = 1;
  RunResult r = run_seeded(9, "stubwire", {"-"}, sequence_text(k));
  ASSERT_EQ(r.status, 0) << r.err;
  Literal want = literal_stubwire(k, 0, 9);
  EXPECT_EQ(r.out, want.out);
  std::uint64_t u, v;
  pair_code_decode(pair_code_0based(65537, 65536), &u, &v);
  EXPECT_EQ(u, 65537u);
  EXPECT_EQ(v, 65536u);
}

TEST(Stubwire, FilesUsageAndOutputErrors) {
  TempDir d;
  RunResult u = run_prog("stubwire", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- stubwire -*-"), std::string::npos);
  const std::string line = "\nUsage: " + bin("stubwire") + " <degs> [<threshold>]\n\n";
  ASSERT_GE(u.out.size(), line.size());
  EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);

  const std::string f = d.file("k.txt", "1\n1\n1\n1\n");
  RunResult ok = run_seeded(5, "stubwire", {f, "0", "ignored"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, literal_stubwire({1, 1, 1, 1}, 0, 5).out);

  RunResult m = run_prog("stubwire", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");
  RunResult dir = run_prog("stubwire", {d.path()});
  EXPECT_EQ(dir.status, 2);
  EXPECT_EQ(dir.err, "Error opening file " + d.path() + ": Is a directory\n");

  RunOptions full;
  full.stdout_path = "/dev/full";
  RunResult w = run_prog("stubwire", {f}, "", full);
  EXPECT_EQ(w.status, 5);
  EXPECT_NE(w.err.find("Error writing output"), std::string::npos) << w.err;
}

TEST(Stubwire, SamplerReplacesTheTreeOfAFailedPass) {
  // In process: after failed passes the tree handed back is a fresh one
  // with the same print destination, holding only the accepted pass.
  plexus_srand(11);
  FILE* dest = text_stream("");
  iltree t = iltree_double_init(nullptr, dest);
  const int k[] = {6, 2, 2, 2};
  sample_graph_conf(k, 4, t, 4);
  EXPECT_EQ(iltree_get_fileout(t), dest);
  iltree_double_dump_edges(t);
  Literal want = literal_stubwire({6, 2, 2, 2}, 4, 11);
  EXPECT_EQ(stream_text(dest), want.out);
  iltree_destroy(t);
  std::fclose(dest);
}

TEST(Stubwire, LimitsEndTheSamplerOfASequenceThatCannotBeWired) {
  // Two nodes of degree 2 need a repeated edge: every pass fails. With a
  // limit of passes the sampler gives up after them, holding the last
  // pass's edge; without one it would go on for ever.
  plexus_srand(3);
  FILE* dest = text_stream("");
  iltree t = iltree_double_init(nullptr, dest);
  const int k[] = {2, 2};
  EXPECT_FALSE(sample_graph_conf(k, 2, t, 0, WireLimits{2, 50}));
  iltree_double_dump_edges(t);
  EXPECT_EQ(stream_text(dest), "1 0\n");
  iltree_destroy(t);
  std::fclose(dest);
  const WireLimits program;
  EXPECT_EQ(program.max_passes, 0u);
  EXPECT_EQ(program.max_rejections, kMaxRejections);
}
}  // namespace

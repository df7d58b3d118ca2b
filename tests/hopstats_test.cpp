#include "hopstats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "hopstats_kernels.h"
#include "hopstats_literal.h"
#include "hopstats_search.h"
#include "slap.h"
#include "slap_literal.h"
#include "threads.h"

namespace {
struct Case {
  const char* name;
  std::string input;
  std::string node;
  std::string out;
  int status;
};

TEST(Hopstats, CommandLineContract) {
  const std::string path7 = "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n";
  const Case cases[] = {
      {"path from an end", "0 1\n1 2\n", "0", "1.5 2 1 1\n", 0},
      {"path from inside", path7, "1", "2.66667 5 2 1 1 1 1\n", 0},
      {"self-loops and repeats change nothing", "0 1\n0 1\n1 1\n1 2\n2 2\n", "0", "1.5 2 1 1\n",
       0},
      {"another component counts N", "0 1\n2 3\n", "0", "3 4 1 0 0 2\n", 0},
      {"label in no edge counts N", "0 1\n1 3\n", "0", "2.33333 4 1 1 0 1\n", 0},
      {"isolated source", "0 1\n3 3\n", "2", "4 4 0 0 0 3\n", 0},
      {"not a number is node 0", "0 1\n1 2\n", "x", "1.5 2 1 1\n", 0},
      {"leading number is read", "0 1\n1 2\n", "2abc", "1.5 2 1 1\n", 0},
      {"node N does not exist", "0 1\n1 2\n", "3", "Node id '3' does not exist!!!! Exiting....\n",
       3},
      {"negative node", "0 1\n", "-1", "Node id '-1' does not exist!!!! Exiting....\n", 3},
      {"empty graph has no node", "# nothing\n", "0",
       "Node id '0' does not exist!!!! Exiting....\n", 3},
      // The graph is read before the node is checked.
      {"malformed line before the node check", "0 1\n5\n", "99", "", 7},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("hopstats", {"-", c.node}, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status != 7) {
      EXPECT_EQ(without_warnings(r.err), "") << c.name;
    }
  }
}

TEST(Hopstats, OneNodeGraphAndLargeCounts) {
  // 0 / 0 for the average of a single node, in the platform's NaN spelling.
  RunResult one = run_prog("hopstats", {"-", "0"}, "0 0\n");
  EXPECT_EQ(one.status, 0);
  EXPECT_TRUE(one.out == "-nan 0\n" || one.out == "nan 0\n") << one.out;

  // Counts go through "%g" like every other number.
  std::string star;
  for (int i = 1; i <= 1000000; ++i) star += "0 " + std::to_string(i) + "\n";
  RunResult s = run_prog("hopstats", {"-", "0"}, star);
  EXPECT_EQ(s.out, "1 1 1e+06\n");
  RunResult leaf = run_prog("hopstats", {"-", "7"}, star);
  EXPECT_EQ(leaf.out, "2 2 1 999999\n");
}

TEST(Hopstats, FilesUsageAndOutputErrors) {
  TempDir d;
  std::string f = d.file("g.txt", "0 1\n1 2\n");
  EXPECT_EQ(run_prog("hopstats", {f, "2", "ignored"}).out, "1.5 2 1 1\n");

  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {f}}) {
    RunResult u = run_prog("hopstats", args);
    EXPECT_EQ(u.status, 1);
    EXPECT_EQ(u.out.rfind(std::string(68, '*') + "\n", 0), 0u);
    EXPECT_NE(u.out.find("-*- hopstats -*-"), std::string::npos);
    const std::string line = "\nUsage: " + bin("hopstats") + " <graph_in> <node>\n\n";
    ASSERT_GE(u.out.size(), line.size());
    EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);
  }

  // Opening comes before the node check.
  RunResult m = run_prog("hopstats", {d.path() + "/missing", "-5"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.out, "");
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");

  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("hopstats", {f, "0"}, "", full).status, 5);
  // The message of a missing node goes to standard output too.
  EXPECT_EQ(run_prog("hopstats", {f, "9"}, "", full).status, 5);
}

// Out of memory: one line naming what could not be had and how many
// bytes, status 6, nothing on standard output. A graph of two billion
// nodes needs more than the limit for its search state; a star of three
// million edges read from its centre fails, as the limit grows, on the
// edges, then on the list of the centre's neighbours.
TEST(Hopstats, OutOfMemoryNamesWhatAndHowMuch) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  std::string star;
  for (int v = 1; v <= 3000000; ++v) star += "0 " + std::to_string(v) + "\n";
  const struct {
    const std::string* input;
    unsigned long long limit_mb;
  } rows[] = {{nullptr, 256}, {&star, 30}, {&star, 40}, {&star, 50}};
  const std::string huge = "0 2000000000\n";
  const std::regex named("Cannot allocate memory for [a-z ]+ \\([0-9]+ bytes\\) -- Exiting!!!\n");
  for (const auto& row : rows) {
    RunOptions lim;
    lim.mem_limit = row.limit_mb << 20;
    RunResult r = run_prog("hopstats", {"-", "0"}, row.input ? *row.input : huge, lim);
    EXPECT_EQ(r.status, 6) << row.limit_mb << " MB";
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, named)) << row.limit_mb << " MB: " << r.err;
  }
}

std::string printed(const std::function<void(FILE*)>& print) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  print(mem);
  std::fclose(mem);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

using Edges = std::vector<std::pair<node_t, node_t>>;

// The edge list as text, one "I J" line per edge.
std::string edge_text(const Edges& edges) {
  std::string text;
  for (auto [a, b] : edges) text += std::to_string(a) + " " + std::to_string(b) + "\n";
  return text;
}

// The undirected lists of the edges: every edge, then every edge reversed.
// Returns the number of nodes.
node_t undirected_lists(const Edges& edges, std::vector<offset_t>& r, std::vector<node_t>& adj) {
  std::vector<node_t> I, J;
  for (auto [a, b] : edges) {
    I.push_back(a);
    J.push_back(b);
  }
  for (auto [a, b] : edges) {
    I.push_back(b);
    J.push_back(a);
  }
  return convert_ij2slap(I.data(), J.data(), (offset_t)I.size(), r, adj);
}

// Random multigraphs with self-loops, parallel edges, several components
// and long paths, so that searches run many levels.
Edges random_multigraph(std::mt19937& rng) {
  Edges edges;
  const unsigned n = 2 + rng() % 70;
  if (rng() % 3 == 0) {  // a path with chords
    for (unsigned v = 1; v < n; ++v) edges.push_back({v - 1, v});
    for (unsigned k = rng() % 4; k > 0; --k) edges.push_back({(node_t)(rng() % n), (node_t)(rng() % n)});
  } else {
    const unsigned m = rng() % (2 * n + 1);
    for (unsigned e = 0; e < m; ++e) {
      node_t a = rng() % n, b = rng() % 4 == 0 ? a : rng() % n;
      for (int rep = rng() % 5 == 0 ? 2 : 1; rep > 0; --rep) edges.push_back({a, b});
    }
  }
  std::shuffle(edges.begin(), edges.end(), rng);
  for (auto& e : edges)
    if (rng() % 2) std::swap(e.first, e.second);
  return edges;
}

TEST(Hopstats, MatchesLiteralSearchOnRandomMultigraphs) {
  std::mt19937 rng(12345);
  TempDir dir;
  // Every way through the search: filtered and plain passes, and the
  // switch to lists at once, after two passes or (deep graphs) later.
  const SearchTuning tunings[] = {{},
                                  {.filter_max = 0, .max_passes = 10},
                                  {.filter_max = 1u << 30, .max_passes = 10},
                                  {.filter_max = 0, .max_passes = 0},
                                  {.filter_max = 32768, .max_passes = 2},
                                  {.filter_max = 1, .max_passes = 3}};
  for (int g = 0; g < 300; ++g) {
    const auto edges = random_multigraph(rng);
    if (edges.empty()) continue;
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(edges, r, adj);
    const std::string path = dir.file("g" + std::to_string(g) + ".txt", edge_text(edges));
    for (node_t s = 0; s < N; s += 1 + rng() % 3) {
      const std::string want = literal::hopstats(N, adj.data(), r.data(), s);
      std::vector<node_t> dist = literal::hop_distances(N, adj.data(), r.data(), s);
      ASSERT_EQ(printed([&](FILE* f) { dump_avg_max_hist(f, dist.data(), N); }), want)
          << "graph " << g << " source " << s;
      const SearchTuning& tune = tunings[(g + s) % 6];
      FILE* f = std::fopen(path.c_str(), "r");
      EdgeGraph eg = read_edge_graph(f, s);
      std::fclose(f);
      ASSERT_EQ(eg.N, N);
      std::vector<node_t> dist2(N);
      const std::vector<std::uint64_t> sizes = level_sizes(eg, s, dist2.data(), tune);
      ASSERT_EQ(dist2, dist) << "graph " << g << " source " << s << " tuning " << (g + s) % 6;
      ASSERT_EQ(printed([&](FILE* out) { dump_level_sizes(out, sizes, N); }), want)
          << "graph " << g << " source " << s;
    }
  }
}

// The kernels a search runs: one edge at a time, the AVX-512 kernels, or
// their order of work (deferred marks, groups of sixteen) in portable code.
enum class Kernels { scalar, vector, portable };
const char* const kKernelsName[] = {"scalar", "vector", "portable"};

void use_kernels(SearchTuning& tune, Kernels k) {
  tune.vector = k != Kernels::scalar;
  tune.portable_vector = k == Kernels::portable;
}

// Larger graphs, so that every pass runs whole groups of sixteen edges:
// labels of every edge width, hubs whose neighbours share state words (so
// that marks of one group meet in one word), parallel edges and
// self-loops. The passes sixteen at a time, where the processor has them,
// and one at a time must give the distances of the list search.
void check_passes_on_larger_graphs(Kernels kernels) {
  std::mt19937 rng(2024);
  TempDir dir;
  // Four to seven bytes per edge (eight would take 2^28 nodes).
  const node_t spans[] = {3000, 70000, 1u << 20, (1u << 24) + 5};
  // Two that note the edges that pass a filter first (the labels in no
  // edge stay unreached, so the unreached pass never runs here), and the
  // filter of bytes up to 1024 seen nodes.
  const SearchTuning tunings[] = {{},
                                  {.filter_max = 0, .max_passes = 10},
                                  {.filter_max = 40, .max_passes = 10},
                                  {.filter_max = 1u << 30, .max_passes = 10},
                                  {.filter_max = 32768, .max_passes = 3},
                                  {.filter_max = 1u << 30, .max_passes = 10, .dense_min = 0},
                                  {.filter_max = 400, .max_passes = 10, .dense_min = 0},
                                  {.filter_max = 1u << 30, .max_passes = 10, .byte_filter_max = 1024}};
  for (int g = 0; g < 8; ++g) {
    const node_t span = spans[g % 4];
    const unsigned n = 400 + rng() % 3000;
    // n nodes spread over [0, span); a few hubs with runs of consecutive
    // neighbours.
    std::vector<node_t> label(n);
    for (unsigned v = 0; v < n; ++v) label[v] = v < 64 ? v : (node_t)(rng() % span);
    label[n - 1] = span - 1;
    Edges edges;
    for (unsigned e = 0, m = n * (1 + rng() % 4); e < m; ++e) {
      const node_t a = label[rng() % n], b = rng() % 10 == 0 ? a : label[rng() % n];
      edges.push_back({a, b});
      if (rng() % 8 == 0) edges.push_back({b, a});
    }
    for (unsigned h = 0; h < 3; ++h) {
      const node_t hub = label[rng() % n], first = label[rng() % n] & ~31u;
      for (node_t k = 0; k < 96; ++k)
        if (first + k < span) edges.push_back({hub, first + k});
      edges.push_back({hub, label[0]});
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(edges, r, adj);
    const std::string path = dir.file("big" + std::to_string(g) + ".txt", edge_text(edges));
    for (node_t s : {label[0], label[rng() % n], label[rng() % n]}) {
      const std::vector<node_t> want = literal::hop_distances(N, adj.data(), r.data(), s);
      for (const SearchTuning& base : tunings) {
        SearchTuning tune = base;
        use_kernels(tune, kernels);
        FILE* f = std::fopen(path.c_str(), "r");
        EdgeGraph eg = read_edge_graph(f, s);
        std::fclose(f);
        std::vector<node_t> dist(N);
        level_sizes(eg, s, dist.data(), tune);
        ASSERT_EQ(dist, want) << "graph " << g << " source " << s << " kernels " << kKernelsName[(int)kernels]
                              << " filter_max " << tune.filter_max;
      }
    }
  }
}

const char* const kNoVectorPasses =
    "this processor lacks AVX-512 (F, BW, CD, VBMI, VBMI2): the vector passes cannot run here "
    "and are not tested";

TEST(Hopstats, ScalarPassesOnLargerGraphs) { check_passes_on_larger_graphs(Kernels::scalar); }

TEST(Hopstats, PortableVectorPassesOnLargerGraphs) { check_passes_on_larger_graphs(Kernels::portable); }

TEST(Hopstats, VectorPassesOnLargerGraphs) {
  if (!vector_passes_supported()) GTEST_SKIP() << kNoVectorPasses;
  check_passes_on_larger_graphs(Kernels::vector);
}

// Eight bytes per edge: labels between 2^28 and 2^29. The reference is
// the list search on the same graph with its labels numbered 0, 1, 2, ...,
// which has the same level sizes.
void check_eight_byte_edges(Kernels kernels) {
  std::mt19937 rng(77);
  const unsigned n = 3000;
  std::vector<node_t> label(n);
  for (unsigned v = 0; v < n; ++v) label[v] = (1u << 28) + (node_t)v * 300u + (node_t)(rng() % 300);
  Edges edges, labelled;
  for (unsigned e = 0; e < 4 * n; ++e) edges.push_back({(node_t)(rng() % n), (node_t)(rng() % n)});
  std::shuffle(edges.begin(), edges.end(), rng);
  for (auto [a, b] : edges) labelled.push_back({label[a], label[b]});
  std::vector<offset_t> r;
  std::vector<node_t> adj;
  const node_t n2 = undirected_lists(edges, r, adj);
  TempDir dir;
  const std::string path = dir.file("wide.txt", edge_text(labelled));
  for (unsigned s : {0u, 1234u}) {
    const std::vector<node_t> dist = literal::hop_distances(n2, adj.data(), r.data(), s);
    std::vector<std::uint64_t> want;
    for (node_t d : dist)
      if (d != n2) {
        if (want.size() <= d) want.resize(d + 1, 0);
        ++want[d];
      }
    for (const SearchTuning& base : {SearchTuning{}, SearchTuning{.filter_max = 0, .max_passes = 10}}) {
      SearchTuning tune = base;
      use_kernels(tune, kernels);
      FILE* f = std::fopen(path.c_str(), "r");
      EdgeGraph g = read_edge_graph(f, label[s]);
      std::fclose(f);
      ASSERT_EQ(g.E.blocks.back().width, 8u);
      EXPECT_EQ(level_sizes(g, label[s], nullptr, tune), want) << "source " << s << " kernels " << kKernelsName[(int)kernels];
    }
  }
}

TEST(Hopstats, EightByteEdgesInScalarPasses) { check_eight_byte_edges(Kernels::scalar); }

TEST(Hopstats, EightByteEdgesInPortableVectorPasses) { check_eight_byte_edges(Kernels::portable); }

TEST(Hopstats, EightByteEdgesInVectorPasses) {
  if (!vector_passes_supported()) GTEST_SKIP() << kNoVectorPasses;
  check_eight_byte_edges(Kernels::vector);
}

TEST(Hopstats, EdgeBlocksKeepEveryLabelWidth) {
  // Labels that need 16, 17, 21, 26 and 31 bits, a block filled past its
  // room, then small labels again: every edge comes back as pushed, in
  // order, and blocks never get narrower.
  std::vector<std::pair<node_t, node_t>> want = {
      {0, 1}, {3, 70000}, {5, 1u << 20}, {1u << 25, 7}, {2147483647u, 0}, {1, 2}};
  for (node_t k = 0; k < 1700000; ++k) want.push_back({k, 2147483647u - k});
  want.push_back({9, 9});
  EdgeBlocks E;
  for (auto [i, j] : want) E.push(i, j);
  std::vector<std::pair<node_t, node_t>> got;
  E.for_each([&](node_t i, node_t j) { got.push_back({i, j}); });
  EXPECT_EQ(got, want);
  EXPECT_EQ(E.size(), want.size());
  ASSERT_GE(E.blocks.size(), 4u);
  for (std::size_t b = 1; b < E.blocks.size(); ++b)
    EXPECT_GE(E.blocks[b].width, E.blocks[b - 1].width);
  EXPECT_EQ(E.blocks.back().width, 8u);
}

TEST(Hopstats, WideLabelsAndIsolatedLabels) {
  // Labels up to 2^21 (six bytes per edge) with most labels in no edge.
  const Edges edges = {{0, 70000}, {70000, 2000000}, {2000000, 2000001}, {5, 0},
                       {2000001, 5}, {3, 3},         {123456, 654321}};
  std::vector<offset_t> r;
  std::vector<node_t> adj;
  const node_t N = undirected_lists(edges, r, adj);
  TempDir dir;
  const std::string path = dir.file("g.txt", edge_text(edges));
  for (node_t s : {0u, 2000000u, 3u, 123456u}) {
    FILE* f = std::fopen(path.c_str(), "r");
    EdgeGraph g = read_edge_graph(f, s);
    std::fclose(f);
    const std::string got = printed([&](FILE* out) { dump_level_sizes(out, level_sizes(g, s, nullptr), N); });
    EXPECT_EQ(got, literal::hopstats(N, adj.data(), r.data(), s)) << "source " << s;
  }
}

// ---- the buckets -----------------------------------------------------------

TEST(Hopstats, EdgeBucketsKeepEveryEdge) {
  // Ranges of 32 labels: edges inside one range, between neighbouring
  // ranges and far apart, self-loops, the ends in both orders, through
  // push and push_batch; more edges in one bucket than its first chunks
  // hold, and buckets left with part of a group at the end.
  std::mt19937 rng(99);
  Edges want;
  for (node_t k = 0; k < 300; ++k) want.push_back({k % 7, k % 5});  // one bucket, many chunks
  for (int k = 0; k < 5000; ++k) {
    const node_t a = rng() % 2000, b = rng() % 4 == 0 ? a : rng() % 3 == 0 ? (a ^ 31) : rng() % 2000;
    want.push_back({a, b});
  }
  want.push_back({1999, 0});
  EdgeBuckets B;
  B.bits = 5;
  for (std::size_t k = 0; k < want.size();) {
    const std::size_t n = std::min<std::size_t>(want.size() - k, rng() % 3 == 0 ? 1 : 1 + rng() % 600);
    if (n == 1) {
      B.push(want[k].first, want[k].second);
    } else {
      std::vector<node_t> I, J;
      node_t largest = 0;
      for (std::size_t x = k; x < k + n; ++x) {
        I.push_back(want[x].first);
        J.push_back(want[x].second);
        largest = std::max({largest, want[x].first, want[x].second});
      }
      B.push_batch(I.data(), J.data(), n, largest);
    }
    k += n;
  }
  B.seal();
  EXPECT_EQ(B.ranges, 63u);
  EXPECT_EQ(B.size(), want.size());
  Edges got;
  B.for_each([&](node_t i, node_t j) { got.push_back({std::min(i, j), std::max(i, j)}); });
  for (auto& e : want) e = {std::min(e.first, e.second), std::max(e.first, e.second)};
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // Every label of bucket (a, b) is relative to its ranges: below 2R, and
  // below R when a == b.
  for (unsigned b = 0; b < B.ranges; ++b)
    for (unsigned a = 0; a <= b; ++a)
      for (const EdgeBlocks::Block& c : B.at(a, b).chunks)
        for (std::size_t x = 0; x < c.n; ++x) {
          const std::uint64_t v = Packed<5>::raw(c.data, x);
          const node_t lim = a == b ? 32 : 64;
          ASSERT_LT(Packed<5>::first(v), 32u);
          ASSERT_LT(Packed<5>::second(v), lim);
          if (a != b) {
            ASSERT_GE(Packed<5>::second(v), 32u);
          }
        }
}

TEST(Hopstats, WindowRegisterFiltersHoldTheSeenNodesOfBothRanges) {
  // No seen node of range a or b may miss the filters at its label in the
  // window, or the vector passes would skip its edges.
  std::mt19937 rng(5);
  EdgeBuckets B;
  B.bits = 7;
  B.push(0, 40 * 128 - 1);
  B.seal();
  std::uint32_t low[kRegisterFilterWords], high[kRegisterFilterWords];
  auto test = [](const std::uint32_t* f, std::uint32_t h) { return (f[h >> 5] >> (h & 31)) & 1; };
  for (int round = 0; round < 200; ++round) {
    std::vector<node_t> seen;
    for (unsigned k = rng() % 1025; k > 0; --k) seen.push_back(rng() % (40 * 128));
    const unsigned a = rng() % 40, b = rng() % 3 == 0 ? a : a + rng() % (40 - a);
    window_register_filters(B, seen, a, b, low, high);
    unsigned inside = 0;
    for (node_t v : seen) {
      const unsigned r = v >> 7;
      if (r != a && r != b) continue;
      ++inside;
      const node_t w = (node_t)(r == a ? v - B.base(a) : v - B.second_base(a, b));
      ASSERT_LT(w, a == b ? 128u : 256u);
      ASSERT_TRUE(test(low, register_hash_low(w)) && test(high, register_hash_high(w)))
          << "node " << v << " bucket " << a << "," << b;
    }
    unsigned bits = 0;
    for (unsigned k = 0; k < kRegisterFilterWords; ++k) bits += (unsigned)__builtin_popcount(low[k]);
    EXPECT_LE(bits, inside);
  }
}

// Graphs whose labels span many small ranges, read into the buckets and
// searched with every kind of pass; the list search is the reference.
// Layouts: ranges of 32 to 128 labels, the buckets from the first edge or
// after some edges in the plain store, and a cap that leaves the edges of
// the high labels in the plain store.
void check_bucketed_search(Kernels kernels) {
  std::mt19937 rng(31337);
  TempDir dir;
  const BucketLayout layouts[] = {{.range_bits = 5, .from = 0, .max_ranges = 64},
                                  {.range_bits = 5, .from = 0, .max_ranges = 3},
                                  {.range_bits = 6, .from = 100, .max_ranges = 64},
                                  {.range_bits = 7, .from = 0, .max_ranges = 1u << 20},
                                  {.range_bits = 5, .from = 300, .max_ranges = 8}};
  // The passes: filtered, plain, filtered throughout, the lists after two
  // passes (a deep graph); every bucket through a window, none, or the
  // larger ones (which takes turns between the window and the states in
  // place while one range is in the window); the edges that pass a filter
  // noted first, and the last levels through the filter of the unreached
  // nodes (these two); the filter of bytes never or up to 1024 seen nodes.
  const SearchTuning tunings[] = {
      {},
      {.filter_max = 0, .max_passes = 10},
      {.filter_max = 1u << 30, .max_passes = 10},
      {.filter_max = 32768, .max_passes = 2},
      {.filter_max = 40, .max_passes = 10, .window_min = 0},
      {.filter_max = 0, .max_passes = 10, .window_min = 1u << 30},
      {.filter_max = 0, .max_passes = 10, .window_min = 12},
      {.filter_max = 40, .max_passes = 10, .window_min = 12},
      {.filter_max = 40, .max_passes = 10, .window_min = 12, .dense_min = 0},
      {.filter_max = 300, .max_passes = 10, .window_min = 1u << 30, .dense_min = 0},
      {.filter_max = 1u << 30, .max_passes = 10, .window_min = 12, .byte_filter_max = 0},
      {.filter_max = 1u << 30, .max_passes = 10, .window_min = 12, .byte_filter_max = 1024}};
  for (int g = 0; g < 40; ++g) {
    Edges edges;
    const unsigned span = 40 + rng() % 3000;
    if (g % 4 == 0) {  // a path through every range with chords: many levels
      for (node_t v = 1; v < span; ++v) edges.push_back({v - 1, v});
      for (unsigned k = rng() % 20; k > 0; --k) edges.push_back({(node_t)(rng() % span), (node_t)(rng() % span)});
    } else {
      for (unsigned e = 0, m = span * (1 + rng() % 3); e < m; ++e) {
        const node_t a = rng() % span;
        // Self-loops, edges within one range of 32, and far apart.
        const node_t b = rng() % 10 == 0 ? a : rng() % 3 == 0 ? std::min<node_t>(span - 1, (a & ~31u) + rng() % 32)
                                                               : (node_t)(rng() % span);
        edges.push_back({a, b});
      }
      edges.push_back({span - 1, (node_t)(rng() % span)});
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(edges, r, adj);
    const std::string path = dir.file("b" + std::to_string(g) + ".txt", edge_text(edges));
    for (node_t s : {(node_t)0, (node_t)(rng() % N), N - 1}) {
      const std::vector<node_t> want = literal::hop_distances(N, adj.data(), r.data(), s);
      const std::string line = literal::hopstats(N, adj.data(), r.data(), s);
      for (std::size_t l = 0; l < std::size(layouts); ++l)
        for (std::size_t t = 0; t < std::size(tunings); ++t) {
          SearchTuning tune = tunings[t];
          use_kernels(tune, kernels);
          FILE* f = std::fopen(path.c_str(), "r");
          EdgeGraph eg = read_edge_graph(f, s, layouts[l]);
          std::fclose(f);
          ASSERT_EQ(eg.N, N);
          ASSERT_EQ(eg.E.size() + eg.B.size(), edges.size());
          if (layouts[l].from == 0) {
            ASSERT_GT(eg.B.size(), 0u);
          }
          const std::string where = "graph " + std::to_string(g) + " source " + std::to_string(s) +
                                    " layout " + std::to_string(l) + " tuning " + std::to_string(t);
          if ((g + t) % 2) {
            std::vector<node_t> dist(N);
            level_sizes(eg, s, dist.data(), tune);
            ASSERT_EQ(dist, want) << where;
          } else {
            const std::vector<std::uint64_t> sizes = level_sizes(eg, s, nullptr, tune);
            ASSERT_EQ(printed([&](FILE* out) { dump_level_sizes(out, sizes, N); }), line) << where;
          }
        }
    }
  }
}

TEST(Hopstats, BucketedScalarPassesMatchListSearch) { check_bucketed_search(Kernels::scalar); }

TEST(Hopstats, BucketedPortableVectorPassesMatchListSearch) { check_bucketed_search(Kernels::portable); }

TEST(Hopstats, BucketedVectorPassesMatchListSearch) {
  if (!vector_passes_supported()) GTEST_SKIP() << kNoVectorPasses;
  check_bucketed_search(Kernels::vector);
}

TEST(Hopstats, LongPath) {
  // A path of 200000 nodes from one end: the passes give way to the lists.
  std::string path;
  for (int v = 1; v < 200000; ++v) path += std::to_string(v - 1) + " " + std::to_string(v) + "\n";
  RunResult p = run_prog("hopstats", {"-", "0"}, path);
  ASSERT_EQ(p.status, 0);
  // Mean of 1 .. 199999 is 100000; every distance has one node.
  std::string want = "100000 199999";
  for (int d = 1; d < 200000; ++d) want += " 1";
  EXPECT_EQ(p.out, want + "\n");
}
}  // namespace

namespace {
// The table the passes one edge at a time read instead of working out what
// an edge does: every pair of states, both ends in one state word or in
// two, in both orders, against use_edge.
TEST(Hopstats, EdgeUseTableMatchesUseEdge) {
  for (unsigned ci = 0; ci < 4; ++ci)
    for (unsigned cj = 0; cj < 4; ++cj)
      for (const auto& [i, j] : {std::pair<node_t, node_t>{3, 7}, {7, 3}, {5, 70}, {70, 5}, {31, 32}}) {
        std::uint64_t want[3] = {}, got[3] = {}, apart[3] = {};
        for (std::uint64_t* st : {want, got, apart}) {
          st[i >> 5] |= (std::uint64_t)ci << (2 * (i & 31));
          st[j >> 5] |= (std::uint64_t)cj << (2 * (j & 31));
        }
        const unsigned gone = use_edge(want, i, j);
        EXPECT_EQ(use_edge_by_table(got, i, j), gone) << ci << cj << " " << i << "-" << j;
        EXPECT_EQ(use_edge_apart(apart, apart, i, j), gone) << ci << cj << " " << i << "-" << j;
        for (unsigned w = 0; w < 3; ++w) {
          EXPECT_EQ(got[w], want[w]) << ci << cj << " " << i << "-" << j;
          EXPECT_EQ(apart[w], want[w]) << ci << cj << " " << i << "-" << j;
        }
      }
}

// The facts the reader takes from a batch, against a plain pass: batches
// of every length up to 13 (whole groups of four and the rest), labels up
// to the largest allowed, the source in any position or absent.
TEST(Hopstats, BatchFactsMatchAPlainPass) {
  std::mt19937_64 rng(77);
  std::vector<node_t> i(13), j(13);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = (std::size_t)(round % 14);
    const node_t top = round % 3 == 0 ? MAX_LABEL : (node_t)(rng() % 1000 + 1);
    for (std::size_t k = 0; k < n; ++k) {
      i[k] = (node_t)(rng() % ((std::uint64_t)top + 1));
      j[k] = (node_t)(rng() % ((std::uint64_t)top + 1));
    }
    if (n && round % 5 == 0) i[rng() % n] = MAX_LABEL;
    std::uint64_t s = rng() % ((std::uint64_t)top + 1);
    if (round % 4 == 0) s = ~std::uint64_t(0);  // no source
    if (n && round % 4 == 1) (rng() % 2 ? i : j)[rng() % n] = (node_t)s;
    BatchFacts want;
    for (std::size_t k = 0; k < n; ++k) {
      want.labels |= i[k] | j[k];
      want.largest = std::max({want.largest, i[k], j[k]});
      want.source = want.source || i[k] == s || j[k] == s;
    }
    const BatchFacts got = batch_facts(i.data(), j.data(), n, s);
    ASSERT_EQ(got.labels, want.labels) << round;
    ASSERT_EQ(got.largest, want.largest) << round;
    ASSERT_EQ(got.source, want.source) << round;
  }
}
}  // namespace

namespace {
// The choice of every pass and kernel from the facts of the pass, with the
// default tuning, on both sides of every threshold: moving one (a default
// of SearchTuning, kRegisterFilterMax or kOneFilterMax) fails a row.
TEST(Hopstats, KernelChoiceByTheFactsOfAPass) {
  const std::uint64_t N = 1000000;
  const struct {
    std::uint64_t seen;
    bool vector;
    Pass want;
  } passes[] = {
      {32768, true, Pass::filtered},      {32769, true, Pass::plain},
      {32768, false, Pass::filtered},     {32769, false, Pass::plain},
      {N - 32768, false, Pass::unreached}, {N - 32769, false, Pass::plain},
      {N - 32768, true, Pass::plain},      {N - 1, true, Pass::plain},
  };
  for (const auto& p : passes)
    EXPECT_EQ(choose_pass(p.seen, N, p.vector, {}), p.want) << "seen " << p.seen << " vector " << p.vector;

  using enum Pass;
  using enum Where;
  const struct {
    const char* what;
    PassFacts facts;
    const char* want;
  } rows[] = {
      // The plain store.
      {"vector, 64 seen", {.pass = filtered, .vector = true, .seen = 64}, "register_one"},
      {"vector, 65 seen", {.pass = filtered, .vector = true, .seen = 65}, "register_both"},
      {"vector, 1024 seen", {.pass = filtered, .vector = true, .seen = 1024}, "register_both"},
      {"vector, 1025 seen", {.pass = filtered, .vector = true, .seen = 1025}, "vector_scan"},
      {"scalar, 256 seen", {.pass = filtered, .seen = 256}, "byte_seen"},
      {"scalar, 257 seen", {.pass = filtered, .seen = 257}, "seen"},
      {"scalar, 2048 seen", {.pass = filtered, .seen = 2048}, "seen"},
      {"scalar, 2049 seen", {.pass = filtered, .seen = 2049}, "dense_seen"},
      {"unreached pass", {.pass = unreached, .seen = N - 10}, "dense_unreached"},
      {"vector plain pass", {.pass = plain, .vector = true, .seen = 40000}, "vector_plain"},
      {"scalar plain pass", {.pass = plain, .seen = 40000}, "plain"},
      // A bucket on the state array, scalar.
      {"window of 256 front",
       {.pass = filtered, .seen = 300, .where = bucket_near, .bucket_edges = 4096, .window_front = 256},
       "byte_front"},
      {"window of 257 front",
       {.pass = filtered, .seen = 300, .where = bucket_near, .bucket_edges = 4096, .window_front = 257},
       "front"},
      {"window of 2049 front",
       {.pass = filtered, .seen = 3000, .where = bucket_near, .bucket_edges = 4096, .window_front = 2049},
       "dense_front"},
      {"small bucket, filtered",
       {.pass = filtered, .seen = 300, .where = bucket_near, .bucket_edges = 4095, .window_front = 10},
       "seen"},
      {"plain, 32768 seen in the window",
       {.pass = plain, .seen = 40000, .where = bucket_near, .bucket_edges = 4096, .window_seen = 32768,
        .window_front = 2048},
       "front"},
      {"plain, few seen, 2049 front",
       {.pass = plain, .seen = 40000, .where = bucket_near, .bucket_edges = 4096, .window_seen = 32768,
        .window_front = 2049},
       "dense_front"},
      {"plain, 32769 seen in the window",
       {.pass = plain, .seen = 40000, .where = bucket_near, .bucket_edges = 4096, .window_seen = 32769},
       "plain"},
      {"plain, small bucket",
       {.pass = plain, .seen = 40000, .where = bucket_near, .bucket_edges = 4095, .window_seen = 10},
       "plain"},
      {"unreached pass, bucket",
       {.pass = unreached, .seen = N - 10, .where = bucket_near, .bucket_edges = 4096}, "dense_unreached"},
      // A bucket on the state array, vector.
      {"vector plain, few seen in the window",
       {.pass = plain, .vector = true, .seen = 40000, .where = bucket_near, .bucket_edges = 4096,
        .window_seen = 32768},
       "vector_scan"},
      {"vector plain, 32769 seen in the window",
       {.pass = plain, .vector = true, .seen = 40000, .where = bucket_near, .bucket_edges = 4096,
        .window_seen = 32769},
       "vector_plain"},
      {"vector plain, small bucket",
       {.pass = plain, .vector = true, .seen = 40000, .where = bucket_near, .bucket_edges = 4095},
       "vector_plain"},
      {"vector filtered, 64 seen",
       {.pass = filtered, .vector = true, .seen = 64, .where = bucket_near, .bucket_edges = 10}, "register_one"},
      {"vector filtered, 65 seen",
       {.pass = filtered, .vector = true, .seen = 65, .where = bucket_near, .bucket_edges = 10},
       "register_both"},
      {"vector filtered, 1025 seen",
       {.pass = filtered, .vector = true, .seen = 1025, .where = bucket_near, .bucket_edges = 10},
       "vector_scan"},
      // A bucket whose ranges lie apart: in place while small, else a window.
      {"apart, 4095 edges, filtered",
       {.pass = filtered, .vector = true, .seen = 64, .where = bucket_apart, .bucket_edges = 4095},
       "apart_filtered"},
      {"apart, 4095 edges, unreached",
       {.pass = unreached, .seen = N - 10, .where = bucket_apart, .bucket_edges = 4095}, "apart_filtered"},
      {"apart, 4095 edges, plain",
       {.pass = plain, .vector = true, .seen = 40000, .where = bucket_apart, .bucket_edges = 4095},
       "apart_plain"},
      {"apart, 4096 edges",
       {.pass = filtered, .seen = 300, .where = bucket_apart, .bucket_edges = 4096, .window_front = 10},
       "byte_front"},
  };
  for (const auto& row : rows) EXPECT_STREQ(kernel_name(choose_kernel(row.facts, {})), row.want) << row.what;
}
}  // namespace

// ---- the reader and the passes on several threads ---------------------------

namespace {

const unsigned kThreadCounts[] = {1, 2, 3, 7};

// Graphs of every shape the threads meet: sparse and dense, deep (a path
// with chords, which ends on the lists), many small components, labels
// past 2^20 (buckets with the default layout) and past 2^25 (edges that stay
// in the plain store beside the buckets).
Edges threaded_graph(std::mt19937& rng, int kind) {
  Edges edges;
  auto some = [&](node_t span, unsigned m) {
    for (unsigned e = 0; e < m; ++e) {
      const node_t a = rng() % span, b = rng() % 12 == 0 ? a : (node_t)(rng() % span);
      edges.push_back({a, b});
    }
  };
  switch (kind) {
    case 0: some(5000, 6000); break;    // sparse: many nodes unreached
    case 1: some(3000, 40000); break;   // dense
    case 2:                             // deep
      for (node_t v = 1; v < 4000; ++v) edges.push_back({v - 1, v});
      for (int k = 0; k < 30; ++k) edges.push_back({(node_t)(rng() % 4000), (node_t)(rng() % 4000)});
      break;
    case 3:  // many components: pairs, triangles and a few larger ones
      for (node_t c = 0; c < 3000; ++c) {
        const node_t b = 4 * c;
        edges.push_back({b, b + 1});
        if (c % 2) edges.push_back({b + 1, b + 2});
        if (c % 3 == 0) edges.push_back({b + 2, b});
        if (c % 50 == 0) edges.push_back({b, (node_t)(4 * (rng() % 3000))});
      }
      break;
    case 4:  // labels past 2^20, with hubs
      some((1u << 20) + 40000, 30000);
      for (int k = 0; k < 2000; ++k) edges.push_back({7, (node_t)(rng() % ((1u << 20) + 40000))});
      break;
    case 5:  // labels past 2^25: those edges stay in the plain store
      some(1u << 21, 20000);
      for (int k = 0; k < 3000; ++k)
        edges.push_back({(node_t)(rng() % (1u << 21)), (node_t)((1u << 25) + rng() % 5000)});
      break;
  }
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

TEST(Hopstats, ThreadedReadAndPassesMatchListSearch) {
  std::mt19937 rng(4242);
  TempDir dir;
  // The default layout, and small ranges (hundreds of buckets, some edges
  // in the plain store before the first bucket and past the last range).
  const BucketLayout layouts[] = {{}, {.range_bits = 6, .from = 500, .max_ranges = 40}};
  // The passes of every kind: the defaults, the filtered and the plain
  // pass throughout, the unreached pass, the scalar kernels, and the lists
  // after two passes.
  const SearchTuning tunings[] = {{.parallel_always = true},
                                  {.filter_max = 0, .max_passes = 10, .parallel_always = true},
                                  {.filter_max = 1u << 30, .max_passes = 10, .parallel_always = true},
                                  {.filter_max = 300, .max_passes = 10, .vector = false, .window_min = 12,
                                   .dense_min = 0, .parallel_always = true},
                                  {.filter_max = 32768, .max_passes = 2, .parallel_always = true},
                                  {.vector = true, .portable_vector = true, .parallel_always = true}};
  for (int kind = 0; kind < 6; ++kind) {
    const Edges edges = threaded_graph(rng, kind);
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(edges, r, adj);
    const std::string path = dir.file("t" + std::to_string(kind) + ".txt", edge_text(edges));
    const node_t sources[] = {edges[0].first, 7, (node_t)(rng() % N)};
    for (node_t s : sources) {
      const std::vector<node_t> want = literal::hop_distances(N, adj.data(), r.data(), s);
      const std::string line = literal::hopstats_line(want, N);
      for (std::size_t l = 0; l < std::size(layouts); ++l) {
        // The graphs past 2^25 take a state array of 8 MB a thread: one
        // tuning of each, on the default layout.
        if (kind == 5 && (l || s != sources[0])) continue;
        for (std::size_t t = 0; t < std::size(tunings); ++t) {
          if (kind == 5 && t) continue;
          for (unsigned T : kThreadCounts) {
            set_thread_count(T);
            FILE* f = std::fopen(path.c_str(), "r");
            // One share a thread, or four of them.
            EdgeGraph eg = read_edge_graph(f, s, layouts[l],
                                           {.min_bytes = 0, .shares_per_thread = t % 2 ? 4u : 1u, .share_min_bytes = 1000});
            std::fclose(f);
            const std::string where = "kind " + std::to_string(kind) + " source " + std::to_string(s) +
                                      " layout " + std::to_string(l) + " tuning " + std::to_string(t) +
                                      " threads " + std::to_string(T);
            ASSERT_EQ(eg.N, N) << where;
            ASSERT_EQ(eg.edges, edges.size()) << where;
            ASSERT_EQ(eg.E.size() + eg.B.size(), edges.size()) << where;
            std::vector<node_t> dist(N);
            const std::vector<std::uint64_t> sizes = level_sizes(eg, s, dist.data(), tunings[t]);
            ASSERT_EQ(dist, want) << where;
            ASSERT_EQ(printed([&](FILE* out) { dump_level_sizes(out, sizes, N); }), line) << where;
          }
        }
      }
    }
  }
  set_thread_count(0);
}

// The threads read the common lines of their shares; from the first line
// that needs the general rules on, the file is read as by one thread. The
// edges must be those of one thread wherever such a line falls: the first
// line, a share's first line, the last line, a last line without its
// newline, many of them.
TEST(Hopstats, ThreadedReaderKeepsEveryEdgeAroundUncommonLines) {
  std::mt19937 rng(77);
  TempDir dir;
  Edges edges;
  for (int e = 0; e < 6000; ++e) edges.push_back({(node_t)(rng() % 2500), (node_t)(rng() % 2500)});
  std::vector<std::string> lines;
  for (auto [a, b] : edges) lines.push_back(std::to_string(a) + " " + std::to_string(b) + "\n");
  // Lines the common form does not take but which read as the same edge
  // (or as none).
  auto uncommon = [](const std::string& l, int k) {
    switch (k % 5) {
      case 0: return "# a comment\n" + l;
      case 4: return "#" + std::string(240, 'c') + "\n" + l;  // a comment past a piece's end, at times
      case 1: return l.substr(0, l.size() - 1) + "\r\n";  // a DOS line end
      case 2: return l.substr(0, l.size() - 1) + " and further tokens past the first thirty-two bytes\n";
      default: return "  " + l;  // leading blanks
    }
  };
  struct Row {
    const char* what;
    std::vector<std::size_t> at;  // the lines made uncommon
    bool no_last_newline;
  };
  const std::size_t n = lines.size();
  const Row rows[] = {{"none", {}, false},
                      {"first line", {0}, false},
                      {"second line", {1}, false},
                      {"about where a share of two begins", {n / 2, n / 2 + 1}, false},
                      {"about where shares of three and seven begin", {n / 3, n / 7, 2 * n / 7}, false},
                      {"last line", {n - 1}, false},
                      {"no newline at the end", {}, true},
                      {"every hundredth line", {}, false}};
  for (const Row& row : rows) {
    std::vector<std::size_t> at = row.at;
    if (std::string(row.what) == "every hundredth line")
      for (std::size_t k = 50; k < n; k += 100) at.push_back(k);
    std::vector<std::string> text = lines;
    for (std::size_t k = 0; k < at.size(); ++k) text[at[k]] = uncommon(text[at[k]], (int)k + (int)at[k]);
    std::string all;
    for (const std::string& l : text) all += l;
    if (row.no_last_newline) all.pop_back();
    const std::string path = dir.file("u.txt", all);
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(edges, r, adj);
    for (node_t s : {edges[0].first, edges[n - 1].second}) {
      const std::vector<node_t> want = literal::hop_distances(N, adj.data(), r.data(), s);
      // Pieces of 128 KB (the whole share at once), and small ones, so that
      // lines and comments fall across the ends of pieces.
      for (std::size_t piece : {std::size_t(128) << 10, std::size_t(300), std::size_t(1000)})
        for (unsigned T : kThreadCounts) {
          set_thread_count(T);
          FILE* f = std::fopen(path.c_str(), "r");
          EdgeGraph eg = read_edge_graph(
              f, s, {}, {.min_bytes = 0, .piece_bytes = piece, .shares_per_thread = 4, .share_min_bytes = piece});
          std::fclose(f);
          const std::string where = std::string(row.what) + ", pieces of " + std::to_string(piece) + ", threads " +
                                    std::to_string(T);
          ASSERT_EQ(eg.edges, n) << where;
          ASSERT_EQ(eg.N, N) << where;
          std::vector<node_t> dist(N);
          level_sizes(eg, s, dist.data(), {.parallel_always = true});
          ASSERT_EQ(dist, want) << where << ", source " << s;
        }
    }
  }
  set_thread_count(0);
}

// The program on files large enough for the threads: what it prints on
// both streams and its status are those of one thread, also where a late
// line is malformed, where lines are warned about (more than are shown),
// where a comment comes first and where the last newline is missing.
TEST(Hopstats, ProgramOnThreadsPrintsWhatOneThreadPrints) {
  std::mt19937 rng(99);
  TempDir dir;
  std::vector<std::string> lines;
  for (int e = 0; e < 110000; ++e)
    lines.push_back(std::to_string(rng() % 40000) + " " + std::to_string(rng() % 40000) + "\n");
  auto file = [&](const std::string& name, const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> t = lines;
    edit(t);
    std::string all;
    for (const std::string& l : t) all += l;
    return dir.file(name, all);
  };
  struct Row {
    std::string what, path;
    int status;
  };
  const Row rows[] = {
      {"plain", file("plain.txt", [](auto&) {}), 0},
      {"malformed late line", file("bad.txt", [](auto& t) { t[100001] = "5\n"; }), 7},
      {"malformed line, warned lines before it",
       file("warnbad.txt", [](auto& t) {
         t[30000] = "3x 4\n";
         t[105000] = "12\n";
       }),
       7},
      {"warnings, more than are shown",
       file("warn.txt",
            [](auto& t) {
              for (std::size_t k = 1000; k < t.size(); k += 9000) t[k] = "7x " + t[k];
            }),
       0},
      {"comment first", file("comment.txt", [](auto& t) { t[0] = "# from to\n" + t[0]; }), 0},
      {"comments throughout, one at a share's cut",
       file("comments.txt",
            [](auto& t) {
              for (std::size_t k = 3; k < t.size(); k += 4999) t[k] = "#" + std::string(200, 'c') + "\n" + t[k];
            }),
       0},
      // Cut at 255 bytes: its rest is a data line of its own, warned about.
      {"a comment longer than a line",
       file("longcomment.txt", [](auto& t) { t[60000] = "#" + std::string(254, 'c') + "5 6\n" + t[60000]; }), 0},
      {"no last newline", file("nolast.txt", [](auto& t) { t.back().pop_back(); }), 0},
  };
  for (const Row& row : rows) {
    ASSERT_GE(read_file(row.path).size(), ReadSplit{}.min_bytes) << row.what;
    setenv("PLEXUS_THREADS", "1", 1);
    const RunResult one = run_prog("hopstats", {row.path, "3"});
    EXPECT_EQ(one.status, row.status) << row.what << ": " << one.err;
    if (row.status == 7) {
      EXPECT_NE(one.err.find("line "), std::string::npos) << one.err;
    }
    for (unsigned T : {2u, 3u, 7u}) {
      setenv("PLEXUS_THREADS", std::to_string(T).c_str(), 1);
      const RunResult r = run_prog("hopstats", {row.path, "3"});
      EXPECT_EQ(r.out, one.out) << row.what << ", threads " << T;
      EXPECT_EQ(r.err, one.err) << row.what << ", threads " << T;
      EXPECT_EQ(r.status, one.status) << row.what << ", threads " << T;
    }
  }
  unsetenv("PLEXUS_THREADS");
}

}  // namespace

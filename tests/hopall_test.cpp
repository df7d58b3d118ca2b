#include "hopall.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "rng.h"
#include "slap.h"

namespace {

Graph lists_of(const std::string& text) {
  FILE* f = text_stream(text);
  Graph g = read_graph(f, Form::undirected);
  std::fclose(f);
  return g;
}

// The reference: one plain breadth-first search per source, counting the
// other nodes at each distance.
std::vector<std::uint64_t> plain_counts(const Graph& g, const std::vector<node_t>& sources) {
  std::vector<std::uint64_t> at(1, 0);
  std::vector<std::int64_t> dist(g.N);
  std::vector<node_t> queue(g.N);
  for (node_t s : sources) {
    std::fill(dist.begin(), dist.end(), -1);
    dist[s] = 0;
    std::size_t head = 0, tail = 0;
    queue[tail++] = s;
    while (head < tail) {
      const node_t u = queue[head++];
      for (offset_t p = g.r_slap[u]; p < g.r_slap[u + 1]; ++p) {
        const node_t v = g.J_slap[p];
        if (dist[v] >= 0) continue;
        dist[v] = dist[u] + 1;
        queue[tail++] = v;
        if (at.size() <= (std::size_t)dist[v]) at.resize(dist[v] + 1, 0);
        ++at[dist[v]];
      }
    }
  }
  return at;
}

// A random multigraph with loops, repeated edges, isolated labels and
// several components: `n` labels, `m` edges among the first 3n/4 labels
// split into two halves that no edge joins.
std::string random_graph(std::mt19937& rng, int n, int m) {
  std::ostringstream s;
  const int half = std::max(1, 3 * n / 8);
  for (int e = 0; e < m; ++e) {
    const int base = (rng() % 2) ? half : 0;
    const int a = base + (int)(rng() % half), b = base + (int)(rng() % half);
    s << a << ' ' << (rng() % 10 == 0 ? a : b) << '\n';
    if (rng() % 10 == 0) s << a << ' ' << b << '\n';
  }
  s << n - 1 << ' ' << n - 1 << '\n';  // the largest label, alone with a loop
  return s.str();
}

// Every way of running the batches gives the plain searches' counts: all
// sources, pushed levels only, pulled levels only, samples of several
// batches with a partial last one, and a source repeated in a batch.
TEST(Hopall, BatchedSearchesCountWhatPlainSearchesCount) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const int n = 2 + (int)(rng() % 300);
    const int m = (int)(rng() % (3 * n));
    const Graph g = lists_of(random_graph(rng, n, m));
    std::vector<node_t> some;
    for (node_t v = 0; v < g.N; ++v)
      if (rng() % 3 == 0) some.push_back(v);
    if (!some.empty()) some.push_back(some[0]);
    for (const std::vector<node_t>& src : {all_sources(g.N), some}) {
      const std::vector<std::uint64_t> want = plain_counts(g, src);
      for (unsigned alpha : {kHopPullAlpha, 0u, UINT_MAX}) {
        const HopCounts c = hop_counts(g.J_slap.data(), g.r_slap.data(), g.N, src, alpha);
        EXPECT_EQ(c.at, want) << "round " << round << " alpha " << alpha << " sources "
                              << src.size();
        EXPECT_EQ(c.sources, src.size());
      }
    }
  }
}

TEST(Hopall, PushOrPull) {
  struct Row {
    std::uint64_t frontier_entries, entries;
    unsigned alpha;
    bool pulls;
  };
  const Row rows[] = {
      {1, 1000, kHopPullAlpha, false},   {124, 1000, 8, false}, {125, 1000, 8, true},
      {1000, 1000, 0, false},            {1, 4294967295u, UINT_MAX, true},
      {0, 1000, UINT_MAX, false},        {4294967295u, 4294967295u, UINT_MAX, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(hop_level_pulls(r.frontier_entries, r.entries, r.alpha), r.pulls)
        << r.frontier_entries << " of " << r.entries << ", alpha " << r.alpha;
}

// The report as a map from key to value (the "hops" lines as "hops d").
std::map<std::string, std::string> report(const std::string& out) {
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) {
      m["#"] = line;
      continue;
    }
    const std::size_t sp = line.rfind(' ');
    m[line.substr(0, sp)] = line.substr(sp + 1);
  }
  return m;
}

std::string edges_of(const std::vector<std::pair<int, int>>& e) {
  std::string s;
  for (auto [a, b] : e) s += std::to_string(a) + " " + std::to_string(b) + "\n";
  return s;
}

// Families with closed forms: the count of ordered pairs at each distance,
// and through it the sum, the diameter and the efficiency.
TEST(Hopall, ClosedFormFamilies) {
  struct Family {
    std::string name;
    std::string edges;
    std::map<int, std::uint64_t> at;
  };
  std::vector<Family> fams;
  {
    const int n = 9;  // path of 9 nodes: 2(n - d) ordered pairs at distance d
    std::vector<std::pair<int, int>> e;
    for (int i = 0; i + 1 < n; ++i) e.push_back({i, i + 1});
    Family f{"path 9", edges_of(e), {}};
    for (int d = 1; d < n; ++d) f.at[d] = 2 * (n - d);
    fams.push_back(f);
  }
  for (int n : {7, 8}) {  // ring: 2n pairs at each d < n/2, n at d = n/2 for even n
    std::vector<std::pair<int, int>> e;
    for (int i = 0; i < n; ++i) e.push_back({i, (i + 1) % n});
    Family f{"ring " + std::to_string(n), edges_of(e), {}};
    for (int d = 1; 2 * d <= n; ++d) f.at[d] = 2 * d == n ? n : 2 * n;
    fams.push_back(f);
  }
  {
    const int L = 6;  // star: 2L pairs at distance 1, L(L-1) at 2
    std::vector<std::pair<int, int>> e;
    for (int i = 1; i <= L; ++i) e.push_back({0, i});
    fams.push_back({"star 6", edges_of(e), {{1, 2 * L}, {2, L * (L - 1)}}});
  }
  {
    const int n = 6;  // complete graph: every pair at distance 1
    std::vector<std::pair<int, int>> e;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) e.push_back({j, i});
    fams.push_back({"complete 6", edges_of(e), {{1, n * (n - 1)}}});
  }
  {
    const int a = 4, b = 5;  // grid: pairs at offsets (dx, dy), |dx| + |dy| = d
    std::vector<std::pair<int, int>> e;
    for (int x = 0; x < a; ++x)
      for (int y = 0; y < b; ++y) {
        if (x + 1 < a) e.push_back({x * b + y, (x + 1) * b + y});
        if (y + 1 < b) e.push_back({x * b + y, x * b + y + 1});
      }
    Family f{"grid 4x5", edges_of(e), {}};
    for (int dx = -(a - 1); dx < a; ++dx)
      for (int dy = -(b - 1); dy < b; ++dy)
        if (dx || dy) f.at[std::abs(dx) + std::abs(dy)] += (a - std::abs(dx)) * (b - std::abs(dy));
    fams.push_back(f);
  }
  for (const Family& f : fams) {
    const RunResult r = run_prog("hopall", {"-"}, f.edges);
    ASSERT_EQ(r.status, 0) << f.name << ": " << r.err;
    const auto m = report(r.out);
    std::uint64_t pairs = 0, sum = 0;
    double harmonic = 0;
    int diameter = 0;
    for (auto [d, c] : f.at) {
      EXPECT_EQ(m.at("hops " + std::to_string(d)), std::to_string(c)) << f.name << " d " << d;
      pairs += c;
      sum += c * d;
      harmonic += (double)c / d;
      diameter = d;
    }
    const std::uint64_t N = std::stoull(m.at("nodes"));
    EXPECT_EQ(m.at("pairs"), std::to_string(N * (N - 1))) << f.name;
    EXPECT_EQ(m.at("reachable"), std::to_string(pairs)) << f.name;
    EXPECT_EQ(m.at("unreachable"), "0") << f.name;
    EXPECT_EQ(m.at("distance_sum"), std::to_string(sum)) << f.name;
    EXPECT_EQ(m.at("diameter"), std::to_string(diameter)) << f.name;
    EXPECT_EQ(m.count("hops " + std::to_string(diameter + 1)), 0u) << f.name;
    EXPECT_NEAR(std::stod(m.at("average")), (double)sum / pairs, 1e-9) << f.name;
    EXPECT_NEAR(std::stod(m.at("efficiency")), harmonic / (N * (N - 1)), 1e-9) << f.name;
  }
}

// Whole reports worked out by hand.
TEST(Hopall, KnownReports) {
  struct Case {
    const char* name;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      // Two components: the path 5-0-1-2 gives 6 ordered pairs at 1, 4 at
      // 2 and 2 at 3, the edge 3-4 two at 1; 30 - 14 = 16 pairs are
      // unreachable; the efficiency is (8 + 4/2 + 2/3) / 30. The loop and
      // the repeated edges change nothing.
      {"components",
       "0 1\n1 2\n3 4\n3 4\n2 2\n0 5\n0 5\n",
       "# hopall: exact, all 6 sources\nnodes 6\nsources 6\npairs 30\nreachable 14\n"
       "unreachable 16\ndistance_sum 22\naverage 1.571428571\ndiameter 3\n"
       "efficiency 0.3555555556\nhops 1 8\nhops 2 4\nhops 3 2\n"},
      {"isolated labels only reach nobody", "3 3\n",
       "# hopall: exact, all 4 sources\nnodes 4\nsources 4\npairs 12\nreachable 0\n"
       "unreachable 12\ndistance_sum 0\naverage -nan\ndiameter 0\nefficiency 0\n"},
      {"one node: no pair", "0 0\n",
       "# hopall: exact, all 1 sources\nnodes 1\nsources 1\npairs 0\nreachable 0\n"
       "unreachable 0\ndistance_sum 0\naverage -nan\ndiameter 0\nefficiency -nan\n"},
      {"empty", "# nothing\n",
       "# hopall: exact, all 0 sources\nnodes 0\nsources 0\npairs 0\nreachable 0\n"
       "unreachable 0\ndistance_sum 0\naverage -nan\ndiameter 0\nefficiency -nan\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_prog("hopall", {"-"}, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST(Hopall, ArgumentErrors) {
  TempDir d;
  const std::string g = d.file("g.txt", "0 1\n1 2\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{g, "SAMPEL", "3"}, "Unknown keyword 'SAMPEL': the only keyword is SAMPLE -- Exiting!!!\n"},
      {{g, "SAMPLE"}, "SAMPLE needs a number of sources larger than 0 -- Exiting!!!\n"},
      {{g, "sample", "0"}, "SAMPLE needs a number of sources larger than 0 -- Exiting!!!\n"},
      {{g, "SAMPLE", "-4"}, "SAMPLE needs a number of sources larger than 0 -- Exiting!!!\n"},
      {{g, "SAMPLE", "many"}, "SAMPLE needs a number of sources larger than 0 -- Exiting!!!\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_prog("hopall", c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }
  // The file is opened before the arguments are looked at.
  EXPECT_EQ(run_prog("hopall", {d.path() + "/missing", "SAMPEL"}).status, 2);
}

// Ten million labels make the words of a batch 320 MB: the out-of-memory
// exit, with nothing on standard output.
TEST(Hopall, OutOfMemory) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  lim.mem_limit = 160ull << 20;
  const RunResult r = run_prog("hopall", {"-", "SAMPLE", "1"}, "0 10000000\n", lim);
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Cannot allocate memory for ", 0), 0u) << r.err;
}

TEST(Hopall, SampledSourcesAreDistinctAndSorted) {
  for (node_t N : {1u, 5u, 64u, 1000u}) {
    for (node_t s : {1u, 2u, 63u, 64u, 65u, 999u}) {
      if (s > N) continue;
      plexus_srand(N + s);
      const std::vector<node_t> v = sample_sources(N, s);
      ASSERT_EQ(v.size(), s);
      EXPECT_EQ(std::set<node_t>(v.begin(), v.end()).size(), s);
      EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
      EXPECT_LT(v.back(), N);
    }
  }
  // Every node is drawn about as often as every other.
  std::vector<int> hits(10, 0);
  plexus_srand(3);
  for (int t = 0; t < 2000; ++t)
    for (node_t v : sample_sources(10, 3)) ++hits[v];
  for (int h : hits) EXPECT_NEAR(h, 600, 90);
}

// On a ring every node sees the same distances, so any sample gives the
// exact average and the exact counts scaled by s / N; the seed fixes the
// sample, and a sample of N or more sources is the exact run.
TEST(Hopall, SampleEstimates) {
  std::string ring;
  const int n = 1000;
  for (int i = 0; i < n; ++i) ring += std::to_string(i) + " " + std::to_string((i + 1) % n) + "\n";
  TempDir d;
  const std::string g = d.file("ring.txt", ring);
  setenv("PLEXUS_SEED", "42", 1);
  const RunResult a = run_prog("hopall", {g, "SAMPLE", "70"});
  const RunResult b = run_prog("hopall", {g, "SAMPLE", "70"});
  const RunResult all = run_prog("hopall", {g, "SAMPLE", "1000"});
  unsetenv("PLEXUS_SEED");
  const RunResult exact = run_prog("hopall", {g});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(all.out, exact.out);
  const auto m = report(a.out), e = report(exact.out);
  EXPECT_EQ(m.at("#"), "# hopall: estimate from 70 of 1000 sources drawn with seed 42");
  EXPECT_EQ(e.at("#"), "# hopall: exact, all 1000 sources");
  EXPECT_EQ(m.at("sources"), "70");
  EXPECT_EQ(m.at("pairs"), std::to_string(70 * 999));
  EXPECT_EQ(m.at("average"), e.at("average"));
  EXPECT_EQ(m.at("diameter"), "500");
  EXPECT_EQ(m.at("hops 1"), "140");
  EXPECT_EQ(m.at("hops 500"), "70");
  EXPECT_NEAR(std::stod(m.at("efficiency")), std::stod(e.at("efficiency")), 1e-12);
}

}  // namespace

#include "brokerload.h"
#include "brokerload_chunked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brokerload_literal.h"
#include "harness.h"
#include "slap.h"
#include "slap_literal.h"
#include "textout.h"
#include "threads.h"

namespace {
struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> range;
  std::string out;
  int status;
};

TEST(Brokerload, CommandLineContract) {
  const std::string path4 = "0 1\n1 2\n2 3\n";
  const std::string zeros4 = "0\n0\n0\n0\n";
  const Case cases[] = {
      {"path of three", "0 1\n1 2\n", {}, "0\n2\n0\n", 0},
      {"full range", path4, {}, "0\n4\n4\n0\n", 0},
      {"start only", path4, {"2"}, "0\n2\n2\n0\n", 0},
      {"single source", path4, {"0", "0"}, "0\n2\n1\n0\n", 0},
      {"single inner source", path4, {"1", "1"}, "0\n0\n1\n0\n", 0},
      {"end -1 is the last node", path4, {"1", "-1"}, "0\n2\n3\n0\n", 0},
      {"other negative end is unsigned", path4, {"1", "-7"}, "0\n2\n3\n0\n", 0},
      {"end past the last node", path4, {"1", "100"}, "0\n2\n3\n0\n", 0},
      {"not numbers are 0", path4, {"x", "y"}, "0\n2\n1\n0\n", 0},
      {"negative start", path4, {"-1"}, zeros4, 0},
      {"start N", path4, {"4", "-1"}, zeros4, 0},
      {"start after end", path4, {"3", "2"}, zeros4, 0},
      {"empty graph", "", {}, "", 0},
      {"empty graph with a range", "# none\n", {"5", "9"}, "", 0},
      {"pair component gets nothing", "0 1\n2 3\n3 4\n", {}, "0\n0\n0\n2\n0\n", 0},
      // The doubled edge 0-1 gives two of the three shortest paths 0 -> 2.
      {"parallel edges are paths", "0 1\n1 2\n2 3\n3 0\n1 0\n", {"0", "0"},
       "0\n0.666667\n0\n0.333333\n", 0},
      {"self-loops change nothing", "0 1\n1 1\n1 2\n2 2\n2 3\n", {}, "0\n4\n4\n0\n", 0},
      {"malformed line", "0 1\n1\n", {}, "", 7},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    RunResult r = run_prog("brokerload", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(without_warnings(r.err), "") << c.name;
    }
  }

  // Values through "%g": the centre of a star of 1001 leaves lies on
  // 1001 * 1000 ordered pairs.
  std::string star;
  for (int i = 1; i <= 1001; ++i) star += "0 " + std::to_string(i) + "\n";
  RunResult s = run_prog("brokerload", {"-"}, star);
  EXPECT_EQ(s.out.substr(0, 10), "1.001e+06\n");
  EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 1002);
}

TEST(Brokerload, FilesUsageAndOutputErrors) {
  TempDir d;
  std::string f = d.file("g.txt", "0 1\n1 2\n");
  EXPECT_EQ(run_prog("brokerload", {f, "0", "-1"}).out, "0\n2\n0\n");

  const std::string line = "\nUsage: " + bin("brokerload") + " <graph_in> [<node_start> [<node_end>]]\n\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {f, "0", "1", "2"}}) {
    RunResult u = run_prog("brokerload", args);
    EXPECT_EQ(u.status, 1);
    EXPECT_NE(u.out.find("-*- brokerload -*-"), std::string::npos);
    ASSERT_GE(u.out.size(), line.size());
    EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);
  }

  RunResult m = run_prog("brokerload", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");

  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("brokerload", {f}, "", full).status, 5);
}

TEST(Brokerload, OutOfMemoryIsReported) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  lim.mem_limit = 256ull << 20;
  RunResult r = run_prog("brokerload", {"-"}, "0 2000000000\n", lim);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}

std::string print_literal(const std::vector<double>& v) {
  std::string out;
  char buf[64];
  for (double x : v) {
    std::snprintf(buf, sizeof buf, "%g\n", x);
    out += buf;
  }
  return out;
}

std::string print_fast(const std::vector<double>& v) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  dump_cB(mem, v.data(), (node_t)v.size());
  std::fclose(mem);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

struct Edges {
  std::vector<node_t> I, J;
  std::string text() const {
    std::string t;
    for (std::size_t e = 0; e < I.size(); ++e)
      t += std::to_string(I[e]) + " " + std::to_string(J[e]) + "\n";
    return t;
  }
};

// Random multigraphs with self-loops and parallel edges: sparse ones;
// layered ones (edges between consecutive layers) where many nodes have
// several shortest paths and several predecessors; and dense bipartite ones
// with every edge repeated, where a source has more predecessor entries
// than four per node (2ab for K_{a,b} doubled).
Edges random_multigraph(std::mt19937& rng) {
  Edges g;
  const unsigned n = 2 + rng() % 60;
  auto add = [&](node_t a, node_t b) {
    for (int rep = rng() % 4 == 0 ? 2 : 1; rep > 0; --rep) {
      if (rng() % 2) std::swap(a, b);
      g.I.push_back(a);
      g.J.push_back(b);
    }
  };
  const unsigned kind = rng() % 5;
  if (kind == 4) {
    const unsigned a = 6 + rng() % 6, b = 6 + rng() % 6;
    for (unsigned i = 0; i < a; ++i)
      for (unsigned j = 0; j < b; ++j)
        for (int rep = 2 + rng() % 2; rep > 0; --rep) {
          g.I.push_back(i);
          g.J.push_back(a + j);
        }
    if (rng() % 2) {  // a self-loop and a pendant node
      g.I.push_back(0);
      g.J.push_back(0);
      g.I.push_back(a + b);
      g.J.push_back(1);
    }
  } else if (kind < 2) {
    const unsigned m = rng() % (3 * n + 1);
    for (unsigned e = 0; e < m; ++e) {
      node_t a = rng() % n;
      add(a, rng() % 5 == 0 ? a : rng() % n);
    }
  } else {
    std::vector<node_t> label(n);
    for (unsigned i = 0; i < n; ++i) label[i] = i;
    std::shuffle(label.begin(), label.end(), rng);
    const unsigned width = 3 + rng() % 5;
    for (unsigned i = width; i < n; ++i) {
      const unsigned layer = i / width;
      for (int k = 1 + rng() % 2; k > 0; --k)
        add(label[i], label[(layer - 1) * width + rng() % width]);
      if (rng() % 6 == 0) add(label[i], label[i]);
      if (rng() % 8 == 0) add(label[i], label[std::min<unsigned>(n - 1, layer * width + rng() % width)]);
    }
  }
  std::vector<std::size_t> order(g.I.size());
  for (std::size_t e = 0; e < order.size(); ++e) order[e] = e;
  std::shuffle(order.begin(), order.end(), rng);
  Edges h;
  for (std::size_t e : order) {
    h.I.push_back(g.I[e]);
    h.J.push_back(g.J[e]);
  }
  return h;
}

// The undirected lists as the edge-list reader defines them: the edges,
// then the edges reversed, distributed by first endpoint.
node_t undirected_lists(const Edges& g, std::vector<offset_t>& r, std::vector<node_t>& adj) {
  std::vector<node_t> I2 = g.I, J2 = g.J;
  I2.insert(I2.end(), g.J.begin(), g.J.end());
  J2.insert(J2.end(), g.I.begin(), g.I.end());
  return convert_ij2slap(I2.data(), J2.data(), (offset_t)I2.size(), r, adj);
}

TEST(Brokerload, MatchesLiteralAlgorithmOnRandomMultigraphs) {
  std::mt19937 rng(2024);
  for (int k = 0; k < 400; ++k) {
    Edges g = random_multigraph(rng);
    if (g.I.empty()) continue;
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(g, r, adj);
    // Full range, and a random range (possibly empty or past the end).
    unsigned first = 0, last = N - 1;
    if (k % 2) {
      first = rng() % (N + 2);
      last = rng() % 3 == 0 ? 0xFFFFFFFFu : rng() % (N + 2);
    }
    bool wrapped;
    std::vector<double> want = literal::brokerload(N, adj.data(), r.data(), first, last, wrapped);
    ASSERT_FALSE(wrapped);
    std::vector<double> got = compute_brokerload(N, adj.data(), r.data(), first, last);
    ASSERT_EQ(print_fast(got), print_literal(want)) << "graph " << k << "\n" << g.text();
    for (node_t v = 0; v < N; ++v)
      ASSERT_EQ(std::memcmp(&got[v], &want[v], sizeof(double)), 0) << "graph " << k << " node " << v;
    // Through the program, reading the file itself.
    if (k % 10 == 0) {
      std::vector<std::string> args = {"-"};
      if (k % 2) args = {"-", std::to_string(first), std::to_string((int)last)};
      RunResult run = run_prog("brokerload", args, g.text());
      ASSERT_EQ(run.status, 0) << run.err;
      ASSERT_EQ(run.out, print_literal(want)) << "graph " << k;
    }
  }
}

std::vector<double> parse_lines(const std::string& s) {
  std::vector<double> v;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) v.push_back(std::strtod(line.c_str(), nullptr));
  return v;
}

TEST(Brokerload, DisjointRangesAddUpToTheFullRange) {
  std::mt19937 rng(77);
  Edges g;
  const unsigned n = 400;
  for (unsigned e = 0; e < 1200; ++e) {
    g.I.push_back(rng() % n);
    g.J.push_back(rng() % n);
  }
  TempDir d;
  const std::string f = d.file("g.txt", g.text());
  const std::vector<double> all = parse_lines(run_prog("brokerload", {f}).out);
  ASSERT_EQ(all.size(), n);
  for (unsigned a : {0u, 137u, n - 2}) {
    const std::vector<double> lo = parse_lines(run_prog("brokerload", {f, "0", std::to_string(a)}).out);
    const std::vector<double> hi = parse_lines(run_prog("brokerload", {f, std::to_string(a + 1)}).out);
    ASSERT_EQ(lo.size(), n);
    ASSERT_EQ(hi.size(), n);
    // Each printed value carries at most half a unit of its sixth digit.
    for (unsigned v = 0; v < n; ++v)
      EXPECT_NEAR(lo[v] + hi[v], all[v], 1e-5 * all[v] + 1e-12) << "a " << a << " node " << v;
  }
}

// ---- chains of diamonds: 2^k shortest paths across k diamonds -------------
//
// Node 3i is the cut node c_i, 3i+1 and 3i+2 the two middle nodes of diamond
// i, joined to c_i and c_{i+1}. Place the nodes in columns: c_i in column 2i,
// the middle nodes of diamond i in column 2i+1. Every shortest path between
// nodes of different columns crosses each column strictly between them
// once, through the cut node (fraction 1) or through either middle node
// (fraction 1/2 by symmetry); the two middle nodes of one diamond are joined
// by two paths, one through each cut node of the diamond.
Edges diamond_chain(unsigned k, std::mt19937& rng) {
  Edges g;
  for (unsigned i = 0; i < k; ++i)
    for (node_t mid : {3 * i + 1, 3 * i + 2}) {
      g.I.push_back(3 * i);
      g.J.push_back(mid);
      g.I.push_back(mid);
      g.J.push_back(3 * i + 3);
    }
  for (std::size_t e = g.I.size(); e > 1; --e) {
    std::size_t o = rng() % e;
    std::swap(g.I[e - 1], g.I[o]);
    std::swap(g.J[e - 1], g.J[o]);
  }
  return g;
}

std::vector<double> diamond_dependencies(unsigned k, unsigned first, unsigned last) {
  const unsigned N = 3 * k + 1, cols = 2 * k + 1;
  auto col = [](unsigned v) { return v % 3 == 0 ? 2 * (v / 3) : 2 * (v / 3) + 1; };
  auto size = [](unsigned x) { return x % 2 ? 2.0 : 1.0; };
  std::vector<double> below(cols, 0), above(cols, 0);
  for (unsigned x = 1; x < cols; ++x) below[x] = below[x - 1] + size(x - 1);
  for (unsigned x = cols - 1; x-- > 0;) above[x] = above[x + 1] + size(x + 1);
  std::vector<double> dep(N, 0.0);
  for (unsigned s = first; s <= last; ++s) {
    const unsigned xs = col(s);
    for (unsigned v = 0; v < N; ++v) {
      if (v == s) continue;
      const unsigned xv = col(v);
      const double frac = xv % 2 ? 0.5 : 1.0;
      if (xv > xs) dep[v] += frac * above[xv];  // targets beyond v
      if (xv < xs) dep[v] += frac * below[xv];
      if (xs % 2 && (xv + 1 == xs || xv == xs + 1)) dep[v] += 0.5;  // to the twin of s
    }
  }
  return dep;
}

std::string print_expected(const std::vector<double>& v) {
  std::string out;
  for (double x : v) out += format_g(x, 6) + "\n";
  return out;
}

TEST(Brokerload, PathCountsBeyond32Bits) {
  std::mt19937 rng(5);
  // 40 diamonds: 2^40 paths from end to end.
  Edges g = diamond_chain(40, rng);
  std::vector<offset_t> r;
  std::vector<node_t> adj;
  const node_t N = undirected_lists(g, r, adj);
  bool wrapped;
  literal::brokerload(N, adj.data(), r.data(), 0, 0, wrapped);
  EXPECT_TRUE(wrapped);  // the 32-bit counts of the plain algorithm wrap here
  const std::string want = print_expected(diamond_dependencies(40, 0, N - 1));
  EXPECT_EQ(run_prog("brokerload", {"-"}, g.text()).out, want);
  EXPECT_EQ(print_fast(compute_brokerload(N, adj.data(), r.data(), 0, N - 1)), want);
}

TEST(Brokerload, PathCountsBeyondTheDoubleRange) {
  // 1100 diamonds: 2^1100 paths, more than a double can hold; the sources
  // near the ends reach that many, those in the middle stay below.
  std::mt19937 rng(6);
  Edges g = diamond_chain(1100, rng);
  const unsigned N = 3 * 1100 + 1;
  EXPECT_EQ(run_prog("brokerload", {"-", "0", "0"}, g.text()).out,
            print_expected(diamond_dependencies(1100, 0, 0)));
  EXPECT_EQ(run_prog("brokerload", {"-", "0", "299"}, g.text()).out,
            print_expected(diamond_dependencies(1100, 0, 299)));
  EXPECT_EQ(run_prog("brokerload", {"-", std::to_string(N - 5)}, g.text()).out,
            print_expected(diamond_dependencies(1100, N - 5, N - 1)));
}

// Every thread count gives the very doubles of one thread: sources run side
// by side into arrays of their own, added in source order. Random
// multigraphs (ranges included), and a chain of diamonds whose sources
// near the ends pass the double range and take the general sweep.
TEST(Brokerload, EveryThreadCountGivesTheSameDoubles) {
  std::mt19937 rng(31);
  std::vector<Edges> graphs;
  for (int k = 0; k < 60; ++k) graphs.push_back(random_multigraph(rng));
  std::mt19937 drng(6);
  graphs.push_back(diamond_chain(1100, drng));
  const unsigned counts[] = {2, 3, 4, std::max(2u, std::thread::hardware_concurrency())};
  for (std::size_t k = 0; k < graphs.size(); ++k) {
    const Edges& g = graphs[k];
    if (g.I.empty()) continue;
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(g, r, adj);
    const unsigned first = k % 3 == 1 ? (unsigned)(rng() % N) : 0, last = N - 1;
    set_thread_count(1);
    const std::vector<double> one = compute_brokerload(N, adj.data(), r.data(), first, last);
    for (unsigned T : counts) {
      set_thread_count(T);
      const std::vector<double> many = compute_brokerload(N, adj.data(), r.data(), first, last);
      ASSERT_EQ(many.size(), one.size());
      ASSERT_EQ(std::memcmp(many.data(), one.data(), N * sizeof(double)), 0)
          << "graph " << k << ", " << T << " threads";
    }
  }
  set_thread_count(0);
  // And through the program, with PLEXUS_THREADS.
  const std::string text = graphs[1].text();
  const RunResult want = run_prog("brokerload", {"-"}, text);
  for (const char* T : {"1", "3", "16"}) {
    setenv("PLEXUS_THREADS", T, 1);
    const RunResult got = run_prog("brokerload", {"-"}, text);
    unsetenv("PLEXUS_THREADS");
    EXPECT_EQ(got.out, want.out) << T;
    EXPECT_EQ(got.err, want.err) << T;
    EXPECT_EQ(got.status, want.status) << T;
  }
}

// The parallel combine on a graph of several blocks of totals (the last one
// partial): ranges of many sources, fewer sources than threads, a single
// source, and one to three arrays per thread (a thread that must wait for
// each source to be added before it searches the next) as well as the
// default; every total is the double of one thread.
TEST(Brokerload, CombinedBlockByBlockInSourceOrder) {
  std::mt19937 rng(77);
  Edges g;
  const node_t n = 5000;
  for (int e = 0; e < 9000; ++e) {
    g.I.push_back(rng() % (n - 40));  // the last labels mostly isolated
    g.J.push_back(rng() % (n - 40));
  }
  g.I.push_back(n - 2);
  g.J.push_back(n - 1);
  std::vector<offset_t> r;
  std::vector<node_t> adj;
  const node_t N = undirected_lists(g, r, adj);
  ASSERT_EQ(N, n);
  struct Range {
    std::uint32_t first, last;
  };
  const Range ranges[] = {{0, 700}, {4500, 4999}, {12, 13}, {3, 3}, {4998, 0xFFFFFFFFu}};
  const unsigned counts[] = {2, 3, 16, std::max(2u, std::thread::hardware_concurrency())};
  for (const Range& range : ranges) {
    set_thread_count(1);
    const std::vector<double> one =
        compute_brokerload(N, adj.data(), r.data(), range.first, range.last);
    for (unsigned T : counts)
      for (unsigned K : {1u, 3u, 0u}) {
        set_thread_count(T);
        const std::vector<double> many =
            compute_brokerload(N, adj.data(), r.data(), range.first, range.last, K);
        ASSERT_EQ(many.size(), one.size());
        ASSERT_EQ(std::memcmp(many.data(), one.data(), N * sizeof(double)), 0)
            << "sources " << range.first << "-" << range.last << ", " << T << " threads, " << K
            << " arrays";
      }
  }
  set_thread_count(0);
}

// ---- the chunked sweep on its own ------------------------------------------

// Lists of every length around the chunk size: a star of k leaves on node
// 0, a path hanging from its last leaf, a cycle of k nodes beside them, k
// isolated labels and a pair. No self-loop for k > 1 (the sweep then leaves
// out its room check).
Edges chunk_boundaries(unsigned k) {
  Edges g;
  for (node_t i = 1; i <= k; ++i) {
    g.I.push_back(0);
    g.J.push_back(i);
  }
  for (node_t i = k; i < k + 5; ++i) {
    g.I.push_back(i);
    g.J.push_back(i + 1);
  }
  const node_t c = k + 6;
  for (node_t i = 0; i < k; ++i) {
    g.I.push_back(c + i);
    g.J.push_back(c + (i + 1) % k);
  }
  g.I.push_back(3 * k + 6);  // the isolated labels lie below the pair
  g.J.push_back(3 * k + 7);
  return g;
}

// The room rule of the chunked sweep, transcribed: the search declines at
// the first node (in queue order) whose degree is not below the entries
// left before its scan, of min(edges, 4N) + 1, one taken by each
// predecessor met so far (each time it is met).
bool room_runs_out(node_t N, const node_t* J, const offset_t* r, node_t s) {
  const std::size_t room = std::min<std::size_t>(r[N] / 2, 4 * (std::size_t)N) + 1;
  std::vector<long> dist(N, -1);
  std::vector<node_t> queue{s};
  dist[s] = 0;
  std::size_t used = 0;
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const node_t u = queue[q];
    if (r[u + 1] - r[u] >= room - used) return true;
    for (offset_t p = r[u]; p < r[u + 1]; ++p) {
      const node_t v = J[p];
      if (dist[v] < 0) {
        dist[v] = dist[u] + 1;
        queue.push_back(v);
      } else if (dist[v] == dist[u] - 1) {
        ++used;
      }
    }
  }
  return false;
}

TEST(BrokerloadChunked, EachSourceMatchesTheLiteralAlgorithm) {
  std::mt19937 rng(99);
  std::vector<Edges> graphs;
  for (unsigned k = 1; k <= 2 * ChunkedSweep::kChunk + 1; ++k) graphs.push_back(chunk_boundaries(k));
  for (int k = 0; k < 300; ++k) graphs.push_back(random_multigraph(rng));
  unsigned declined = 0, taken = 0;
  for (std::size_t gi = 0; gi < graphs.size(); ++gi) {
    const Edges& g = graphs[gi];
    if (g.I.empty()) continue;
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(g, r, adj);
    ChunkedSweep sweep(N, adj.data(), r.data());
    for (node_t s = 0; s < N; ++s) {
      std::vector<double> got(N, 0.0);
      const ChunkedSweep::Outcome out = sweep.add_source(s, got.data());
      // Declined for want of room exactly where the rule says so (the
      // search checks whole stretches of nodes at once).
      ASSERT_EQ(out == ChunkedSweep::Outcome::no_room, room_runs_out(N, adj.data(), r.data(), s))
          << "graph " << gi << " source " << s << "\n" << g.text();
      if (out != ChunkedSweep::Outcome::done) {
        // Only for want of room here (the counts are small); nothing added.
        ASSERT_EQ(out, ChunkedSweep::Outcome::no_room) << "graph " << gi << " source " << s;
        ASSERT_EQ(got, std::vector<double>(N, 0.0)) << "graph " << gi << " source " << s;
        ++declined;
        continue;
      }
      ++taken;
      bool wrapped;
      const std::vector<double> want = literal::brokerload(N, adj.data(), r.data(), s, s, wrapped);
      ASSERT_FALSE(wrapped);
      for (node_t v = 0; v < N; ++v)
        ASSERT_EQ(std::memcmp(&got[v], &want[v], sizeof(double)), 0)
            << "graph " << gi << " source " << s << " node " << v << "\n" << g.text();
    }
  }
  // The dense doubled bipartite graphs need more than four entries a node.
  EXPECT_GT(declined, 500u);
  EXPECT_GT(taken, 5 * declined);
}

TEST(BrokerloadChunked, WideLabelsGiveTheSameDependencies) {
  // Labels past 2^16 take the 32-bit lists: the graphs again with a pair of
  // nodes far out, which leaves the other lists as they were.
  std::mt19937 rng(41);
  for (int k = 0; k < 60; ++k) {
    const Edges g = random_multigraph(rng);
    if (g.I.empty()) continue;
    Edges far = g;
    far.I.push_back(70000);
    far.J.push_back(70001);
    std::vector<offset_t> r, rf;
    std::vector<node_t> adj, adjf;
    const node_t n = undirected_lists(g, r, adj), N = undirected_lists(far, rf, adjf);
    ChunkedSweep near_sweep(n, adj.data(), r.data()), far_sweep(N, adjf.data(), rf.data());
    std::vector<double> a(n), b(N, 0.0);
    for (node_t s = 0; s < n; ++s) {
      std::fill(a.begin(), a.end(), 0.0);
      std::fill(b.begin(), b.begin() + n, 0.0);
      // The extra edge gives one more entry of room: the near graph may
      // decline a source that the far one takes.
      if (near_sweep.add_source(s, a.data()) != ChunkedSweep::Outcome::done) continue;
      ASSERT_EQ(far_sweep.add_source(s, b.data()), ChunkedSweep::Outcome::done) << "graph " << k;
      ASSERT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(double)), 0) << "graph " << k << " source " << s;
    }
    ASSERT_EQ(far_sweep.add_source(70000, b.data()), ChunkedSweep::Outcome::done);
    EXPECT_EQ(b[70000], 0.0);
    EXPECT_EQ(b[70001], 0.0);
  }
}

// Brandes' algorithm with double counts, each node's count summed over its
// predecessors in the order of its own list (the order of the chunked
// sweep, which shows once counts pass 2^53). Sets max_sigma.
std::vector<double> list_order_brokerload(unsigned N, const node_t* J, const offset_t* r,
                                          unsigned first, unsigned last, double& max_sigma) {
  std::vector<double> cB(N, 0.0), sigma(N), delta(N);
  std::vector<unsigned> dist(N), queue(N);
  max_sigma = 0;
  for (unsigned s = first; s <= last; ++s) {
    std::fill(dist.begin(), dist.end(), N);
    std::fill(sigma.begin(), sigma.end(), 0.0);
    std::fill(delta.begin(), delta.end(), 0.0);
    dist[s] = 0;
    queue[0] = s;
    std::size_t tail = 1;
    for (std::size_t q = 0; q < tail; ++q)
      for (offset_t p = r[queue[q]]; p < r[queue[q] + 1]; ++p)
        if (dist[J[p]] == N) {
          dist[J[p]] = dist[queue[q]] + 1;
          queue[tail++] = J[p];
        }
    sigma[s] = 1.0;
    for (std::size_t q = 1; q < tail; ++q) {
      const unsigned v = queue[q];
      for (offset_t p = r[v]; p < r[v + 1]; ++p)
        if (dist[J[p]] + 1 == dist[v]) sigma[v] += sigma[J[p]];
      max_sigma = std::max(max_sigma, sigma[v]);
    }
    for (std::size_t q = tail - 1; q >= 1; --q) {
      const unsigned w = queue[q];
      for (offset_t p = r[w]; p < r[w + 1]; ++p)
        if (dist[J[p]] + 1 == dist[w])
          delta[J[p]] = (delta[w] + 1.0) * (sigma[J[p]] / sigma[w]) + delta[J[p]];
      cB[w] = cB[w] + delta[w];
    }
  }
  return cB;
}

// A rows x cols lattice with shuffled labels and edge lines.
Edges lattice(unsigned rows, unsigned cols, std::mt19937& rng) {
  std::vector<node_t> label(rows * cols);
  for (unsigned i = 0; i < label.size(); ++i) label[i] = i;
  std::shuffle(label.begin(), label.end(), rng);
  Edges g;
  for (unsigned i = 0; i < rows; ++i)
    for (unsigned j = 0; j < cols; ++j) {
      if (j + 1 < cols) {
        g.I.push_back(label[i * cols + j]);
        g.J.push_back(label[i * cols + j + 1]);
      }
      if (i + 1 < rows) {
        g.I.push_back(label[(i + 1) * cols + j]);
        g.J.push_back(label[i * cols + j]);
      }
    }
  for (std::size_t e = g.I.size(); e > 1; --e) {
    const std::size_t o = rng() % e;
    std::swap(g.I[e - 1], g.I[o]);
    std::swap(g.J[e - 1], g.J[o]);
  }
  return g;
}

TEST(BrokerloadChunked, CountsBeyond2To53KeepTheListOrder) {
  std::mt19937 rng(31);
  struct Big {
    const char* name;
    Edges g;
    unsigned first, last;
  };
  // 2^60 paths along 60 diamonds; C(78, 39) > 2^74 across the lattice.
  const Big cases[] = {{"diamonds", diamond_chain(60, rng), 0, 180},
                       {"lattice", lattice(40, 40, rng), 0, 1599}};
  for (const Big& c : cases) {
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(c.g, r, adj);
    double max_sigma;
    const std::vector<double> want =
        list_order_brokerload(N, adj.data(), r.data(), c.first, c.last, max_sigma);
    EXPECT_GT(max_sigma, 0x1p53) << c.name;
    const std::vector<double> got = compute_brokerload(N, adj.data(), r.data(), c.first, c.last);
    for (node_t v = 0; v < N; ++v)
      ASSERT_EQ(std::memcmp(&got[v], &want[v], sizeof(double)), 0) << c.name << " node " << v;
  }
}

TEST(BrokerloadChunked, CountsBeyondTheDoubleRangeAreDeclined) {
  // 1100 diamonds: from an end node the counts reach 2^1100; from the
  // middle, 2^550 at most.
  std::mt19937 rng(8);
  const Edges g = diamond_chain(1100, rng);
  std::vector<offset_t> r;
  std::vector<node_t> adj;
  const node_t N = undirected_lists(g, r, adj);
  ChunkedSweep sweep(N, adj.data(), r.data());
  std::vector<double> got(N, 0.0);
  EXPECT_EQ(sweep.add_source(0, got.data()), ChunkedSweep::Outcome::overflow);
  EXPECT_EQ(got, std::vector<double>(N, 0.0));
  const node_t mid = 3 * 550;
  ASSERT_EQ(sweep.add_source(mid, got.data()), ChunkedSweep::Outcome::done);
  double max_sigma;
  const std::vector<double> want = list_order_brokerload(N, adj.data(), r.data(), mid, mid, max_sigma);
  EXPECT_GT(max_sigma, 0x1p500);
  for (node_t v = 0; v < N; ++v)
    ASSERT_EQ(std::memcmp(&got[v], &want[v], sizeof(double)), 0) << "node " << v;
}

TEST(BrokerloadChunked, OverflowIsFoundAtTheLastNode) {
  // k diamonds from an end: the far end has 2^k paths and is the first
  // count past the double range for k = 1024, the only one, and it is no
  // node's predecessor. From the far end itself the same holds for node 0.
  struct Case {
    unsigned diamonds;
    bool far_end;
    ChunkedSweep::Outcome want;
  };
  const Case cases[] = {
      {1023, false, ChunkedSweep::Outcome::done},
      {1024, false, ChunkedSweep::Outcome::overflow},
      {1023, true, ChunkedSweep::Outcome::done},
      {1024, true, ChunkedSweep::Outcome::overflow},
  };
  std::mt19937 rng(12);
  for (const Case& c : cases) {
    const Edges g = diamond_chain(c.diamonds, rng);
    std::vector<offset_t> r;
    std::vector<node_t> adj;
    const node_t N = undirected_lists(g, r, adj);
    const node_t s = c.far_end ? N - 1 : 0;
    ChunkedSweep sweep(N, adj.data(), r.data());
    std::vector<double> got(N, 0.0);
    ASSERT_EQ(sweep.add_source(s, got.data()), c.want) << c.diamonds << " diamonds from " << s;
    if (c.want == ChunkedSweep::Outcome::done) {
      double max_sigma;
      const std::vector<double> want = list_order_brokerload(N, adj.data(), r.data(), s, s, max_sigma);
      EXPECT_EQ(max_sigma, 0x1p1023);
      for (node_t v = 0; v < N; ++v)
        ASSERT_EQ(std::memcmp(&got[v], &want[v], sizeof(double)), 0) << "node " << v;
    } else {
      EXPECT_EQ(got, std::vector<double>(N, 0.0));
      // The arrays are clean again: the middle source is taken.
      ASSERT_EQ(sweep.add_source(N / 2, got.data()), ChunkedSweep::Outcome::done);
    }
  }
}

}  // namespace

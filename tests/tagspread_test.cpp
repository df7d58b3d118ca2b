/*
 * Checks label propagation on graphs, from single routines up to the whole program, largely by
 * comparing it with a plain second version kept in namespace literal. Both versions draw from one
 * generator, so giving it the same seed before each must yield the same labels, the same log and
 * the same next draw. Graphs are built in memory by make_graph, run by literal::run or run_fast,
 * and compared as the text of standard output and standard error. Further tests pin results on
 * tiny graphs, and the last group starts tagspread through run_prog and checks status, output and
 * log.
 */
#include "tagspread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "rng.h"
#include "slap.h"
#include "slap_literal.h"

namespace {

// ---- a graph in memory, as read_slap builds it ------------------------------

struct G {
  node_t N = 0;
  // Counts adjacency entries, not edges: make_graph stores each edge in both directions, so K is
  // twice the number of edges given.
  offset_t K = 0;
  // Row starts: the neighbours of node i are J[r[i]] up to, but not including, J[r[i + 1]].
  std::vector<offset_t> r;
  std::vector<node_t> J;
};

G make_graph(const std::vector<std::pair<node_t, node_t>>& edges) {
  std::vector<node_t> I, J;
  for (auto [a, b] : edges) {
    I.push_back(a);
    J.push_back(b);
  }
  std::size_t m = I.size();
  for (std::size_t e = 0; e < m; ++e) {
    I.push_back(J[e]);
    J.push_back(I[e]);
  }
  G g;
  g.K = (offset_t)I.size();
  g.N = convert_ij2slap(I.data(), J.data(), g.K, g.r, g.J);
  return g;
}

// Text written to a FILE* by f.
template <class F>
std::string capture(F f) {
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  f(mem);
  // The stream has to be closed before buf and len are read, since open_memstream brings them up
  // to date only on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(mem);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// ---- the algorithm as written, with its linear label search ----------------

namespace literal {
std::vector<LabelFreq> neigh_labels;
// Length of neigh_labels, which only grows between calls. The two must be reset together, as run
// does: a stale size over an emptied vector would skip the resize and write out of bounds.
unsigned size = 0;

// Counts the labels of the d neighbours in order of first appearance, sorts by frequency and picks
// among the tied leaders with one draw. Needs d of at least 1, because nb[0] is read at once;
// propagate_labels handles nodes without neighbours itself.
node_t get_most_common_label(const node_t* nb, unsigned d, const node_t* label) {
  if (d > size) {
    neigh_labels.resize(d);
    size = d;
  }
  unsigned n = 1;
  neigh_labels[0] = {label[nb[0]], 1};
  for (unsigned k = 1; k < d; ++k) {
    node_t l = label[nb[k]];
    unsigned q = 0;
    while (q < n && neigh_labels[q].label != l) ++q;
    if (q < n) {
      ++neigh_labels[q].freq;
    } else {
      neigh_labels[n++] = {l, 1};
    }
  }
  // The sort must be stable: tied labels keep their order of first appearance, and the draw below
  // selects by position. Another order among ties would turn the same draw into another label.
  std::stable_sort(neigh_labels.begin(), neigh_labels.begin() + n,
                   [](const LabelFreq& a, const LabelFreq& b) {
                     return compare_label_freq_reverse(a, b) < 0;
                   });
  unsigned a = 1;
  while (a < n && neigh_labels[a].freq == neigh_labels[0].freq) ++a;
  // Drawn even when a is 1 and the choice is forced, so each call uses exactly one draw whatever
  // the labels are.
  int r = plexus_rand();
  return neigh_labels[(unsigned)r % a].label;
}

// Sums, for each community, the share of entries inside it minus the squared share of its degree.
// Labels must be below nc. For one edge with two labels, K is 2, nothing is inside and each degree
// share is 1/2, giving 0 - 1/4 - 1/4 = -0.5.
double modularity(const G& g, const node_t* label, node_t nc) {
  std::vector<double> e(nc, 0.0), a(nc, 0.0);
  for (node_t i = 0; i < g.N; ++i) {
    node_t c = label[i];
    a[c] += degree(g.r.data(), i);
    // An inner edge is met from both ends, so 0.5 per entry counts it once; the factor 2 in the
    // sum below turns that back into entries, to match K.
    for (offset_t p = g.r[i]; p < g.r[i + 1]; ++p)
      if (label[g.J[p]] == c) e[c] += 0.5;
  }
  double Q = 0;
  for (node_t c = 0; c < nc; ++c) {
    double x = a[c] / g.K;
    Q += 2 * e[c] / g.K - x * x;
  }
  return Q;
}

std::vector<node_t> propagate_labels(const G& g, int& epochs, int max_epochs, bool async,
                                     FILE* log) {
  node_t N = g.N;
  std::vector<node_t> label(N), spare(N), order(N);
  for (node_t i = 0; i < N; ++i) label[i] = spare[i] = order[i] = i;
  int i = 0;
  int flips = 0;
  bool changed = true;
  // The bound is inclusive, so a limit M allows M + 1 sweeps; a limit of 0 or less means no limit,
  // and only a sweep without change ends the loop.
  while (i <= max_epochs || max_epochs <= 0) {
    // Each sweep is logged at the start of the next one. The final sweep therefore never gets a
    // line, whether it changed nothing or hit the limit. Labels are still node numbers here, so N
    // serves as the community count.
    if (i > 0) std::fprintf(log, "%d %g %g\n", i, modularity(g, label.data(), N), (double)flips);
    flips = 0;
    changed = false;
    // The random visiting order is drawn as the sweep goes: position p among the first j + 1 is
    // swapped to the end and visited. Order draws and tie draws thus alternate, and order carries
    // over from sweep to sweep, so shuffling up front would change the results.
    for (node_t j = N; j-- > 0;) {
      int r = plexus_rand();
      node_t p = (unsigned)r % (j + 1);
      node_t v = order[p];
      order[p] = order[j];
      order[j] = v;
      unsigned d = g.r[v + 1] - g.r[v];
      node_t nl = d == 0 ? label[v] : get_most_common_label(&g.J[g.r[v]], d, label.data());
      // In the asynchronous mode a new label is visible to nodes visited later in the same sweep.
      // In the synchronous mode it goes to spare, which receives every node's label and replaces
      // label only after the sweep.
      if (async) {
        if (nl != label[v]) {
          label[v] = nl;
          ++flips;
          changed = true;
        }
      } else {
        spare[v] = nl;
        if (nl != label[v]) {
          ++flips;
          changed = true;
        }
      }
    }
    if (!async) std::swap(label, spare);
    ++i;
    if (!changed) break;
  }
  // Leaves out the final sweep, so the value equals the number of log lines. With no nodes, one
  // empty sweep runs and the result is 0.
  epochs = i - 1;
  return label;
}

// Renumbers labels in place by first appearance, the index in seen being the new label: 7 7 2 9
// becomes 0 0 1 2 with sizes 2, 1, 1.
node_t normalise_labels(node_t* label, node_t N, std::vector<int>& sizes) {
  if (N == 0) return 0;
  std::vector<node_t> seen;
  for (node_t i = 0; i < N; ++i) {
    node_t q = 0;
    while (q < seen.size() && seen[q] != label[i]) ++q;
    if (q == seen.size()) {
      seen.push_back(label[i]);
      sizes.push_back(0);
    }
    ++sizes[q];
    label[i] = q;
  }
  return (node_t)seen.size();
}

// Standard output and standard error of a whole run.
std::pair<std::string, std::string> run(const G& g, bool async, int max_epochs, unsigned seed) {
  literal::neigh_labels.clear();
  literal::size = 0;
  plexus_srand(seed);
  int epochs = 0;
  std::vector<node_t> label;
  std::string err = capture([&](FILE* f) { label = propagate_labels(g, epochs, max_epochs, async, f); });
  std::vector<int> sizes;
  node_t nc = normalise_labels(label.data(), g.N, sizes);
  char head[128];
  std::snprintf(head, sizeof head, "### nc: %d Q_max: %f Epochs: %d\n", (int)nc,
                modularity(g, label.data(), nc), epochs);
  std::string out = head;
  for (node_t i = 0; i < g.N; ++i) out += std::to_string(i) + " " + std::to_string(label[i]) + "\n";
  return {out, err};
}
}  // namespace literal

// The same run with the routines of the program, as its main runs them.
std::pair<std::string, std::string> run_fast(const G& g, bool async, int max_epochs,
                                             unsigned seed) {
  plexus_srand(seed);
  std::int64_t epochs = 0;
  std::vector<node_t> label;
  std::string err = capture([&](FILE* f) {
    label = propagate_labels(g.J.data(), g.r.data(), g.N, g.K, epochs, max_epochs, async, f);
  });
  // Room for N sizes, because every node may end in a community of its own.
  std::vector<int> sizes(g.N);
  node_t nc = normalise_labels(label.data(), g.N, sizes.data());
  char head[128];
  std::snprintf(head, sizeof head, "### nc: %d Q_max: %f Epochs: %lld\n", (int)nc,
                modularity(g.J.data(), g.r.data(), g.N, g.K, label.data(), nc), (long long)epochs);
  std::string out = head + capture([&](FILE* f) { dump_partition(f, label.data(), sizes.data(), g.N); });
  return {out, err};
}

// Random multigraph: parallel edges, self-loops, unused labels, and a few
// hubs so that both small and large neighbourhoods occur.
G random_multigraph(std::mt19937& rng, node_t n, std::size_t m, node_t hubs) {
  std::vector<std::pair<node_t, node_t>> edges;
  std::uniform_int_distribution<node_t> node(0, n - 1);
  for (std::size_t e = 0; e < m; ++e) {
    node_t a = node(rng), b = node(rng);
    if (hubs && rng() % 3 == 0) a = node(rng) % hubs;  // hubs are 0 .. hubs-1
    if (rng() % 25 == 0) b = a;                       // self-loop
    edges.push_back({a, b});
    if (rng() % 6 == 0) edges.push_back({b, a});      // parallel edge, reversed
    if (rng() % 8 == 0) edges.push_back({a, b});      // parallel edge
  }
  // Labels n to n + 2 stay without neighbours, while n + 3 has only its self-loop.
  if (rng() % 2) edges.push_back({n + 3, n + 3});  // gap of isolated labels
  return make_graph(edges);
}

// ---- the routines against the literal algorithm ----------------------------

TEST(Tagspread, WholeRunsMatchTheLiteralAlgorithm) {
  std::mt19937 rng(20240611);
  struct Shape {
    node_t n;
    std::size_t m;
    node_t hubs;
  };
  const Shape shapes[] = {{3, 4, 0},    {8, 10, 0},    {20, 30, 2},  {50, 200, 0},
                          {60, 80, 3},  {200, 900, 4}, {300, 2500, 0}, {1000, 2500, 10},
                          {40, 600, 1}, {5, 60, 0}};
  int runs = 0;
  for (const Shape& s : shapes) {
    for (int rep = 0; rep < 6; ++rep) {
      G g = random_multigraph(rng, s.n, s.m, s.hubs);
      for (bool async : {true, false}) {
        // All limits are positive because synchronous runs can swap labels for ever, as a single
        // edge does.
        for (int max_epochs : {1, 4, 25}) {
          unsigned seed = (unsigned)rng();
          auto want = literal::run(g, async, max_epochs, seed);
          // Each run seeds the generator itself, so the next value after it tells whether both
          // used the same number of draws, even where the output agrees.
          int after_want = plexus_rand();  // the draws made must agree too
          auto got = run_fast(g, async, max_epochs, seed);
          int after_got = plexus_rand();
          ASSERT_EQ(got.second, want.second) << "n " << s.n << " m " << s.m << " async " << async
                                             << " max " << max_epochs << " seed " << seed;
          ASSERT_EQ(got.first, want.first) << "n " << s.n << " seed " << seed;
          ASSERT_EQ(after_got, after_want) << "n " << s.n << " seed " << seed;
          ++runs;
        }
      }
    }
  }
  EXPECT_GT(runs, 0);
}

TEST(Tagspread, LabelSearchMatchesTheLinearSearch) {
  std::mt19937 rng(7);
  std::vector<node_t> label(64);
  // One scratch serves all the calls, so counts left over from an earlier list would show as a
  // wrong label in a later one.
  NeighLabels scratch(64);
  for (int rep = 0; rep < 20000; ++rep) {
    unsigned d = 1 + rng() % 40;
    unsigned nlabels = 1 + rng() % 12;  // few labels: many ties
    for (node_t& l : label) l = 60 - rng() % nlabels;
    std::vector<node_t> nb(d);
    for (node_t& x : nb) x = rng() % 64;
    unsigned seed = (unsigned)rng();
    plexus_srand(seed);
    node_t want = literal::get_most_common_label(nb.data(), d, label.data());
    plexus_srand(seed);
    node_t got = get_most_common_label(nb.data(), d, label.data(), 99, scratch);
    ASSERT_EQ(got, want) << "d " << d << " seed " << seed;
  }
  // Ties stand in order of first appearance: labels 5 and 3 twice, 7 once.
  std::vector<node_t> lab = {5, 3, 7};
  // Through lab these neighbours read 5 3 3 5 7, so 5 and 3 tie with 5 first: an even draw gives
  // 5, an odd one 3.
  std::vector<node_t> nb = {0, 1, 1, 0, 2};
  for (unsigned seed = 1; seed < 40; ++seed) {
    plexus_srand(seed);
    int r = plexus_rand();
    plexus_srand(seed);
    EXPECT_EQ(get_most_common_label(nb.data(), 5, lab.data(), 99, scratch), r % 2 ? 3u : 5u);
  }
  // An empty list keeps the label given and draws nothing.
  plexus_srand(3);
  int first = plexus_rand();
  plexus_srand(3);
  EXPECT_EQ(get_most_common_label(nullptr, 0, lab.data(), 42, scratch), 42u);
  EXPECT_EQ(plexus_rand(), first);
}

// ---- properties of runs with fixed seeds ------------------------------------

TEST(Tagspread, TwoTrianglesEndInTwoCommunities) {
  G g = make_graph({{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}});
  for (unsigned seed = 1; seed <= 300; ++seed) {
    auto [out, err] = run_fast(g, true, 0, seed);
    // The first 34 characters end just before the epoch count, which may differ from seed to seed.
    // With K = 12, each triangle gives 6/12 - (6/12)^2 = 0.25, hence 0.5.
    ASSERT_EQ(out.substr(0, 34), "### nc: 2 Q_max: 0.500000 Epochs: ") << seed;
    ASSERT_EQ(out.substr(out.find('\n') + 1), "0 0\n1 0\n2 0\n3 1\n4 1\n5 1\n") << seed;
  }
}

TEST(Tagspread, EpochLimitAndSweeps) {
  // The synchronous single edge swaps its labels in every sweep; with
  // max_epochs M there are M + 1 sweeps (4 draws each) and M lines.
  G edge = make_graph({{0, 1}});
  for (int M : {1, 2, 3, 10}) {
    plexus_srand(11);
    std::vector<int> draws;
    // Two nodes take an order draw and a tie draw each, so M = 1 uses 8 draws in 2 sweeps. The one
    // extra value is what the generator must return next.
    for (int k = 0; k < 4 * (M + 1) + 1; ++k) draws.push_back(plexus_rand());
    plexus_srand(11);
    std::int64_t epochs = -1;
    std::vector<node_t> label;
    std::string err = capture([&](FILE* f) {
      label = propagate_labels(edge.J.data(), edge.r.data(), edge.N, edge.K, epochs, M, false, f);
    });
    EXPECT_EQ(plexus_rand(), draws.back()) << M;
    EXPECT_EQ(epochs, M);
    std::string lines;
    for (int i = 1; i <= M; ++i) lines += std::to_string(i) + " -0.5 2\n";
    EXPECT_EQ(err, lines);
    // After M + 1 swaps the labels are swapped when M is even.
    EXPECT_EQ(label, (M % 2 ? std::vector<node_t>{0, 1} : std::vector<node_t>{1, 0})) << M;
  }
  // Asynchronous: one flip, then a sweep without change that is not counted.
  auto [out, err] = run_fast(edge, true, 0, 5);
  EXPECT_EQ(out, "### nc: 1 Q_max: 0.000000 Epochs: 1\n0 0\n1 0\n");
  EXPECT_EQ(err, "1 0 1\n");
  // A node without neighbours makes the order draw only (5 draws a sweep
  // for 0 - 2 and the lonely 1), and keeps its label.
  G gap = make_graph({{0, 2}});
  plexus_srand(9);
  // Two sweeps of 5 draws: the first flips one end of the edge, the second finds nothing to
  // change.
  for (int k = 0; k < 10; ++k) plexus_rand();
  int after = plexus_rand();
  auto run2 = run_fast(gap, true, 0, 9);
  EXPECT_EQ(plexus_rand(), after);
  EXPECT_EQ(run2.first, "### nc: 2 Q_max: 0.000000 Epochs: 1\n0 0\n1 1\n2 0\n");
}

TEST(Tagspread, NormalisationAndModularity) {
  std::vector<node_t> label = {7, 7, 2, 9, 2, 7, 0, 0, 9, 8};
  // Filled with -1 so that the test fails if the routine adds to the counts without first setting
  // them to zero. Only the first 5 entries are compared.
  std::vector<int> sizes(10, -1);
  EXPECT_EQ(normalise_labels(label.data(), 10, sizes.data()), 5u);
  EXPECT_EQ(label, (std::vector<node_t>{0, 0, 1, 2, 1, 0, 3, 3, 2, 4}));
  EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + 5), (std::vector<int>{3, 2, 2, 2, 1}));
  EXPECT_EQ(normalise_labels(nullptr, 0, nullptr), 0u);
  // An empty graph must give 0 rather than the result of dividing by K = 0.
  EXPECT_EQ(modularity(nullptr, nullptr, 0, 0, nullptr, 0), 0.0);

  // Self-loops count as inside entries; random partitions of random
  // multigraphs give the literal sums bit for bit.
  std::mt19937 rng(3);
  for (int rep = 0; rep < 200; ++rep) {
    G g = random_multigraph(rng, 2 + rng() % 100, 1 + rng() % 400, rng() % 3);
    node_t nc = 1 + rng() % g.N;
    std::vector<node_t> part(g.N);
    for (node_t& p : part) p = rng() % nc;
    // The comparison is exact, so the order of the floating-point additions matters, not just the
    // formula.
    EXPECT_EQ(modularity(g.J.data(), g.r.data(), g.N, g.K, part.data(), nc),
              literal::modularity(g, part.data(), nc));
  }
}

// ---- the program ------------------------------------------------------------

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  // Compared only when status is 0, after without_warnings; the empty text in the malformed row is
  // not an expectation.
  std::string err;
  int status;
};

TEST(Tagspread, CommandLineContract) {
  // Renumbering by first appearance hides which way round the two labels ended, so one and three
  // epochs print the same partition.
  const std::string sync_edge = "### nc: 2 Q_max: -0.500000 Epochs: 1\n0 0\n1 1\n";
  const std::string async_edge = "### nc: 1 Q_max: 0.000000 Epochs: 1\n0 0\n1 0\n";
  const Case cases[] = {
      {"sync", {"sync", "-", "1"}, "0 1\n", sync_edge, "1 -0.5 2\n", 0},
      {"Sync", {"Sync", "-", "1"}, "0 1\n", sync_edge, "1 -0.5 2\n", 0},
      {"SYNC", {"SYNC", "-", "1"}, "0 1\n", sync_edge, "1 -0.5 2\n", 0},
      {"sync three epochs", {"sync", "-", "3"}, "0 1\n",
       "### nc: 2 Q_max: -0.500000 Epochs: 3\n0 0\n1 1\n", "1 -0.5 2\n2 -0.5 2\n3 -0.5 2\n", 0},
      {"ASYNC", {"ASYNC", "-"}, "0 1\n", async_edge, "1 0 1\n", 0},
      {"async", {"async", "-"}, "0 1\n", async_edge, "1 0 1\n", 0},
      {"other word", {"synchronous", "-"}, "0 1\n", async_edge, "1 0 1\n", 0},
      {"max not a number", {"async", "-", "abc"}, "0 1\n", async_edge, "1 0 1\n", 0},
      {"max negative", {"async", "-", "-4"}, "0 1\n", async_edge, "1 0 1\n", 0},
      {"extra arguments", {"async", "-", "5", "x"}, "0 1\n", async_edge, "1 0 1\n", 0},
      {"no edges", {"async", "-"}, "", "### nc: 0 Q_max: 0.000000 Epochs: 0\n", "", 0},
      {"comments only", {"sync", "-", "3"}, "# a\n", "### nc: 0 Q_max: 0.000000 Epochs: 0\n", "", 0},
      {"self-loop", {"async", "-"}, "0 0\n", "### nc: 1 Q_max: 0.000000 Epochs: 0\n0 0\n", "", 0},
      {"isolated node", {"async", "-"}, "2 0\n",
       "### nc: 2 Q_max: 0.000000 Epochs: 1\n0 0\n1 1\n2 0\n", "1 0 1\n", 0},
      {"malformed", {"async", "-"}, "0 1\n7\n", "", "", 7},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("tagspread", c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(without_warnings(r.err), c.err) << c.name;
    }
  }
}

TEST(Tagspread, TwoTrianglesFromAFile) {
  TempDir d;
  std::string f = d.file("g.txt", "0 1\n1 2\n2 0\n3 4\n4 5\n5 3\n");
  // No seed is set here, so the checks are limited to what holds whatever the draws are.
  for (int k = 0; k < 5; ++k) {
    RunResult r = run_prog("tagspread", {"ASYNC", f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 34), "### nc: 2 Q_max: 0.500000 Epochs: ");
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "0 0\n1 0\n2 0\n3 1\n4 1\n5 1\n");
    // Character 34 is the first digit of the epoch count, right after the prefix compared above.
    int epochs = std::atoi(r.out.c_str() + 34);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), epochs);
    // The last counted epoch leaves the final partition.
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    // A line holds epoch, modularity and flips, so the text from the first space is the
    // modularity. If the log has a single line, rfind returns npos, and adding 1 wraps to 0, which
    // takes the whole log.
    EXPECT_EQ(last.substr(last.find(' '), 5), " 0.5 ") << r.err;
  }
}

TEST(Tagspread, UsageAndFailures) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"ASYNC"}}) {
    RunResult u = run_prog("tagspread", args);
    EXPECT_EQ(u.status, 1);
    EXPECT_NE(u.out.find("-*- tagspread -*-"), std::string::npos);
    EXPECT_NE(u.out.find("max_epochs"), std::string::npos);
    EXPECT_NE(u.out.find("for ever"), std::string::npos);  // the note on termination
    // Compared with the end of the output, so nothing may follow the usage line and its blank
    // line.
    const std::string line = "\nUsage: " + bin("tagspread") + " [SYNC|ASYNC] <graph_in> [<max_epochs>]\n\n";
    EXPECT_EQ(u.out.substr(u.out.size() - line.size()), line);
  }
  TempDir d;
  RunResult m = run_prog("tagspread", {"sync", d.path() + "/none"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/none: No such file or directory\n");

  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("tagspread", {"async", "-"}, "0 1\n", full).status, 5);

  if (!sanitized_build()) {
    // The graph fits, the arrays of the propagation do not.
    RunOptions lim;
    // 640 MiB. The node count follows from the largest label, so this single edge makes 40,000,001
    // nodes, and arrays with an entry per node exhaust the limit.
    lim.mem_limit = 640ull << 20;
    RunResult r = run_prog("tagspread", {"async", "-"}, "0 40000000\n", lim);
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
  }
}

TEST(Tagspread, MillionFlipsPrintInExponentForm) {
  // A million disjoint edges: the first sweep flips one end of each.
  std::string in;
  // The longest line, "1999998 1999999" with its newline, has 16 bytes, so a million lines fit in
  // 16 MiB without regrowing the string.
  in.reserve(16u << 20);
  for (int i = 0; i < 1000000; ++i) in += std::to_string(2 * i) + " " + std::to_string(2 * i + 1) + "\n";
  RunResult r = run_prog("tagspread", {"async", "-"}, in);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, 2), "1 ");
  // The search from position 2 finds the space after the modularity. Taking the rest of the log
  // also shows that only one epoch was logged.
  EXPECT_EQ(r.err.substr(r.err.find(' ', 2)), " 1e+06\n");
  // Every edge becomes a community with degree share 2/2000000, so the modularity is 1 - 1000000 *
  // (1/1000000)^2 = 0.999999.
  EXPECT_EQ(r.out.substr(0, 42), "### nc: 1000000 Q_max: 0.999999 Epochs: 1\n");
}

}  // namespace

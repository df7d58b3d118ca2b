#include "loopenum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "threads.h"
#include "slap.h"

namespace {

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> args;  // after "-"
  std::string out;
  std::string err;
  int status;
};

TEST(Loopenum, CommandLineContract) {
  const std::string tri = "0 1\n1 2\n2 0\n";
  const Case cases[] = {
      {"triangle", tri, {}, "2 3\n3 2\n", "", 0},
      {"triangle up to 2", tri, {"2"}, "2 3\n", "", 0},
      {"triangle up to 1", tri, {"1"}, "", "", 0},
      {"triangle up to 0", tri, {"0"}, "", "", 0},
      {"limit beyond N", tri, {"5"}, "2 3\n3 2\n4 0\n5 0\n", "", 0},
      {"limit converted like atoi", tri, {"2x"}, "2 3\n", "", 0},
      {"square", "0 1\n1 2\n2 3\n3 0\n", {}, "2 4\n3 0\n4 2\n", "", 0},
      {"repeated edge", "0 1\n0 1\n", {}, "2 4\n", "", 0},
      {"self-loop adds no line", "0 0\n0 1\n", {}, "2 1\n", "", 0},
      {"empty, no limit", "", {}, "", "", 0},
      {"empty, limit 4", "", {"4"}, "2 0\n3 0\n4 0\n", "", 0},
      {"path has only edges", "0 1\n1 2\n2 3\n", {}, "2 3\n3 0\n4 0\n", "", 0},
      {"triangle listed", tri, {"3", "SHOW"}, "2 3\n3 2\n",
       "2 1 0 \n1 0 \n2 0 \n1 2 0 \n2 1 \n", 0},
      {"keyword in lower case", "0 1\n", {"2", "show"}, "2 1\n", "1 0 \n", 0},
      {"keyword in mixed case", "0 1\n", {"2", "Show"}, "2 1\n", "1 0 \n", 0},
      {"other third word", "0 1\n", {"2", "shows"}, "2 1\n", "", 0},
      {"fourth argument ignored", "0 1\n", {"2", "SHOW", "x"}, "2 1\n", "1 0 \n", 0},
      {"self-loop listed twice", "1 1\n", {"2", "SHOW"}, "2 0\n", "1 \n1 \n", 0},
      {"repeated edge listed", "0 1\n0 1\n", {"2", "SHOW"}, "2 4\n", "1 0 \n1 0 \n1 0 \n1 0 \n",
       0},
      {"negative limit", tri, {"-1"}, "", "", 1},
      {"malformed line", "0 1\n7\n", {}, "", "", 7},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("loopenum", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 0) EXPECT_EQ(without_warnings(r.err), c.err) << c.name;
    else EXPECT_NE(r.err, "") << c.name;
  }
}

TEST(Loopenum, UsageFilesAndMessages) {
  RunResult u = run_prog("loopenum", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- loopenum -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("loopenum") + " <graph_in> [<max_length> [SHOW]]\n"),
            std::string::npos);
  EXPECT_EQ(u.out.substr(u.out.size() - 2), "]\n");

  RunResult neg = run_prog("loopenum", {"-", "-3"}, "0 1\n");
  EXPECT_EQ(neg.err,
            "Error: the maximum cycle length must be 0 or more, not -3 -- Exiting!!!\n");

  TempDir d;
  EXPECT_EQ(run_prog("loopenum", {d.file("g.txt", "0 1\n1 2\n2 0\n")}).out, "2 3\n3 2\n");
  RunResult m = run_prog("loopenum", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");

  // Writes to /dev/full fail for lack of space, so even these few bytes of output have to end in
  // status 5.
  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("loopenum", {"-"}, "0 1\n", full).status, 5);
}

TEST(Loopenum, OutOfMemoryIsReported) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  // The limit is 268435456 bytes, while the label 2000000000 implies 2000000001 nodes: one byte
  // for each would already exceed it.
  lim.mem_limit = 256ull << 20;
  // The nodes of a huge label. (A huge length limit costs no memory: see
  // hardening_test.)
  RunResult r = run_prog("loopenum", {"-"}, "0 2000000000\n", lim);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}

// The recursive definitions, word for word, over the undirected lists.
struct Literal {
  node_t N;
  // References to the caller's lists: the graph must outlive this object.
  const std::vector<offset_t>& r;
  const std::vector<node_t>& J;
  int max_length;
  bool show;
  std::vector<int> path;
  // Indexed by cycle length, 0 to max_length; circuit stops before the path grows past max_length
  // nodes, so the index stays in range.
  std::vector<double> counts;
  // B is laid out like J: the list of w starts at r[w], and B_len[w] entries of it are in use. It
  // cannot outgrow its space, since set_B keeps entries distinct and, in undirected lists, each of
  // them is a neighbour of w.
  std::vector<std::uint32_t> B_len, B;
  std::vector<std::uint8_t> blocked;
  std::string listing;

  Literal(node_t n, const std::vector<offset_t>& r_, const std::vector<node_t>& J_, int max,
          bool sh)
      : N(n), r(r_), J(J_), max_length(max), show(sh), counts(max + 1), B_len(n), B(J_.size()),
        blocked(n) {}

  void set_B(node_t v, node_t w) {
    for (std::uint32_t k = 0; k < B_len[w]; ++k)
      if (B[r[w] + k] == v) return;
    B[r[w] + B_len[w]] = v;
    ++B_len[w];
  }
  void unblock(node_t u) {
    // Cleared before the list is followed: nodes can stand in each other's lists, and the test of
    // blocked[w] below then keeps the recursion from coming back to u.
    blocked[u] = 0;
    while (B_len[u] > 0) {
      --B_len[u];
      node_t w = B[r[u] + B_len[u]];
      if (blocked[w]) unblock(w);
    }
  }
  int circuit(node_t s, node_t v) {
    // Cycles through a node below s were already found when that node, or a smaller one, was the
    // start.
    if (v < s) return 0;
    // The cut reports success although no cycle was closed. With 0 the nodes on the path could
    // stay blocked, and a shorter path reaching them later would miss cycles that fit the limit.
    if ((int)path.size() == max_length) return 1;
    path.push_back((int)v);
    blocked[v] = 1;
    int found = 0;
    for (offset_t p = r[v]; p < r[v + 1]; ++p) {
      node_t w = J[p];
      if (w == s) {
        if (show) {
          // Written from the end of the path back to s: the path 0 1 2 gives "2 1 0 ".
          for (std::size_t i = path.size(); i-- > 0;) listing += std::to_string(path[i]) + " ";
          listing += "\n";
        }
        // The number of nodes on the path is the cycle length; a self-loop at s closes a path of
        // one node and goes to counts[1].
        counts[path.size()] += 1.0;
        found = 1;
      }
      // This need not be an else: s stays blocked for as long as its own call runs, so the closing
      // arc is not followed again.
      if (w >= s && !blocked[w])
        if (circuit(s, w)) found = 1;
    }
    if (found) {
      unblock(v);
    } else {
      // Nothing was found through v, so it stays blocked and is entered in the lists of its
      // neighbours. Unblocking one of them later frees v as well.
      for (offset_t p = r[v]; p < r[v + 1]; ++p)
        if (J[p] > s) set_B(v, J[p]);
    }
    path.pop_back();
    return found;
  }
  void run() {
    for (node_t s = 0; s < N; ++s) {
      // Each start searches a different set of nodes, so blocks must not carry over. Resetting the
      // lengths is enough to drop the old entries of B.
      std::fill(blocked.begin(), blocked.end(), 0);
      std::fill(B_len.begin(), B_len.end(), 0);
      circuit(s, s);
    }
  }
};

struct Result {
  std::vector<double> counts;
  std::string listing;
};

// Our search in process, on the lists that the program reads; `room` is
// the listing room of a thread when several run.
Result ours(const Graph& g, int max_length, bool show, std::size_t room = 0) {
  char* text = nullptr;
  std::size_t len = 0;
  FILE* mem = open_memstream(&text, &len);
  Result res;
  {
    OutBuf listing(mem);
    stack path;
    stack_create(&path);
    cycle_search cs;
    cycle_search_init(cs, g.N, g.K, g.J_slap.data(), g.r_slap.data(), &path, max_length, show,
                      &listing);
    if (room) cs.listing_room = room;
    loopenum(cs);
    EXPECT_EQ(stack_size(&path), 0);
    // Lengths above N have no entry: they print as 0.
    res.counts = cs.counts;
    res.counts.resize((std::size_t)max_length + 1, 0.0);
    std::free(path.items);
  }
  std::fclose(mem);
  res.listing.assign(text, len);
  std::free(text);
  return res;
}

Graph undirected(const std::string& edges) {
  FILE* f = tmpfile();
  std::fwrite(edges.data(), 1, edges.size(), f);
  // A stream needs repositioning between writing and reading, and the reader has to start at the
  // first edge.
  std::rewind(f);
  Graph g = read_graph(f, Form::undirected);
  std::fclose(f);
  return g;
}

TEST(Loopenum, SearchMatchesTheRecursiveDefinition) {
  std::mt19937 rng(33);
  int compared = 0;
  for (int round = 0; round < 1500; ++round) {
    node_t n = 1 + rng() % 9;
    unsigned m = rng() % 18;
    std::string text;
    for (unsigned e = 0; e < m; ++e) {
      node_t a = rng() % n, b = rng() % n;
      if (rng() % 10 == 0) b = a;  // self-loop
      text += std::to_string(a) + " " + std::to_string(b) + "\n";
      if (rng() % 8 == 0) text += std::to_string(b) + " " + std::to_string(a) + "\n";  // parallel
    }
    Graph g = undirected(text);
    // The default limit N, and a random one (cuts of every depth).
    int limits[] = {(int)g.N, (int)(rng() % (n + 2))};
    // The random limit lies between 0 and n + 1: 0 cuts the search at its first call, and a limit
    // above g.N asks for lengths that no cycle can reach.
    for (int max_length : limits) {
      bool show = rng() % 2;
      Literal lit(g.N, g.r_slap, g.J_slap, max_length, show);
      lit.run();
      Result r = ours(g, max_length, show);
      ASSERT_EQ(r.counts, lit.counts) << "max " << max_length << "\n" << text;
      ASSERT_EQ(r.listing, lit.listing) << "max " << max_length << "\n" << text;
      ++compared;
    }
  }
  EXPECT_GT(compared, 2000);
}

// Denser graphs, where the blocking of Johnson's method does real work.
TEST(Loopenum, DenseGraphsMatchTheRecursiveDefinition) {
  std::mt19937 rng(8);
  for (int round = 0; round < 120; ++round) {
    node_t n = 6 + rng() % 7;
    std::string text;
    // For n = 6 this is 6 to 14 edges, for n = 12 it is 12 to 29.
    unsigned m = n + rng() % (n + n / 2);
    for (unsigned e = 0; e < m; ++e)
      text += std::to_string(rng() % n) + " " + std::to_string(rng() % n) + "\n";
    Graph g = undirected(text);
    int max_length = round % 3 == 0 ? (int)g.N : 3 + (int)(rng() % 4);
    Literal lit(g.N, g.r_slap, g.J_slap, max_length, true);
    lit.run();
    Result r = ours(g, max_length, true);
    ASSERT_EQ(r.counts, lit.counts) << text;
    ASSERT_EQ(r.listing, lit.listing) << text;
  }
}

// The routines on their own: B lists keep one copy of each node, unblock
// follows B lists last entry first and recursively.
TEST(Loopenum, BListsAndUnblock) {
  Graph g = undirected("0 1\n0 2\n0 3\n1 2\n");
  stack path;
  stack_create(&path);
  cycle_search cs;
  cycle_search_init(cs, g.N, g.K, g.J_slap.data(), g.r_slap.data(), &path, 4, false, nullptr);
  // The second argument goes into the list of the third. The third call repeats the first and must
  // leave the length at 2.
  set_B(cs, 1, 0);
  set_B(cs, 2, 0);
  set_B(cs, 1, 0);
  EXPECT_EQ(cs.B_len[0], 2u);
  set_B(cs, 3, 1);
  // From 0 the search takes 2, then 1, and reaches 3 through the list of 1, so one call frees all
  // four nodes and empties the lists.
  cs.blocked = {1, 1, 1, 1};
  unblock(cs, 0);
  EXPECT_EQ(cs.blocked, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(cs.B_len, (std::vector<std::uint32_t>{0, 0, 0, 0}));
  // A node below the start is passed over; a cut by the limit counts as found.
  EXPECT_EQ(circuit(cs, 2, 1), 0);
  cs.max_length = 0;
  EXPECT_EQ(circuit(cs, 0, 0), 1);
  EXPECT_EQ(stack_size(&path), 0);
  std::free(path.items);
}

TEST(Loopenum, CountsPrintAsPrintfWould) {
  cycle_search cs;
  // One past the last length, so lengths 2 to 5 are printed. The two large counts, 2^53 and 2^52 +
  // 1, are exact in a double and must appear in full, without an exponent.
  cs.num_lengths = 6;
  cs.counts = {0, 0, 0.0, 12345.0, 9007199254740992.0, 4503599627370497.0};
  char* text = nullptr;
  std::size_t len = 0;
  FILE* mem = open_memstream(&text, &len);
  print_counts(mem, cs);
  std::fclose(mem);
  std::string want;
  char buf[64];
  for (std::uint32_t L = 2; L < 6; ++L) {
    std::snprintf(buf, sizeof buf, "%d %1.20g\n", (int)L, cs.counts[L]);
    want += buf;
  }
  EXPECT_EQ(std::string(text, len), want);
  std::free(text);
}

// A ring of a million nodes: the search from node 0 goes a million calls
// deep, with the default stack limit; every later start has the path that
// is left, which holds no cycle but its edges.
TEST(Loopenum, MillionNodeRing) {
  const unsigned n = 1000000;
  std::string in;
  for (unsigned i = 0; i < n; ++i) in += std::to_string(i) + " " + std::to_string((i + 1) % n) + "\n";
  RunOptions opt;
  opt.timeout_s = 600;
  RunResult r = run_prog("loopenum", {"-"}, in, opt);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want = "2 1000000\n";
  for (unsigned L = 3; L < n; ++L) want += std::to_string(L) + " 0\n";
  want += "1000000 2\n";
  // Compared with == so that a failure shows 200 bytes and not megabytes of text.
  EXPECT_TRUE(r.out == want) << r.out.substr(0, 200);

  // Listed: the ring once each way, the million edges.
  RunResult s = run_prog("loopenum", {"-", std::to_string(n), "SHOW"}, in, opt);
  ASSERT_EQ(s.status, 0);
  EXPECT_TRUE(s.out == want);
  std::size_t lines = 0, longest = 0, start = 0;
  for (std::size_t i = 0; i < s.err.size(); ++i)
    if (s.err[i] == '\n') {
      ++lines;
      longest = std::max(longest, i - start);
      start = i + 1;
    }
  EXPECT_EQ(lines, n + 2);
  // The labels 0 to 999999 have 5888890 digits; with a blank after each, the ring's line is
  // 6888890 bytes long.
  std::size_t ring = 0;  // every label and its blank
  for (unsigned i = 0; i < n; ++i) ring += std::to_string(i).size() + 1;
  EXPECT_EQ(longest, ring);
}

// Several threads list the cycles in the order of their starts, whatever
// the room each keeps before it waits for its turn: a room of a few bytes
// makes every thread wait at nearly every cycle, a large one lets finished
// stretches pile up to the pending limit. Counts and listing against one
// thread, on graphs with enough starts to be split.
TEST(Loopenum, ListingOnThreadsKeepsTheOrderOfTheStarts) {
  std::mt19937 rng(808);
  for (int round = 0; round < 6; ++round) {
    const node_t n = 200 + rng() % 200;
    std::string text;
    for (node_t i = 0; i < n; ++i) {
      text += std::to_string(i) + " " + std::to_string((i + 1) % n) + "\n";
      if (rng() % 3 == 0) text += std::to_string(i) + " " + std::to_string(rng() % n) + "\n";
    }
    const Graph g = undirected(text);
    const int max_length = 4 + round % 4;
    set_thread_count(1);
    const Result one = ours(g, max_length, true);
    ASSERT_FALSE(one.listing.empty());
    for (unsigned T : {2u, 3u, 8u})
      for (std::size_t room : {std::size_t(1), std::size_t(100), std::size_t(1) << 20}) {
        set_thread_count(T);
        const Result many = ours(g, max_length, true, room);
        EXPECT_EQ(many.counts, one.counts) << T << " " << room;
        EXPECT_TRUE(many.listing == one.listing) << T << " threads, room " << room;
      }
  }
  set_thread_count(0);
}

}  // namespace

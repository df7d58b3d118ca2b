#include "reachsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "reachsets_bfs.h"
#include "scc_literal.h"
#include "threads.h"

namespace {

// One run and its expected result. Output is compared in full; status 0 also demands an empty
// standard error, and any other status demands some text there.
struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> args;  // after the file name
  std::string out;
  int status;
};

TEST(Reachsets, CommandLineContract) {
  const Case cases[] = {
      {"chain, all listed", "0 1\n1 2\n", {"1", "ALL", "SHOW"},
       "IN: 2 0 1\nOUT: 2 1 2\nWCC: 3 0 1 2\nSCC: 1 1\n", 0},
      {"chain end, no keyword", "0 1\n1 2\n", {"2"}, "IN: 3\nOUT: 1\nWCC: 3\nSCC: 1\n", 0},
      {"triangle", "0 1\n1 2\n2 0\n", {"0"}, "IN: 3\nOUT: 3\nWCC: 3\nSCC: 3\n", 0},
      {"isolated label", "0 2\n", {"1", "all", "show"}, "IN: 1 1\nOUT: 1 1\nWCC: 1 1\nSCC: 1 1\n",
       0},
      {"self-loop only", "0 1\n2 2\n", {"2"}, "IN: 1\nOUT: 1\nWCC: 1\nSCC: 1\n", 0},
      {"in", "0 1\n1 2\n", {"2", "in", "SHOW"}, "IN: 3 0 1 2\n", 0},
      {"out", "0 1\n1 2\n", {"0", "Out", "show"}, "OUT: 3 0 1 2\n", 0},
      {"inout", "0 1\n1 2\n", {"1", "INOUT"}, "IN: 2\nOUT: 2\n", 0},
      {"wcc", "0 1\n2 1\n3 4\n", {"0", "wcc", "Show"}, "WCC: 3 0 1 2\n", 0},
      {"scc", "0 1\n1 0\n1 2\n2 3\n3 2\n", {"3", "scc", "SHOW"}, "SCC: 2 2 3\n", 0},
      {"three arguments list nothing", "0 1\n1 0\n", {"0", "SCC"}, "SCC: 2\n", 0},
      {"fifth argument ignored", "0 1\n1 0\n", {"0", "SCC", "SHOW", "x"}, "SCC: 2 0 1\n", 0},
      {"fourth argument other than SHOW", "0 1\n1 0\n", {"0", "SCC", "SHOWN"}, "SCC: 2\n", 0},
      {"node converted like atoi", "0 1\n1 0\n", {"1abc", "IN"}, "IN: 2\n", 0},
      {"node beyond the graph", "0 1\n", {"2"}, "", 3},
      {"negative node", "0 1\n", {"-1", "OUT"}, "", 3},
      {"empty graph has no node", "", {"0", "WCC"}, "", 3},
      {"unknown keyword", "0 1\n", {"0", "BOTH"}, "", 1},
      {"unknown keyword, node missing too", "0 1\n", {"7", "x", "SHOW"}, "", 1},
      {"malformed line", "0 1\n5\n", {"0"}, "", 7},
  };
  TempDir d;
  for (const Case& c : cases) {
    std::vector<std::string> args = {d.file("g.txt", c.input)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("reachsets", args);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 0) EXPECT_EQ(without_warnings(r.err), "") << c.name;
    else EXPECT_NE(r.err, "") << c.name;
  }
}

TEST(Reachsets, Messages) {
  TempDir d;
  std::string f = d.file("g.txt", "0 1\n");
  RunResult n = run_prog("reachsets", {f, "5"});
  EXPECT_EQ(n.err, "Node id '5' does not exist!!!! Exiting....\n");
  RunResult k = run_prog("reachsets", {f, "0", "both"});
  EXPECT_EQ(k.err,
            "Unknown component 'both': the component must be one of IN, OUT, INOUT, WCC, SCC "
            "or ALL -- Exiting!!!\n");

  // With the node missing, the usage text goes to standard output, though the status is 1.
  RunResult u = run_prog("reachsets", {f});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- reachsets -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("reachsets") +
                       " <graph_in> <node> [<component> [SHOW]]\n\n"),
            std::string::npos);
}

TEST(Reachsets, OpensByNameAndRereads) {
  TempDir d;
  // "-" is a file name like any other here.
  RunResult dash = run_prog("reachsets", {"-", "0"}, "0 1\n");
  // The edge waiting on standard input is not read: the open fails because no file has that name.
  EXPECT_EQ(dash.status, 2);
  EXPECT_EQ(dash.err, "Error opening file -: No such file or directory\n");

  // A file read four times: comments, a comment longer than one line
  // buffer (its remainder a comment too) and a missing final newline come
  // out the same every time.
  std::string f = d.file("g.txt", "#" + std::string(254, 'x') + "#more\n1 0\n0 1\n1 2");
  // Node 0 and node 1 reach each other and 1 reaches 2, so 2 appears in OUT and WCC but not in IN
  // or SCC. An "x" or "#more" taken for data would break this result.
  EXPECT_EQ(run_prog("reachsets", {f, "0", "ALL", "SHOW"}).out,
            "IN: 2 0 1\nOUT: 3 0 1 2\nWCC: 3 0 1 2\nSCC: 2 0 1\n");

  // A stream that cannot be rewound can be read for one component only.
  RunResult one = run_prog("reachsets", {"/dev/stdin", "0", "OUT"}, "0 1\n");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, "OUT: 2\n");
  RunResult two = run_prog("reachsets", {"/dev/stdin", "0"}, "0 1\n");
  // Without a keyword all components are wanted, so the input must be rewound, which a pipe
  // refuses. The empty output shows that no component is printed before the failure.
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(two.err, "Error opening file /dev/stdin: Illegal seek\n");

  // Writes to /dev/full fail with "no space left", so a result that cannot be delivered must
  // change the exit status.
  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(run_prog("reachsets", {d.file("h.txt", "0 1\n"), "0"}, "", full).status, 5);
}

TEST(Reachsets, OutOfMemoryIsReported) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  TempDir d;
  RunOptions lim;
  // Label 2000000000 implies 2000000001 nodes; even one byte for each is far beyond 256 MiB,
  // though the file holds a single edge.
  lim.mem_limit = 256ull << 20;
  RunResult r = run_prog("reachsets", {d.file("g.txt", "0 2000000000\n"), "0"}, "", lim);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}

// The four lines of the recursive definitions, members listed: one dfs
// over the in- or out-lists, components over the undirected form, the two
// passes for the strong component.
std::vector<std::string> literal_lines(const literal::RandomGraph& rg, node_t node) {
  literal::Lists out = literal::lists(rg.I, rg.J, rg.N);
  literal::Lists in = literal::lists(rg.J, rg.I, rg.N);
  std::vector<node_t> UI = rg.I, UJ = rg.J;
  UI.insert(UI.end(), rg.J.begin(), rg.J.end());
  UJ.insert(UJ.end(), rg.I.begin(), rg.I.end());
  literal::Lists und = literal::lists(UI, UJ, rg.N);
  literal::Search ref;
  auto line = [&](const char* label, std::int32_t size, const std::vector<node_t>& m,
                  node_t mark) {
    std::string s = std::string(label) + ": " + std::to_string(size);
    for (node_t j = 0; j < rg.N; ++j)
      if (m[j] == mark) s += " " + std::to_string(j);
    return s + "\n";
  };
  std::vector<std::string> lines;
  std::vector<node_t> m(rg.N, 0), o(rg.N);
  lines.push_back(line("IN", (std::int32_t)ref.dfs(node, in, 1, m, o, 1), m, 1));
  m.assign(rg.N, 0);
  lines.push_back(line("OUT", (std::int32_t)ref.dfs(node, out, 1, m, o, 1), m, 1));
  std::vector<std::int32_t> s;
  ref.components(und, m, o, s);
  lines.push_back(line("WCC", s[m[node]], m, m[node]));
  ref.components(out, m, o, s);
  ref.components_rev(in, o, m, s);
  lines.push_back(line("SCC", s[m[node]], m, m[node]));
  return lines;
}

// The lines of the components in `which`, with or without their members.
std::string expected_text(const std::vector<std::string>& lines, unsigned which, bool show) {
  std::string text;
  for (unsigned k = 0; k < 4; ++k) {
    if (!(which & (1u << k))) continue;
    if (show) {
      text += lines[k];
    } else {
      const std::size_t colon = lines[k].find(':');
      const std::size_t end = lines[k].find_first_of(" \n", colon + 2);
      text += lines[k].substr(0, end) + "\n";
    }
  }
  return text;
}

TEST(Reachsets, ProgramPrintsTheRecursiveResult) {
  std::mt19937 rng(17);
  TempDir d;
  for (int round = 0; round < 80; ++round) {
    literal::RandomGraph rg = literal::random_graph(rng, 30, 60);
    if (rg.N == 0) continue;
    node_t node = rng() % rg.N;
    RunResult r =
        run_prog("reachsets", {d.file("g.txt", rg.text), std::to_string(node), "ALL", "SHOW"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, expected_text(literal_lines(rg, node), 15, true)) << rg.text;
  }
}

literal::RandomGraph from_arcs(std::vector<node_t> I, std::vector<node_t> J) {
  literal::RandomGraph g;
  g.I = std::move(I);
  g.J = std::move(J);
  for (std::size_t e = 0; e < g.I.size(); ++e) {
    g.N = std::max(g.N, std::max(g.I[e], g.J[e]) + 1);
    g.text += std::to_string(g.I[e]) + " " + std::to_string(g.J[e]) + "\n";
  }
  return g;
}

// Graphs whose searches take every kind of level: one giant strong
// component, a chain of many small ones, isolated labels among self-loops,
// a hub that every node reaches and is reached by (its frontier takes the
// bottom-up levels at once), and many small random multigraphs.
std::vector<literal::RandomGraph> search_graphs() {
  std::mt19937 rng(2027);
  std::vector<literal::RandomGraph> gs;
  std::vector<node_t> I, J;
  for (unsigned e = 0; e < 12000; ++e) {  // giant: 3001 nodes, four arcs each
    I.push_back(rng() % 3001);
    J.push_back(e % 9 == 0 ? I.back() : rng() % 3001);
  }
  gs.push_back(from_arcs(I, J));
  I.clear(), J.clear();
  for (node_t v = 0; v < 2500;) {  // cycles of 1 to 4 nodes, arcs forward only between them
    const node_t len = 1 + rng() % 4;
    for (node_t k = 0; k + 1 < len; ++k) I.push_back(v + k), J.push_back(v + k + 1);
    if (len > 1) I.push_back(v + len - 1), J.push_back(v);
    const node_t next = v + len;
    for (int a = 0; a < 2; ++a) {
      I.push_back(v + rng() % len);
      J.push_back(next + rng() % 40);
    }
    v = next;
  }
  gs.push_back(from_arcs(I, J));
  I.clear(), J.clear();
  for (unsigned e = 0; e < 700; ++e) {  // sparse: most labels isolated, many self-loops
    node_t a = rng() % 5000, b = e % 3 ? rng() % 5000 : a;
    I.push_back(a), J.push_back(b);
  }
  I.push_back(4999), J.push_back(4999);
  gs.push_back(from_arcs(I, J));
  I.clear(), J.clear();
  for (node_t v = 1; v < 4000; ++v) {  // hub 0: every arc into it, half of them out of it
    I.push_back(v), J.push_back(0);
    if (v % 2) I.push_back(0), J.push_back(v);
    if (v % 7 == 0) I.push_back(v), J.push_back(rng() % 4000);
  }
  gs.push_back(from_arcs(I, J));
  for (int k = 0; k < 30; ++k) {
    literal::RandomGraph g = literal::random_graph(rng, 70, 150);
    if (g.N) gs.push_back(g);
  }
  return gs;
}

// In process, at 1, 2, 3 and 7 threads with every level shared among the
// threads (and at 7 threads with the default split): every keyword, with
// and without the members, against the recursive definitions.
TEST(Reachsets, SearchesOnThreadsGiveTheRecursiveSets) {
  const char* keywords[] = {"IN", "OUT", "INOUT", "WCC", "SCC", "ALL"};
  const std::vector<literal::RandomGraph> gs = search_graphs();
  std::mt19937 rng(5);
  for (const literal::RandomGraph& g : gs) {
    const node_t nodes[] = {0, g.N - 1, (node_t)(rng() % g.N)};
    for (node_t node : nodes) {
      const std::vector<std::string> lines = literal_lines(g, node);
      for (unsigned T : {1u, 2u, 3u, 7u, 0u}) {
        set_thread_count(T ? T : 7);
        set_reach_parallel_level(T ? 1 : 0);
        for (const char* kw : keywords) {
          for (bool show : {false, true}) {
            FILE* f = text_stream(g.text);
            std::string text;
            compute_components(f, (int)node, select_components(kw), show, text);
            std::fclose(f);
            ASSERT_EQ(text, expected_text(lines, select_components(kw), show))
                << "N " << g.N << " node " << node << " threads " << T << " " << kw;
          }
        }
      }
    }
  }
  set_thread_count(0);
  set_reach_parallel_level(0);
}

// A path of a million nodes ending in a fan of 100,000 leaves, the last
// leaf leading back to the start: a million levels of one node each, then
// a level large enough for the threads. Searched from the start, forwards
// and backwards.
TEST(Reachsets, LongPathThenWideLevel) {
  const node_t L = 1000000, F = 100000;
  std::string in;
  in.reserve(16u << 20);
  for (node_t v = 0; v + 1 < L; ++v) in += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
  for (node_t k = 0; k < F; ++k) in += std::to_string(L - 1) + " " + std::to_string(L + k) + "\n";
  in += std::to_string(L + F - 1) + " 0\n";
  std::string scc = "SCC: " + std::to_string(L + 1);
  for (node_t v = 0; v < L; ++v) scc.append(" ").append(std::to_string(v));
  scc.append(" ").append(std::to_string(L + F - 1)).append("\n");
  const std::string sizes = "IN: " + std::to_string(L + 1) + "\nOUT: " + std::to_string(L + F) +
                            "\nWCC: " + std::to_string(L + F) + "\n";
  for (unsigned T : {1u, 2u, 3u, 7u}) {
    set_thread_count(T);
    FILE* f = text_stream(in);
    std::string text;
    compute_components(f, 0, select_components("ALL"), false, text);
    std::fclose(f);
    EXPECT_EQ(text, sizes + "SCC: " + std::to_string(L + 1) + "\n") << T;
    f = text_stream(in);
    text.clear();
    compute_components(f, 0, select_components("SCC"), true, text);
    std::fclose(f);
    EXPECT_EQ(text, scc) << T;
  }
  set_thread_count(0);
}

// A graph past the size at which the lists are built on the threads
// (2^20 arcs over many ranges of labels), searched with the default split
// of the levels: every thread count prints what one thread prints.
TEST(Reachsets, LargeGraphOnEveryThreadCount) {
  std::mt19937 rng(99);
  std::string text;
  char b[32];
  for (unsigned e = 0; e < (1u << 20) + 5000; ++e) {
    const unsigned a = rng() % 300000, c = e % 5 == 0 ? a / 2 : rng() % 300000;
    std::snprintf(b, sizeof b, "%u %u\n", a, c);
    text += b;
  }
  TempDir d;
  const std::string f = d.file("g.txt", text);
  text.clear();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{f, "7", "ALL", "SHOW"}, std::vector<std::string>{f, "8", "OUT"},
        std::vector<std::string>{f, "9", "IN", "SHOW"}}) {
    setenv("PLEXUS_THREADS", "1", 1);
    const RunResult one = run_prog("reachsets", args);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* T : {"2", "3", "7"}) {
      setenv("PLEXUS_THREADS", T, 1);
      const RunResult many = run_prog("reachsets", args);
      EXPECT_EQ(many.status, 0) << T;
      EXPECT_TRUE(many.out == one.out) << args[2] << " " << T;
      EXPECT_EQ(many.err, one.err) << T;
    }
  }
  unsetenv("PLEXUS_THREADS");
}

// A directed path of ten million nodes: every component of its first node,
// the forward pass of the strong component ten million calls deep.
TEST(Reachsets, TenMillionNodePath) {
  const unsigned n = 10000000;
  std::string in;
  // A line takes at most 7 + 1 + 7 + 1 = 16 bytes, so the text stays below 160 million bytes and
  // never outgrows the reservation.
  in.reserve(170u << 20);
  for (unsigned i = 0; i + 1 < n; ++i) {
    in += std::to_string(i);
    in += ' ';
    in += std::to_string(i + 1);
    in += '\n';
  }
  TempDir d;
  std::string f = d.file("path.txt", in);
  // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back before the program
  // needs its own.
  in.clear();
  in.shrink_to_fit();
  RunOptions opt;
  opt.timeout_s = 600;
  RunResult r = run_prog("reachsets", {f, "0"}, "", opt);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "IN: 1\nOUT: 10000000\nWCC: 10000000\nSCC: 1\n");
  // The mirror case: the last node is reached from everywhere and reaches only itself, so the deep
  // search now runs over the in-lists.
  RunResult last = run_prog("reachsets", {f, std::to_string(n - 1), "INOUT"}, "", opt);
  EXPECT_EQ(last.out, "IN: 10000000\nOUT: 1\n");
}

}  // namespace

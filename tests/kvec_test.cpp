#include "kvec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "range_counts.h"
#include "slap.h"

#include "harness.h"

namespace {
struct Case {
  const char* name;
  std::string input;
  std::string out;
  int status;
};

TEST(Kvec, CommandLineContract) {
  const Case cases[] = {
      {"empty", "", "", 0},
      {"comments only", "# a\n#b\n", "", 0},
      {"path", "0 1\n1 2\n", "1\n2\n1\n", 0},
      {"self-loop counts twice", "3 3\n", "0\n0\n0\n2\n", 0},
      {"repeated edge", "0 1\n0 1\n", "2\n2\n", 0},
      {"gap labels", "0 4\n", "1\n0\n0\n0\n1\n", 0},
      {"no final newline", "0 1\n1 2", "1\n2\n1\n", 0},
      {"crlf", "0 1\r\n1 2\r\n", "1\n2\n1\n", 0},
      {"third token ignored", "2 7 0.5\n", "0\n0\n1\n0\n0\n0\n0\n1\n", 0},
      {"blank then newline is label 0", "4 \n", "1\n0\n0\n0\n1\n", 0},
      {"single label", "0 1\n4\n", "", 7},
      {"tab does not separate", "3\t4\n", "", 7},
      {"negative label", "0 -1\n", "", 7},
      {"label too large", "0 2147483648\n", "", 7},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("kvec", {"-"}, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 7) {
      EXPECT_NE(r.err, "") << c.name;
    }
  }
}

TEST(Kvec, MalformedLineNamesLibrarySource) {
  RunResult r = run_prog("kvec", {"-"}, "0 1\n\n");
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.rfind("Error in ../utils/", 0) == 0) << r.err;
  EXPECT_NE(r.err.find(" at line "), std::string::npos);
  EXPECT_NE(r.err.find(" -- Exiting!!!\n"), std::string::npos);
}

TEST(Kvec, FilesUsageAndOutputErrors) {
  TempDir d;
  std::string f = d.file("g.txt", "0 1\n1 2\n");
  EXPECT_EQ(run_prog("kvec", {f, "ignored"}).out, "1\n2\n1\n");

  RunResult u = run_prog("kvec", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- kvec -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("kvec") + " <graph_in>\n"), std::string::npos);

  RunResult m = run_prog("kvec", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");

  RunResult dir = run_prog("kvec", {d.path()});
  EXPECT_EQ(dir.status, 2);
  EXPECT_EQ(dir.err, "Error opening file " + d.path() + ": Is a directory\n");

  // A name that merely begins with "-" is a file name.
  EXPECT_EQ(run_prog("kvec", {"-x"}).status, 2);

  RunOptions full;
  full.stdout_path = "/dev/full";
  RunResult w = run_prog("kvec", {f}, "", full);
  EXPECT_EQ(w.status, 5);
  EXPECT_NE(w.err, "");
}

TEST(Kvec, OutOfMemoryIsReported) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  RunOptions lim;
  lim.mem_limit = 256ull << 20;
  RunResult r = run_prog("kvec", {"-"}, "0 2000000000\n", lim);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
}

TEST(Kvec, PrintKvecMatchesStreamingCounts) {
  // print_kvec on the lists of read_slap and the streaming count agree.
  std::vector<offset_t> r = {0, 1, 3, 4};
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  print_kvec(mem, r.data(), 3);
  std::fclose(mem);
  EXPECT_EQ(std::string(buf, len), "1\n2\n1\n");
  std::free(buf);
}

// A node may hold more than 2^31 - 1 of the 2^32 - 1 entries that offsets
// can count (a billion self-loop lines): its degree is the count, not the
// int it wraps to. Both printers, on offsets and on counts.
TEST(Kvec, DegreesAbove31BitsPrintTheirCount) {
  const std::vector<offset_t> deg = {0, 2147483647u, 1, 2147483648u, 0, 4294967295u};
  const std::string want = "0\n2147483647\n1\n2147483648\n0\n4294967295\n";
  // Offsets of three graphs with those degrees in turn (their sum passes
  // 2^32 - 1, so one graph cannot hold them all).
  const std::vector<offset_t> r1 = {0, 0, 2147483647u, 2147483648u};
  const std::vector<offset_t> r2 = {0, 2147483648u, 2147483648u};
  const std::vector<offset_t> r3 = {0, 4294967295u};
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  print_kvec(mem, r1.data(), 3);
  print_kvec(mem, r2.data(), 2);
  print_kvec(mem, r3.data(), 1);
  std::fclose(mem);
  EXPECT_EQ(std::string(buf, len), want);
  std::free(buf);
  FILE* f = tmpfile();
  print_degrees(f, deg.data(), (node_t)deg.size());
  EXPECT_EQ(stream_text(f), want);
  std::fclose(f);
}
}  // namespace

namespace {
TEST(Kvec, DegreesPastEveryCounterWidth) {
  // Hubs whose degrees sit on both sides of 256 and 65536, self-loops
  // (two entries each) and a node with no edge, against a plain count.
  std::string text;
  std::vector<offset_t> want(9, 0);
  auto edge = [&](node_t i, node_t j) {
    text += std::to_string(i) + " " + std::to_string(j) + "\n";
    ++want[i];
    ++want[j];
  };
  const std::pair<node_t, int> hubs[] = {{0, 255}, {1, 256}, {2, 257}, {3, 511}, {4, 512}, {5, 70000}};
  for (auto [hub, k] : hubs)
    for (int e = 0; e < k; ++e) edge(hub, 8 - (node_t)(e % 2));
  for (int e = 0; e < 300; ++e) edge(6, 6);
  FILE* f = text_stream(text);
  std::vector<offset_t> got;
  const node_t N = read_degrees(f, got);
  std::fclose(f);
  ASSERT_EQ(N, 9u);
  EXPECT_EQ(got, want);
}
}  // namespace

namespace {
// The counts against the lists of read_graph, on random multigraphs whose
// labels span several ranges, with hubs that fill a range's buffer many
// times over and counters that wrap: counted in place (few labels), by
// label range (more than RangeCounts::kInPlaceLabels from the start), and
// in place first and by range once the labels grow past that limit.
TEST(Kvec, RangeCountsMatchTheLists) {
  std::mt19937_64 rng(1919);
  const node_t big = (node_t)RangeCounts::kInPlaceLabels + 700000;
  const std::pair<node_t, node_t> sizes[] = {{1, 1},         {300, 300},   {16384, 16384},
                                             {16385, 16385}, {70000, 70000}, {250000, 250000},
                                             {big, big},     {1000, big}};
  for (auto [early, n] : sizes) {
    std::string text;
    for (int e = 0; e < 60000; ++e) {
      const node_t m = e < 30000 ? early : n;
      node_t i = (node_t)(rng() % m), j = (node_t)(rng() % m);
      if (e % 7 == 0) i = m - 1;       // a hub at the top of the last range
      if (e % 11 == 0) j = m / 2;      // and one in the middle
      text += std::to_string(i) + " " + std::to_string(j) + "\n";
    }
    FILE* a = text_stream(text);
    Graph g = read_graph(a, Form::undirected);
    std::fclose(a);
    std::vector<offset_t> want(g.N);
    for (node_t v = 0; v < g.N; ++v) want[v] = g.r_slap[v + 1] - g.r_slap[v];
    FILE* b = text_stream(text);
    std::vector<offset_t> got;
    EXPECT_EQ(read_degrees(b, got), g.N) << early << " " << n;
    std::fclose(b);
    EXPECT_EQ(got, want) << early << " " << n;
  }
}
}  // namespace

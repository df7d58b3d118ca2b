#include "kvec_io.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "range_counts.h"
#include "slap.h"
#include "threads.h"

#include "harness.h"

namespace {
struct Case {
  const char* name;
  std::string input;
  std::string out;
  int status;
};

std::string arcs_text(const std::vector<std::pair<int, int>>& arcs) {
  std::string s;
  for (auto [i, j] : arcs) s += std::to_string(i) + " " + std::to_string(j) + "\n";
  return s;
}

TEST(KvecIo, CommandLineContract) {
  // Closed forms: an out-star, a directed ring, a complete digraph, a path.
  std::vector<std::pair<int, int>> star, ring, complete;
  std::string star_out = "0 5\n", ring_out, complete_out;
  for (int i = 1; i <= 5; ++i) {
    star.push_back({0, i});
    star_out += "1 0\n";
  }
  for (int i = 0; i < 6; ++i) {
    ring.push_back({i, (i + 1) % 6});
    ring_out += "1 1\n";
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      if (i != j) complete.push_back({i, j});
    complete_out += "3 3\n";
  }
  const Case cases[] = {
      {"empty", "", "", 0},
      {"comments only", "# a\n#b\n", "", 0},
      {"path 0->1->2", "0 1\n1 2\n", "0 1\n1 1\n1 0\n", 0},
      {"out-star", arcs_text(star), star_out, 0},
      {"ring", arcs_text(ring), ring_out, 0},
      {"complete digraph", arcs_text(complete), complete_out, 0},
      {"self-loop once each way", "2 2\n", "0 0\n0 0\n1 1\n", 0},
      {"repeated arc", "1 0\n1 0\n", "2 0\n0 2\n", 0},
      {"both directions", "0 1\n1 0\n", "1 1\n1 1\n", 0},
      {"gap labels", "3 0\n", "1 0\n0 0\n0 0\n0 1\n", 0},
      {"third token ignored", "0 1 0.5\n", "0 1\n1 0\n", 0},
      {"single label", "0 1\n4\n", "", 7},
      {"negative label", "0 -1\n", "", 7},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("kvec_io", {"-"}, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 7) {
      EXPECT_NE(r.err, "") << c.name;
    }
  }
}

TEST(KvecIo, UsageAndFiles) {
  RunResult u = run_prog("kvec_io", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- kvec_io -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("kvec_io") + " <graph_in>\n"), std::string::npos);
  TempDir d;
  EXPECT_EQ(run_prog("kvec_io", {d.file("g.txt", "0 1\n"), "ignored"}).out, "0 1\n1 0\n");
}

// Both columns counted on their own, against the out- and in-lists of
// read_graph, on random multigraphs with self-loops whose labels are few
// (counted in place) or many (counted by label range), with hubs whose
// counts wrap the one-byte counters.
TEST(KvecIo, CountsMatchTheLists) {
  std::mt19937_64 rng(2806);
  const node_t big = (node_t)RangeCounts::kInPlaceLabels + 300000;
  for (node_t n : {(node_t)5, (node_t)70000, big}) {
    std::string text;
    for (int e = 0; e < 40000; ++e) {
      node_t i = (node_t)(rng() % n), j = (node_t)(rng() % n);
      if (e % 5 == 0) i = n - 1;  // an out-hub
      if (e % 9 == 0) j = n / 2;  // an in-hub
      if (e % 13 == 0) j = i;     // self-loops
      text += std::to_string(i) + " " + std::to_string(j) + "\n";
    }
    FILE* a = text_stream(text);
    Graph out, in;
    read_graph_both(a, out, in);
    std::fclose(a);
    FILE* b = text_stream(text);
    std::vector<offset_t> kin, kout;
    ASSERT_EQ(read_degrees_io(b, kin, kout), out.N) << n;
    std::fclose(b);
    for (node_t v = 0; v < out.N; ++v) {
      ASSERT_EQ(kout[v], out.r_slap[v + 1] - out.r_slap[v]) << n << " node " << v;
      ASSERT_EQ(kin[v], in.r_slap[v + 1] - in.r_slap[v]) << n << " node " << v;
    }
  }
}
}  // namespace

namespace {
// The printer against printf, with degrees on both sides of 10 and 100 (the
// digit table and the general path) over more lines than one local block.
TEST(KvecIo, PrintedAsPrintfWouldPrint) {
  std::mt19937_64 rng(1234);
  std::vector<offset_t> kin, kout;
  std::string want;
  for (int v = 0; v < 20000; ++v) {
    const offset_t limits[] = {10, 100, 1000, 4294967295u};
    const offset_t a = (offset_t)(rng() % limits[rng() % 4]);
    const offset_t b = (offset_t)(rng() % limits[rng() % 4]);
    kin.push_back(a);
    kout.push_back(b);
    char line[32];
    std::snprintf(line, sizeof line, "%u %u\n", a, b);
    want += line;
  }
  FILE* f = tmpfile();
  print_degrees_io(f, kin.data(), kout.data(), (node_t)kin.size());
  EXPECT_EQ(stream_text(f), want);
  std::fclose(f);
}
}  // namespace

namespace {
// The counts on several threads against the counts on one, over more lines
// than one counting round holds (so that the rounds, the parts and their
// sum are all exercised), with labels counted in place and by label range,
// hubs whose counts wrap the one-byte counters, and a last partial round.
TEST(KvecIo, SameCountsOnEveryThreadCount) {
  std::mt19937_64 rng(77);
  const node_t big = (node_t)RangeCounts::kInPlaceLabels + 300000;
  for (node_t n : {(node_t)1000, big}) {
    std::string text;
    for (int e = 0; e < 1300000; ++e) {
      node_t i = (node_t)(rng() % n), j = (node_t)(rng() % n);
      if (e % 7 == 0) i = 3;      // an out-hub beyond 65535 arcs
      if (e % 11 == 0) j = n - 1;  // an in-hub, the largest label
      text += std::to_string(i) + " " + std::to_string(j) + "\n";
    }
    std::vector<offset_t> in1, out1;
    node_t N1 = 0;
    for (unsigned T : {1u, 2u, 3u, 8u}) {
      set_thread_count(T);
      FILE* f = text_stream(text);
      std::vector<offset_t> kin, kout;
      const node_t N = read_degrees_io(f, kin, kout);
      std::fclose(f);
      if (T == 1) {
        N1 = N, in1 = kin, out1 = kout;
        EXPECT_EQ(N, n);
        EXPECT_GT(out1[3], 65535u);
        continue;
      }
      EXPECT_EQ(N, N1) << T;
      EXPECT_TRUE(kin == in1) << n << " at " << T << " threads";
      EXPECT_TRUE(kout == out1) << n << " at " << T << " threads";
    }
    set_thread_count(0);
  }
}
}  // namespace

namespace {
// A file read and printed on every thread (more than 4 MB, more than 2^18
// nodes) against one thread, byte for byte: degrees below 10, from 10 to
// 99 and from 100 on, in either column and both.
TEST(KvecIo, PrintedOnEveryThreadAsOnOne) {
  std::mt19937_64 rng(4242);
  std::string text;
  const int n = 300000;
  for (int e = 0; e < 450000; ++e)
    text += std::to_string(rng() % n) + " " + std::to_string(rng() % n) + "\n";
  for (int v = 10; v < 2010; ++v) {
    const int k = v % 120 + 5;  // 5 to 124 arcs out of v, and into v + 1200
    for (int t = 0; t < k; ++t)
      text += std::to_string(v) + " " + std::to_string(v + 1200) + "\n";
  }
  TempDir d;
  const std::string file = d.file("g.txt", text);
  ASSERT_GT(text.size(), std::size_t(4) << 20);
  setenv("PLEXUS_THREADS", "1", 1);
  const RunResult one = run_prog("kvec_io", {file});
  ASSERT_EQ(one.status, 0) << one.err;
  // Lines of every kind are there.
  int kinds = 0;
  std::size_t at = 0;
  while (at < one.out.size()) {
    const std::size_t nl = one.out.find('\n', at);
    unsigned a = 0, b = 0;
    std::sscanf(one.out.c_str() + at, "%u %u", &a, &b);
    kinds |= 1 << ((a >= 10) + (a >= 100)) << 3 * ((b >= 10) + (b >= 100));
    at = nl + 1;
  }
  EXPECT_EQ(kinds & 0x111, 0x111) << std::hex << kinds;  // both below 10, 10 to 99, 100 on
  for (const char* T : {"4", "7"}) {
    setenv("PLEXUS_THREADS", T, 1);
    const RunResult many = run_prog("kvec_io", {file});
    EXPECT_EQ(many.status, 0) << T;
    EXPECT_TRUE(many.out == one.out) << T;
    EXPECT_EQ(many.err, one.err) << T;
  }
  unsetenv("PLEXUS_THREADS");
}
}  // namespace

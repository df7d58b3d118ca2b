// read_graph and read_graph_both through the reader on every thread
// (edge_bulk.h) against the step-by-step reference readers: the same
// offsets, lists and weights, bit for bit, in every form, at 1 to 7
// threads, on inputs cut into chunks of many sizes whose uncommon lines
// (comments, long lines, warnings, DOS line ends, no last newline) crowd
// round the chunks' edges; and through the programs, the same bytes on both
// streams and the same status as one thread, a late malformed line
// included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "edge_bulk.h"
#include "harness.h"
#include "slap.h"
#include "slap_literal.h"
#include "threads.h"

namespace {

// Lines the fast paths do not all take, none of them fatal, and the same
// edge read weighted or not.
std::string odd_line(std::mt19937_64& rng) {
  switch (rng() % 9) {
    case 0: return "# a comment\n";
    case 1: return "#" + std::string(254, 'c') + "5 6\n";        // its rest is data
    case 2: return "1 2" + std::string(252, ' ') + "3 4\n";      // cut: two edges
    case 3: return "7  8  0.25\n";                                // blanks
    case 4: return "11 12 2.5\r\n";                               // DOS
    case 5: return "0000000012 5 1e-3\n";                         // ten digits, exponent
    case 6: return std::string(3000, '#') + "\n";                 // over several chunks
    case 7: return " 5 6 -3\n";
    default: return "1.5 2 7\n";                                  // warned
  }
}

// About `bytes` of lines "i j w" over labels below n, one in `rare` of
// them odd, half of them within 300 bytes of every multiple of `hot`; with
// `hub`, three second ends in four are n / 2 (the in-lists' range of n / 2
// holds most entries: those lists are built on one thread).
std::string make_input(std::mt19937_64& rng, std::size_t bytes, node_t n, unsigned rare,
                       std::size_t hot, bool hub = false) {
  std::string s;
  while (s.size() < bytes) {
    const std::size_t at = s.size() % hot;
    if (rng() % (at < 300 || at > hot - 300 ? 2 : rare) == 0) {
      s += odd_line(rng);
      continue;
    }
    const node_t i = rng() % n, j = hub && rng() % 4 ? n / 2 : rng() % n;
    s += std::to_string(i) + " " + std::to_string(j) + " " +
         std::to_string(rng() % 1000) + "." + std::to_string(rng() % 1000) + "\n";
  }
  return s;
}

using Lists = LiteralLists;

Lists reference(const std::string& text, Form form) {
  FILE* f = text_stream(text);
  Lists l = read_lists_w(f, form);
  fclose(f);
  return l;
}

void expect_lists(const Graph& g, const Lists& ref, bool weighted) {
  ASSERT_EQ(g.N + 1, ref.r.size());
  EXPECT_EQ(g.K, ref.J.size());
  EXPECT_TRUE(g.r_slap == ref.r);
  EXPECT_TRUE(g.J_slap == ref.J);
  if (weighted) {
    ASSERT_EQ(g.W_slap.size(), ref.W.size());
    EXPECT_EQ(0, std::memcmp(g.W_slap.data(), ref.W.data(), ref.W.size() * sizeof(double)));
  } else {
    EXPECT_TRUE(g.W_slap.empty());
  }
}

// Chunks of `chunk` bytes from files of any size; restored after.
struct SmallChunks {
  edge_bulk_detail::BulkTuning saved = edge_bulk_detail::bulk_tuning();
  explicit SmallChunks(std::size_t chunk) { edge_bulk_detail::bulk_tuning() = {0, chunk, chunk}; }
  ~SmallChunks() {
    edge_bulk_detail::bulk_tuning() = saved;
    set_thread_count(0);
    set_parallel_build_edges(0);
  }
};

TEST(SlapBulk, ListsEqualTheReference) {
  std::mt19937_64 rng(30);
  struct Case {
    std::size_t bytes;
    node_t n;
    unsigned rare;
    std::size_t chunk;
    std::uint64_t parallel_from;  // edges from which the lists are built on threads
    bool hub = false;
  };
  const Case cases[] = {
      {400000, 200000, 200, 4093, 300},     // many small chunks, built on threads
      {400000, 200000, 7, 65536, 300},      // odd lines everywhere
      {400000, 200000, 200, 4093, 0},       // the one-thread build by ranges
      {200000, 3000, 50, 8192, 300},        // one range of owners: the one-thread build
      {300000, 200000, 1000000, 1 << 16, 300},  // no odd line
      {300000, 200000, 100, 4093, 300, true},   // in-lists on one thread, out-lists not
  };
  const Form forms[] = {Form::undirected, Form::out_lists, Form::in_lists};
  for (const Case& c : cases) {
    for (bool last_newline : {true, false}) {
      std::string text = make_input(rng, c.bytes, c.n, c.rare, c.chunk, c.hub);
      if (!last_newline) text += "17 18 0.5";
      SCOPED_TRACE("bytes " + std::to_string(c.bytes) + " chunk " + std::to_string(c.chunk) +
                   (last_newline ? "" : " no last newline"));
      Lists ref[3];
      for (int k = 0; k < 3; ++k) ref[k] = reference(text, forms[k]);
      SmallChunks small(c.chunk);
      set_parallel_build_edges(c.parallel_from);
      for (unsigned T : {1u, 2u, 3u, 4u, 7u}) {
        set_thread_count(T);
        SCOPED_TRACE("threads " + std::to_string(T));
        for (int k = 0; k < 3; ++k)
          for (bool weighted : {true, false}) {
            SCOPED_TRACE("form " + std::to_string(k) + (weighted ? " weighted" : ""));
            FILE* f = text_stream(text);
            const Graph g = read_graph(f, forms[k], weighted);
            fclose(f);
            expect_lists(g, ref[k], weighted);
          }
        FILE* f = text_stream(text);
        Graph out, in;
        read_graph_both(f, out, in);
        fclose(f);
        expect_lists(out, ref[1], false);
        expect_lists(in, ref[2], false);
      }
    }
  }
}

TEST(SlapBulk, EmptyAndCommentOnlyInputs) {
  SmallChunks small(4096);
  set_thread_count(4);
  for (const std::string& s : {std::string(), std::string(20000, '#') + "\n# x\n"}) {
    FILE* f = text_stream(s);
    const Graph g = read_graph(f, Form::undirected, true);
    fclose(f);
    EXPECT_EQ(g.N, 0u);
    EXPECT_EQ(g.K, 0u);
    EXPECT_TRUE(g.r_slap.empty());
  }
}

// The programs on files above the size from which they are mapped: the
// bytes of one thread on both streams, and its status, with warnings, a
// late malformed line, a label too large, no last newline.
TEST(SlapBulk, ProgramsPrintTheBytesOfOneThread) {
  std::mt19937_64 rng(4);
  TempDir d;
  struct Case {
    const char* program;
    std::vector<std::string> extra;
  };
  const Case cases[] = {{"assort_w", {}}, {"reachsets", {"0", "OUT"}}, {"coreness", {}}};
  for (int rep = 0; rep < 4; ++rep) {
    std::string text = make_input(rng, (std::size_t(9) << 19) + rng() % 65536, 300000,
                                  rep == 0 ? 1000000 : 3000, std::size_t(1) << 20);
    if (rep == 1) text.insert(text.find('\n', text.size() * 4 / 5) + 1, "15\n");
    if (rep == 2) text.insert(text.find('\n', text.size() / 2) + 1, "3000000000 1\n");
    if (rep == 3) text += "17 18";
    const std::string file = d.file("g" + std::to_string(rep) + ".txt", text);
    for (const Case& c : cases) {
      std::vector<std::string> args{file};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      setenv("PLEXUS_THREADS", "1", 1);
      const RunResult one = run_prog(c.program, args);
      for (const char* T : {"4", "7"}) {
        setenv("PLEXUS_THREADS", T, 1);
        const RunResult many = run_prog(c.program, args);
        EXPECT_EQ(many.status, one.status) << c.program << " " << rep << " " << T;
        EXPECT_TRUE(many.out == one.out) << c.program << " " << rep << " " << T;
        EXPECT_EQ(many.err, one.err) << c.program << " " << rep << " " << T;
      }
    }
  }
  unsetenv("PLEXUS_THREADS");
}

}  // namespace

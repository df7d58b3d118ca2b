// Sequence, distribution, stub and partition files; writers; helpers.
#include "sidefiles.h"

#include <gtest/gtest.h>

#include "harness.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "neigh.h"
#include "rng.h"
#include "slap.h"

namespace {



// Each input line yields one entry, taken from its first number, so "4 7" gives 4 and "1e3" gives
// 1. An empty line counts as a 0, while a line whose first nonblank character is "#" adds nothing.
TEST(SideFiles, DegreeSequences) {
  struct Case {
    const char* in;
    std::vector<int> want;
  } cases[] = {
      {"3\n\n2\n", {3, 0, 2}},
      {"  # comment\n5\n", {5}},
      {"4 7\n", {4}},
      {"#x\n", {}},
      {"-3\n1e3\nabc\n", {-3, 1, 0}},
  };
  for (const Case& c : cases) {
    // The stale 99 shows that a read with entries replaces the vector's contents. After a
    // comments-only input just the count 0 is checked, not what v then holds.
    std::vector<int> v = {99};
    FILE* f = text_stream(c.in);
    int n = read_kvec(f, v);
    fclose(f);
    EXPECT_EQ(n, (int)c.want.size()) << c.in;
    if (n > 0) {
      EXPECT_EQ(v, c.want) << c.in;
    }
  }
  EXPECT_EXIT(
      {
        std::vector<int> v;
        FILE* f = text_stream("1\n   ");  // blanks only, no newline: no token
        read_kvec(f, v);
      },
      testing::ExitedWithCode(7), "Error in \\.\\./utils/sidefiles\\.cpp at line");
}

TEST(SideFiles, DistributionsStubsPartitions) {
  std::vector<int> d, s;
  std::vector<double> v;
  FILE* f = text_stream("2 5 0.25\n  # c\n3 1 1e-1 extra\n");
  EXPECT_EQ(read_deg_distr(f, d, s, v), 2);
  fclose(f);
  EXPECT_EQ(d, (std::vector<int>{2, 3}));
  EXPECT_EQ(s, (std::vector<int>{5, 1}));
  EXPECT_EQ(v, (std::vector<double>{0.25, 0.1}));
  // All three numbers are required: a line that stops early is fatal, with or without a blank at
  // its end.
  for (const char* bad : {"2 5\n", "2 5 \n", "2\n"}) {
    EXPECT_EXIT(
        {
          FILE* g = text_stream(bad);
          read_deg_distr(g, d, s, v);
        },
        testing::ExitedWithCode(7), "Error in") << bad;
  }

  std::vector<int> st;
  f = text_stream("1 2\n# 9\n3 4 5\n");
  // Unlike read_kvec, this reader does not skip "#" lines: "# 9" gives 0 and 9. Every line adds
  // exactly two entries, so the 5 is dropped and the count is 3 * 2 = 6.
  EXPECT_EQ(read_stubs(f, st), 6);
  fclose(f);
  EXPECT_EQ(st, (std::vector<int>{1, 2, 0, 9, 3, 4}));

  // The -1 marks entries that were never written; part[1] must keep it, because the "#1 1" line is
  // a comment.
  int part[3] = {-1, -1, -1};
  f = text_stream("0 4\n#1 1\n 2 7\n3 9\n");
  testing::internal::CaptureStderr();
  unsigned mx = read_partition(f, 3, part);
  std::string err = testing::internal::GetCapturedStderr();
  fclose(f);
  // " 2 7" is data (blank before the number); node 3 is out of range and not stored.
  EXPECT_EQ(mx, 7u);
  EXPECT_EQ(part[0], 4);
  EXPECT_EQ(part[1], -1);
  EXPECT_EQ(part[2], 7);
  // Matching at position 0 pins the start of the message but leaves the source line number after
  // it free. The 9 of the rejected node does not raise the returned maximum of 7 either.
  EXPECT_EQ(err.rfind("Index 3 out of bounds (0, 3) in read_partition (../utils/sidefiles.cpp: ", 0),
            0u)
      << err;
}

TEST(SideFiles, Writers) {
  FILE* f = text_stream("1 0\n2 2\n");
  Graph g = read_graph(f, Form::undirected);
  fclose(f);
  FILE* o = tmpfile();
  // write_edges gives each undirected edge once, smaller label first, and leaves out the self-loop
  // at 2. write_edges_dir below writes each stored entry, so the loop, held twice, appears twice.
  write_edges(o, g.J_slap.data(), g.r_slap.data(), g.N);
  EXPECT_EQ(stream_text(o), "0 1\n");
  fclose(o);
  o = tmpfile();
  write_edges_dir(o, g.J_slap.data(), g.r_slap.data(), g.N);
  EXPECT_EQ(stream_text(o), "0 1\n1 0\n2 2\n2 2\n");
  fclose(o);

  int kv[] = {3, 1};
  testing::internal::CaptureStdout();
  dump_kvec(kv, 2);
  dump_kvec(kv, 0);
  double vals[] = {0.5, 12.25};
  int degs[] = {1, 2};
  dump_deg_distr(degs, vals, 2);
  int x = 5;
  double y = 0.25;
  print_int(&x);
  print_double(&y);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "0: 3\n1: 1\n1 0.500000\n2 12.250000\n5 0.25 ");

  double a[] = {2.5, -1, 2.5};
  std::qsort(a, 3, sizeof(double), compare_double);
  EXPECT_EQ(a[0], -1);
  EXPECT_EQ(a[2], 2.5);
  // A NaN compares as equal to any number, so the comparator gives no usable order for arrays that
  // contain one.
  double nan = std::nan(""), one = 1;
  EXPECT_EQ(compare_double(&nan, &one), 0);
}

TEST(Neighbours, Queries) {
  FILE* f = text_stream("0 5\n0 1\n0 3\n2 2\n");
  Graph g = read_graph(f, Form::undirected);
  fclose(f);
  const node_t* J = g.J_slap.data();
  const offset_t* r = g.r_slap.data();
  // The result is a count of matching entries, and a self-loop is stored twice, hence 2. A label
  // equal to N is out of range and gives 0 on either side.
  EXPECT_EQ(is_neigh(J, r, g.N, 2, 2), 2);
  EXPECT_EQ(is_neigh(J, r, g.N, 0, g.N), 0);
  EXPECT_EQ(is_neigh(J, r, g.N, g.N, 0), 0);
  // The lists are in file order (5, 1, 3 for node 0) until this call. It sorts in place, so J
  // still points at the same storage for the searches below.
  sort_neighbours(g.J_slap.data(), r, g.N);
  EXPECT_EQ(std::vector<node_t>(g.J_slap.begin(), g.J_slap.begin() + 3),
            (std::vector<node_t>{1, 3, 5}));
  EXPECT_EQ(is_neigh_bs(J, r, g.N, 0, 3), 1);
  EXPECT_EQ(is_neigh_bs(J, r, g.N, 0, 4), 0);
  EXPECT_EQ(is_neigh_bs(J, r, g.N, 4, 0), 0);  // empty list
  // The 77 shows that a miss leaves the output position untouched. On a hit it is the index into
  // the whole of J_slap: node 0 starts at offset 0, so neighbour 5 is at 2.
  offset_t pos = 77;
  EXPECT_EQ(find_neigh_in_Jslap(J, r, g.N, 0, 5, &pos), 1);
  EXPECT_EQ(pos, 2u);
  pos = 77;
  EXPECT_EQ(find_neigh_in_Jslap(J, r, g.N, 4, 0, &pos), 0);
  EXPECT_EQ(pos, 77u);

  EXPECT_EQ(my_strcasecmp("show", "SHOW"), 0);
  EXPECT_EQ(my_strcasecmp("ShOw", "SHOW"), 0);
  EXPECT_GT(my_strcasecmp("SHOWS", "SHOW"), 0);
  EXPECT_LT(my_strcasecmp("", "SHOW"), 0);

  FILE* o = tmpfile();
  // The bar has 20 cells: 5 of 10 fills ten. A total of 0 shows 0%, and 30 of 10 fills the bar but
  // still prints 300%.
  show_progress(o, "pass", 5, 10);
  show_progress(o, "x", 0, 0);
  show_progress(o, "y", 30, 10);
  EXPECT_EQ(stream_text(o), "\rpass [..........          ]  50%\r\rx [                    ]   0%\r"
                         "\ry [....................] 300%\r");
  fclose(o);
}

TEST(Random, ShuffleUsesThePlatformSequence) {
  // shuffle_vector draws once per position from the whole range.
  int v[6] = {0, 1, 2, 3, 4, 5}, w[6] = {0, 1, 2, 3, 4, 5};
  plexus_srand(17);
  shuffle_vector(v, 6);
  // Seeding again restarts the sequence that shuffle_vector has just used up, so the loop replays
  // the same draws, including the one for position 0.
  std::srand(17);
  for (int i = 5; i >= 0; --i) {
    unsigned j = (unsigned)std::rand() % 6u;
    if ((int)j != i) std::swap(w[i], w[j]);
  }
  EXPECT_EQ(std::vector<int>(v, v + 6), std::vector<int>(w, w + 6));
  shuffle_vector(v, 0);
}

}  // namespace

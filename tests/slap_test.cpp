// The edge-list readers and the compressed adjacency form.
#include "slap.h"
#include "slap_literal.h"

#include <gtest/gtest.h>

#include "harness.h"

#include <cstring>
#include <random>
#include <string>

#include "fail.h"

namespace {


struct Form3 {
  offset_t K = 0;
  node_t N = 0;
  std::vector<node_t> J;
  std::vector<offset_t> r;
};

Form3 undirected(const std::string& s) {
  Form3 g;
  FILE* f = text_stream(s);
  read_slap(f, g.K, g.N, g.J, g.r);
  fclose(f);
  return g;
}

TEST(ReadSlap, ListOrderAndForms) {
  Form3 u = undirected("0 1\n1 2\n");
  EXPECT_EQ(u.N, 3u);
  EXPECT_EQ(u.K, 4u);
  EXPECT_EQ(u.r, (std::vector<offset_t>{0, 1, 3, 4}));
  // Node i owns positions r[i] up to, but not including, r[i + 1]. Node 1 owns 1 and 2, holding 2
  // and then 0: neighbours from lines where it stands first come before those from reversed edges.
  EXPECT_EQ(u.J, (std::vector<node_t>{1, 2, 0, 1}));

  Form3 d;
  FILE* f = text_stream("0 1\n1 2\n");
  read_slap_dir(f, d.K, d.N, d.J, d.r);
  fclose(f);
  EXPECT_EQ(d.N, 3u);
  EXPECT_EQ(d.K, 2u);
  EXPECT_EQ(d.r, (std::vector<offset_t>{0, 1, 2, 2}));
  EXPECT_EQ(d.J, (std::vector<node_t>{1, 2}));

  Form3 in;
  f = text_stream("0 1\n1 2\n");
  read_slap_dir_incoming(f, in.K, in.N, in.J, in.r);
  fclose(f);
  EXPECT_EQ(in.N, 3u);
  // Here the second label owns the entry: node 0 has an empty list, node 1 holds 0 and node 2
  // holds 1.
  EXPECT_EQ(in.r, (std::vector<offset_t>{0, 0, 1, 2}));
  EXPECT_EQ(in.J, (std::vector<node_t>{0, 1}));

  // N is the largest label plus one, so nodes 0 to 4 exist with empty lists. A loop is entered in
  // both directions, which puts 5 twice in its own list.
  Form3 loop = undirected("5 5\n");
  EXPECT_EQ(loop.N, 6u);
  EXPECT_EQ(loop.r, (std::vector<offset_t>{0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(loop.J, (std::vector<node_t>{5, 5}));

  EXPECT_EQ(undirected("2 7 0.5\n").J, (std::vector<node_t>{7, 2}));
  // A space after the first label is enough for the line to be read; the missing second label
  // counts as 0, giving the edge 4 0.
  EXPECT_EQ(undirected("4 \n").J, (std::vector<node_t>{4, 0}));
  // The leading space keeps this line from being skipped as a comment, and both labels come out as
  // 0, a loop at node 0.
  EXPECT_EQ(undirected(" # word\n").J, (std::vector<node_t>{0, 0}));

  // No entries: the caller's variables are left as they were.
  Form3 e;
  e.J = {42};
  e.r = {7};
  f = text_stream("# only\n# comments\n");
  read_slap(f, e.K, e.N, e.J, e.r);
  fclose(f);
  EXPECT_EQ(e.K, 0u);
  EXPECT_EQ(e.N, 0u);
  EXPECT_EQ(e.J, std::vector<node_t>{42});
  EXPECT_EQ(e.r, std::vector<offset_t>{7});
}

TEST(ReadSlap, OnePassBuildersEqualTheEdgeArrayPath) {
  // Random multigraphs with loops and repeated edges: read_graph and
  // read_graph_both give the lists that convert_ij2slap gives from read_ij.
  std::mt19937 rng(1);
  for (int round = 0; round < 50; ++round) {
    std::string s;
    int n = 1 + (int)(rng() % 30), m = (int)(rng() % 80);
    for (int e = 0; e < m; ++e)
      s += std::to_string(rng() % n) + " " + std::to_string(rng() % n) + " " +
           std::to_string((int)(rng() % 9) - 3) + "." + std::to_string(rng() % 100) + "\n";
    std::vector<node_t> I, J;
    std::vector<double> W;
    FILE* f = text_stream(s);
    offset_t K = read_ij_w(f, I, J, W);
    fclose(f);
    ASSERT_EQ(K, (offset_t)m);
    // Reference: the edge arrays, reversed copy appended, counting sort.
    std::vector<node_t> I2 = I, J2 = J;
    std::vector<double> W2 = W;
    // The reversed copies must follow all the originals: the lists are compared element by
    // element, so interleaving them would change the order of neighbours within a node.
    I2.insert(I2.end(), J.begin(), J.end());
    J2.insert(J2.end(), I.begin(), I.end());
    W2.insert(W2.end(), W.begin(), W.end());
    std::vector<offset_t> r_ref;
    std::vector<node_t> J_ref;
    std::vector<double> W_ref;
    node_t N_ref = convert_ij2slap_w(I2.data(), J2.data(), W2.data(), 2 * K, r_ref, J_ref, W_ref);

    f = text_stream(s);
    Graph g = read_graph(f, Form::undirected, true);
    fclose(f);
    EXPECT_EQ(g.N, N_ref);
    EXPECT_EQ(g.K, 2 * K);
    EXPECT_EQ(g.r_slap, r_ref);
    EXPECT_EQ(g.J_slap, J_ref);
    EXPECT_EQ(g.W_slap, W_ref);

    std::vector<offset_t> r_out, r_in;
    std::vector<node_t> J_out, J_in;
    node_t N1 = convert_ij2slap(I.data(), J.data(), K, r_out, J_out);
    node_t N2 = convert_ij2slap(J.data(), I.data(), K, r_in, J_in);
    f = text_stream(s);
    Graph out, in;
    read_graph_both(f, out, in);
    fclose(f);
    if (K > 0) {
      EXPECT_EQ(out.N, N1);
      EXPECT_EQ(in.N, N2);
      EXPECT_EQ(out.r_slap, r_out);
      EXPECT_EQ(out.J_slap, J_out);
      EXPECT_EQ(in.r_slap, r_in);
      EXPECT_EQ(in.J_slap, J_in);
    }
    // And back to edge arrays: every entry as (owner, neighbour).
    if (K > 0) {
      std::vector<node_t> bi(g.K), bj(g.K);
      convert_slap2ij(g.J_slap.data(), g.r_slap.data(), (std::int32_t)g.N, bi.data(), bj.data());
      for (offset_t p = 0; p < g.K; ++p) {
        // Empty lists have equal bounds, so just one node passes both checks for position p: its
        // owner.
        EXPECT_LE(g.r_slap[bi[p]], p);
        EXPECT_GT(g.r_slap[bi[p] + 1], p);
        EXPECT_EQ(bj[p], g.J_slap[p]);
      }
    }
  }
}

TEST(ReadSlap, ConvertWithGivenN) {
  std::vector<node_t> I = {0, 2}, J = {2, 1};
  std::vector<offset_t> r;
  std::vector<node_t> Js;
  // The given 5 exceeds what label 2 needs, so nodes 3 and 4 are added as empty lists at the end.
  EXPECT_EQ(convert_ij2slap_N(I.data(), J.data(), 2, 5, r, Js), 5u);
  EXPECT_EQ(r, (std::vector<offset_t>{0, 1, 1, 2, 2, 2}));
  EXPECT_EQ(Js, (std::vector<node_t>{2, 1}));
  // With no entries the offsets are still rebuilt, as N + 1 zeros in place of the six values from
  // the call before.
  EXPECT_EQ(convert_ij2slap_N(I.data(), J.data(), 0, 3, r, Js), 3u);
  EXPECT_EQ(r, (std::vector<offset_t>{0, 0, 0, 0}));
  std::uint32_t v[] = {3, 9, 4};
  EXPECT_EQ(find_max(v, 3), 9u);
  EXPECT_EQ(find_max(v, 1), 3u);
}

TEST(ReadSlapW, WeightsAndQueries) {
  // A line that ends right after the second label weighs 1, but a space there starts a weight, and
  // one that is missing or not a number reads as 0. Columns after the third are ignored.
  struct Case {
    const char* in;
    double w;
  } cases[] = {{"0 1 2.5\n", 2.5}, {"0 1\n", 1.0}, {"0 1 \n", 0.0}, {"0 1 3 7\n", 3.0},
               {"0 1 x\n", 0.0},   {"0 1 1e-2\r\n", 0.01}};
  for (const Case& c : cases) {
    FILE* f = text_stream(c.in);
    offset_t K;
    node_t N;
    std::vector<node_t> J;
    std::vector<offset_t> r;
    std::vector<double> W;
    read_slap_w(f, K, N, J, r, W);
    fclose(f);
    ASSERT_EQ(K, 2u) << c.in;
    EXPECT_EQ(W, (std::vector<double>{c.w, c.w})) << c.in;
    EXPECT_EQ(strength(r.data(), W.data(), 0), c.w);
  }
  FILE* f = text_stream("0 1 2\n0 1 3\n2 2 0.5\n");
  Graph g = read_graph(f, Form::undirected, true);
  fclose(f);
  const node_t* J = g.J_slap.data();
  const offset_t* r = g.r_slap.data();
  const double* W = g.W_slap.data();
  // The two lines for 0 1 both count: the query adds their weights, 2 + 3.
  EXPECT_EQ(get_neigh_weight(J, r, W, g.N, 0, 1), 5.0);
  EXPECT_EQ(strength(r, W, 0), 5.0);
  // The loop's 0.5 is stored twice, so it adds 1.0 to the strength and 2 to the degree.
  EXPECT_EQ(strength(r, W, 2), 1.0);
  EXPECT_EQ(get_neigh_weight(J, r, W, g.N, 2, 2), 1.0);
  EXPECT_EQ(get_neigh_weight(J, r, W, g.N, 0, 2), 0.0);
  EXPECT_EQ(degree(r, 2), 2);
}

TEST(ReadSlapDeath, MalformedLinesAndBadLabels) {
  auto read = [](const char* s) {
    FILE* f = text_stream(s);
    offset_t K;
    node_t N;
    std::vector<node_t> J;
    std::vector<offset_t> r;
    read_slap(f, K, N, J, r);
  };
  // A lone label passes above when a space follows it and fails here without one; a tab does not
  // count as that space. Spaces after the last newline form a line of their own and fail too.
  const std::string bad_lines[] = {"4\n", "\n", "   \n", "3\t4\n", "0 1\n     ",
                                   std::string(254, '1') + "2\n"};
  for (const std::string& copy : bad_lines) {
    EXPECT_EXIT(read(copy.c_str()), testing::ExitedWithCode(7),
                "Error in \\.\\./utils/edge_rules\\.h at line [0-9]+ -- Exiting!!!")
        << copy;
  }
  EXPECT_EXIT(read("0 1\n2 -3\n"), testing::ExitedWithCode(7), "line 2: node label -3 is negative");
  EXPECT_EXIT(read("4294967296 1\n"), testing::ExitedWithCode(7),
              "node label 4294967296 is too large");
}

TEST(OpenFile, MissingFileAndLongPaths) {
  EXPECT_EXIT(openfile_or_exit("/nonexistent/x", "r", 2), testing::ExitedWithCode(2),
              "Error opening file /nonexistent/x: No such file or directory");
  // Lookup stops at the missing directory before the overlong last name is tried, so the error
  // stays the same. The pattern demands all 1000 letters, so a cut path fails.
  std::string longpath = "/nonexistent/" + std::string(1000, 'a');
  EXPECT_EXIT(openfile_or_exit(longpath.c_str(), "r", 9), testing::ExitedWithCode(9),
              "Error opening file /nonexistent/a{1000}: No such file or directory");
}

}  // namespace

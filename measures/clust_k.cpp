/*
 * Averages local clustering coefficients over nodes of equal degree and prints the means per
 * degree or per bin. run parses the arguments, reads an undirected graph and hands its arrays to
 * compute_clust_k, where triad_w_nodes reports nodes to the callback add_node. The callback
 * gathers counts and sums in a ClustByDegree, and the division is left to the two printing
 * functions, which must therefore cope with degrees or bins that hold no nodes.
 */
#include "clust_k.h"

#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "slap.h"
#include "textout.h"
#include "triad_w.h"

namespace {
void add_node(void* ctx, node_t, offset_t k, double c) {
  ClustByDegree& s = *static_cast<ClustByDegree*>(ctx);
  // Degrees 0 and 1 leave no pair of neighbours, so elements 0 and 1 of both arrays stay 0.
  if (k < 2) return;
  ++s.nodes[k];
  s.sum[k] += c;
}
}  // namespace

ClustByDegree compute_clust_k(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                              node_t N) {
  ClustByDegree s;
  offset_t kmax = 0;
  for (node_t i = 0; i < N; ++i) kmax = std::max(kmax, r_slap[i + 1] - r_slap[i]);
  // add_node indexes both arrays by degree without a bounds check, so they need kmax + 1 elements
  // before the nodes are walked.
  resize_or_die(s.nodes, (std::size_t)kmax + 1, "the clustering by degree");
  resize_or_die(s.sum, (std::size_t)kmax + 1, "the clustering by degree");
  triad_w_nodes(J_slap, r_slap, W_slap, N, add_node, &s);
  return s;
}

void print_clust_k(FILE* out, const ClustByDegree& s) {
  OutBuf o(out);
  for (std::size_t k = 2; k < s.nodes.size(); ++k) {
    // A degree that no node has would divide 0 by 0.
    if (!s.nodes[k]) continue;
    o.put_int(k);
    o.put(' ');
    o.put_g(s.sum[k] / (double)s.nodes[k], 14);
    o.put(' ');
    o.put_int(s.nodes[k]);
    o.put('\n');
  }
}

void print_clust_k_bins(FILE* out, const ClustByDegree& s, const Binning& binning) {
  // kmax is one past the candidate degree while empty degrees are trimmed from the end. With 6
  // elements and nodes only at degrees 2 and 4 it drops from 6 to 5, and the decrement below makes
  // it 4.
  std::size_t kmax = s.nodes.size();
  while (kmax > 2 && !s.nodes[kmax - 1]) --kmax;
  if (kmax <= 2) return;  // no node of degree 2 or more
  --kmax;                 // the largest degree of such a node
  OutBuf o(out);
  std::size_t k = 2;
  for (BinWalk b(binning); b.lo() <= kmax; b.next()) {
    if (b.hi() <= 2) continue;
    std::uint64_t n = 0;
    double sum = 0.0;
    // k runs on from bin to bin, so no degree is added twice. With LIN 3 and a largest degree of
    // 4, the bin [0,3) takes degree 2 and [3,6) takes 3 and 4.
    for (; k <= kmax && k < b.hi(); ++k) {
      n += s.nodes[k];
      sum += s.sum[k];
    }
    o.put_int(b.lo());
    o.put(' ');
    o.put_int(b.hi());
    o.put(' ');
    if (n)
      o.put_g(sum / (double)n, 14);
    else
      o.put("nan");
    o.put(' ');
    o.put_int(n);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("clust_k", {
      "Compute the clustering spectrum C(k) of a graph: the mean local clustering "
      "coefficient of the nodes of degree k, for every degree k of 2 or more.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1 [W_1]",
      "   I_2 J_2 [W_2]",
      "   ...",
      "   I_K J_K [W_K]",
      "If 'graph_in' is \"-\", the edge list is read from standard input. The coefficients "
      "are those that triad_w prints for every node: without W the weights are ignored "
      "(every weight 1); with W the third column is the weight of the edge (1 when "
      "missing) and the coefficient is the weighted one of Barrat et al.",
      "",
      "The output is one line per degree k of 2 or more that some node has:",
      "   k C(k) n_k",
      "where n_k is the number of nodes of degree k.",
      "",
      "With LIN w or LOG b the degrees are gathered into the bins of kdist, and one line "
      "is printed per bin that can hold a degree of 2 or more, up to the largest degree:",
      "   lo hi C n",
      "the mean coefficient of the n nodes of degree lo to hi-1 (at least 2), nan for an "
      "empty bin.",
  });
  std::printf("Usage: %s <graph_in> [W] [LIN <w> | LOG <b>]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  int at = 2;
  const bool weighted = argc > at && my_strcasecmp(argv[at], "w") == 0;
  if (weighted) ++at;
  // Parsed before the graph is read, so a bad bin argument ends the run without that work.
  const Binning binning = parse_bins(argc, argv, at);
  Graph g = read_graph(in, Form::undirected, weighted);
  std::fclose(in);
  if (!weighted) resize_or_die(g.W_slap, g.K, "the weights");
  if (!weighted) std::fill(g.W_slap.begin(), g.W_slap.end(), 1.0);
  const ClustByDegree s = compute_clust_k(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N);
  if (binning.kind == BinKind::none)
    print_clust_k(stdout, s);
  else
    print_clust_k_bins(stdout, s, binning);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

/*
 * Command-line front end that reads a weighted undirected graph, passes its arrays to avg_triad_w
 * and prints the mean coefficient. Defining PLEXUS_NO_MAIN drops run and main, so usage can be
 * linked into a program with its own main.
 */
#include "triad_w.h"

#include <cstdio>

#include "banner.h"
#include "fail.h"
#include "slap.h"

void usage(char** argv) {
  print_banner("triad_w", {
      "Compute the weighted clustering coefficient of a graph, in the definition of "
      "Barrat et al.",
      "",
      "The input file 'graph_in' is an edge list, one weighted edge per line:",
      "   I_1 J_1 W_1",
      "   I_2 J_2 W_2",
      "   ...",
      "   I_K J_K W_K",
      "where W is the weight of the edge (1 when missing). If 'graph_in' is \"-\", the "
      "edge list is read from standard input.",
      "",
      "The output is one line with the weighted clustering coefficient of the graph, the "
      "mean of the coefficients of all its nodes.",
      "",
      "With SHOW as second argument, the label, the degree and the clustering coefficient "
      "of every node are printed on standard error, one line per node:",
      "   node_1 k_1 c_1",
      "   node_2 k_2 c_2",
      "   ...",
      "A node of degree below 2 has coefficient zero.",
  });
  std::printf("Usage: %s <graph_in> [SHOW]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  // argv[1] is used below without another test, so this check must come first. Arguments after the
  // second are ignored.
  if (argc < 2) {
    std::printf("Usage: %s <filein> [SHOW]\n", argv[0]);
    return STATUS_USAGE;
  }
  // Only the presence of a second argument counts, not its text: `triad_w g.txt no` has argc 3 and
  // turns the node lines on.
  int show = argc > 2;
  FILE* in = open_input(argv[1]);
  Graph g = read_graph(in, Form::undirected, true);
  std::fclose(in);
  // `detail` keeps its default, stderr, so the node lines stay out of the result on standard
  // output.
  double c = avg_triad_w(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N, show);
  // Eight decimals: a mean of 1/3 prints as 0.33333333.
  std::printf("%2.8lf\n", c);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

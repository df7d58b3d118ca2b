#include "mutualreach.h"

#include <string_view>
#include <vector>

#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "slap.h"
#include "textout.h"

void print_components(FILE* out, const std::int32_t* sizes, node_t num, const node_t* marks,
                      node_t N, bool show) {
  OutBuf o(out);
  if (!show) {
    for (node_t c = 1; c <= num; ++c) {
      o.put_int(sizes[c]);
      o.put('\n');
    }
    return;
  }
  // One pass groups the nodes by component instead of one scan of all N
  // marks per component; the members still come in increasing label order.
  std::vector<node_t> start, members;
  group_by_mark(marks, N, num, start, members);
  node_t p = 0;
  for (node_t c = 1; c <= num; ++c) {
    o.put_int(sizes[c]);
    o.put(':');
    for (; p < start[c]; ++p) {
      o.put(' ');
      o.put_int(members[p]);
    }
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("mutualreach", {
      "Find the strongly connected components of a directed graph.",
      "",
      "The input file 'graph_in' is an edge list, one arc I -> J per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "The output is the size of each strongly connected component, one per line, in no "
      "particular order. If 'SHOW' is given as second parameter, each size is followed by "
      "the nodes of the component:",
      "   size_1: node_1 node_2 node_3 ....",
  });
  std::printf("Usage: %s <graph_in> [SHOW]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  // The listing needs exactly two arguments; with more, the second is not
  // looked at.
  bool show = argc == 3 && my_strcasecmp(argv[2], "SHOW") == 0;
  FILE* in = open_input(argv[1]);
  Graph g = read_graph(in, Form::out_lists);
  std::fclose(in);
  // The components and their numbers of the two passes of Kosaraju's method
  // (components, then components_rev over the reversed lists), found in one
  // pass over the out-lists.
  std::vector<node_t> marks;
  std::vector<std::int32_t> sizes;
  node_t num = strong_components(std::move(g.J_slap), g.r_slap.data(), g.N, marks, sizes);
  const node_t N = g.N;
  g = Graph();
  print_components(stdout, sizes.data(), num, marks.data(), N, show);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

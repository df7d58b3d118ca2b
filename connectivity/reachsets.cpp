#include "reachsets.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "args.h"
#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "reachsets_bfs.h"
#include "slap.h"
#include "textin.h"

namespace {

// The node must be one of the graph's labels; an empty graph has none.
void check_node(int node, node_t N) {
  if (node < 0 || (node_t)node >= N) {
    std::fprintf(stderr, "Node id '%d' does not exist!!!! Exiting....\n", node);
    fatal_exit(STATUS_NO_NODE);
  }
}

// "<label>: <size>", the members when `show` is set, and the newline.
void append_line(std::string& text, const char* label, node_t size, const NodeBits* set) {
  char head[32];
  const int n = std::snprintf(head, sizeof head, "%s: %d", label, (int)size);
  const std::size_t at = text.size();
  resize_or_die(text, at + (std::size_t)n, "the output");
  std::memcpy(text.data() + at, head, (std::size_t)n);
  if (set) append_members(text, *set, size);
  text.push_back('\n');
}

}  // namespace

unsigned select_components(const char* keyword) {
  if (my_strcasecmp(keyword, "IN") == 0) return COMP_IN;
  if (my_strcasecmp(keyword, "OUT") == 0) return COMP_OUT;
  if (my_strcasecmp(keyword, "INOUT") == 0) return COMP_IN | COMP_OUT;
  if (my_strcasecmp(keyword, "WCC") == 0) return COMP_WCC;
  if (my_strcasecmp(keyword, "SCC") == 0) return COMP_SCC;
  if (my_strcasecmp(keyword, "ALL") == 0) return COMP_IN | COMP_OUT | COMP_WCC | COMP_SCC;
  return 0;
}

void compute_components(FILE* f, int node, unsigned which, bool show, std::string& text) {
  // One reading for every component: the out-lists for OUT alone, the
  // in-lists for IN alone, both otherwise (the weak component follows the
  // arcs both ways, and the strong one is the common part of the IN- and
  // OUT-components). With both forms at hand the searches also run their
  // bottom-up levels over the reversed arcs.
  const bool in_set = which & (COMP_IN | COMP_SCC), out_set = which & (COMP_OUT | COMP_SCC);
  Graph out, in;
  if (which == COMP_OUT)
    out = read_graph(f, Form::out_lists);
  else if (which == COMP_IN)
    in = read_graph(f, Form::in_lists);
  else
    read_graph_both(f, out, in);
  const node_t N = which == COMP_IN ? in.N : out.N;
  check_node(node, N);
  const node_t v = (node_t)node;
  StepLists out_lists, in_lists;
  if (!out.J_slap.empty()) out_lists.add(out.J_slap.data(), out.r_slap.data(), out.K);
  if (!in.J_slap.empty()) in_lists.add(in.J_slap.data(), in.r_slap.data(), in.K);
  const bool both = out_lists.forms && in_lists.forms;
  NodeBits in_bits, out_bits;
  node_t in_size = 0, out_size = 0;
  if (in_set) in_size = reach_bits(v, N, in_lists, both ? &out_lists : nullptr, in_bits);
  if (out_set) out_size = reach_bits(v, N, out_lists, both ? &in_lists : nullptr, out_bits);
  if (which & COMP_IN) append_line(text, "IN", in_size, show ? &in_bits : nullptr);
  if (which & COMP_OUT) append_line(text, "OUT", out_size, show ? &out_bits : nullptr);
  if (which & COMP_WCC) {
    StepLists any;
    any.add(out.J_slap.data(), out.r_slap.data(), out.K);
    any.add(in.J_slap.data(), in.r_slap.data(), in.K);
    NodeBits weak;
    const node_t size = reach_bits(v, N, any, &any, weak);
    append_line(text, "WCC", size, show ? &weak : nullptr);
  }
  if (which & COMP_SCC) {
    // The nodes that reach the node and that it reaches: exactly its
    // strongly connected component.
    if (show) {
      intersect(in_bits, out_bits);
      append_line(text, "SCC", count_common(in_bits, in_bits), &in_bits);
    } else {
      append_line(text, "SCC", count_common(in_bits, out_bits), nullptr);
    }
  }
}

void usage(char** argv) {
  print_banner("reachsets", {
      "Find the components associated to a node of a directed graph: its IN-component "
      "(the nodes from which it can be reached), its OUT-component (the nodes reachable "
      "from it), and its strongly and weakly connected components. Print their sizes "
      "and/or the lists of their nodes.",
      "",
      "'graph_in' is the edge-list file of the graph, one arc I -> J per line, and 'node' "
      "the label of the node.",
      "",
      "The optional third parameter selects the component: one of 'IN', 'OUT', 'INOUT', "
      "'SCC' or 'WCC'. 'ALL', or no third parameter, selects all of them.",
      "",
      "If 'SHOW' is given as fourth parameter, the nodes of each component are printed "
      "after its size.",
  });
  std::printf("Usage: %s <graph_in> <node> [<component> [SHOW]]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  // Always opened by name: the file is read once per component.
  FILE* f = openfile_or_exit(argv[1], "r", STATUS_OPEN);
  int node = arg_int(argv[2]);
  unsigned which = COMP_IN | COMP_OUT | COMP_WCC | COMP_SCC;
  bool show = false;
  if (argc > 3) {
    which = select_components(argv[3]);
    if (!which) {
      std::fprintf(stderr,
                   "Unknown component '%s': the component must be one of IN, OUT, INOUT, "
                   "WCC, SCC or ALL -- Exiting!!!\n",
                   argv[3]);
      return STATUS_USAGE;
    }
    show = argc > 4 && my_strcasecmp(argv[4], "SHOW") == 0;
  }
  // The file is read once, but a run of several components keeps to files
  // that can be rewound, which it has always asked for: a pipe or a
  // terminal is refused as it was.
  if (std::popcount(which) > 1 && lseek(fileno(f), 0, SEEK_CUR) < 0) fatal_read_error(f, errno);
  // The lines are held until the last component is done: nothing stands
  // on standard output if any of them fails.
  std::string text;
  text.reserve(128);
  compute_components(f, node, which, show, text);
  std::fclose(f);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

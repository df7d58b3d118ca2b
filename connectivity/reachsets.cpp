#include "reachsets.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "args.h"
#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "scc_search.h"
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

// Back to the start of the file for the next operation. The stream was read
// through its descriptor, so the descriptor's offset is reset along with
// the stream's own state.
void rewind_input(FILE* f) {
  std::rewind(f);
  lseek(fileno(f), 0, SEEK_SET);
}

// The nodes that `node` reaches over the lists of g, the start included.
void print_reach(const Graph& g, int node, bool show, const char* label, std::string& text) {
  check_node(node, g.N);
  std::vector<node_t> marks;
  resize_or_die(marks, g.N, "the search marks");
  node_t size = mark_reachable((node_t)node, g.J_slap.data(), g.r_slap.data(), 1, marks.data());
  print_component(text, label, (std::int32_t)size, marks.data(), g.N, 1, show);
}

}  // namespace

void print_component(std::string& text, const char* label, std::int32_t size,
                     const node_t* marks, node_t N, node_t mark, bool show) {
  // The label, ": ", the size, " %d" for each member (at most 11 bytes
  // each: labels are below 2^31) and the newline.
  const std::size_t start = text.size();
  const std::size_t room =
      std::strlen(label) + 2 + 11 + (show ? (std::size_t)(node_t)size * 11 : 0) + 1;
  resize_or_die(text, start + room, "the output");
  char* p = text.data() + start;
  char* const end = text.data() + text.size();
  const std::size_t n = std::strlen(label);
  std::memcpy(p, label, n);
  p += n;
  *p++ = ':';
  *p++ = ' ';
  p = std::to_chars(p, end, size).ptr;
  if (show) {
    for (node_t j = 0; j < N; ++j) {
      if (marks[j] != mark) continue;
      *p++ = ' ';
      p = std::to_chars(p, end, j).ptr;
    }
  }
  *p++ = '\n';
  text.resize((std::size_t)(p - text.data()));
}

// IN and OUT: the nodes a search from the node marks over the in-lists or
// the out-lists. The set does not depend on the order of the visits, so the
// breadth-first marking stands in for the depth-first search.
void compute_comp_in(FILE* f, int node, bool show, std::string& text) {
  Graph g = read_graph(f, Form::in_lists);
  print_reach(g, node, show, "IN", text);
  rewind_input(f);
}

void compute_comp_out(FILE* f, int node, bool show, std::string& text) {
  Graph g = read_graph(f, Form::out_lists);
  print_reach(g, node, show, "OUT", text);
  rewind_input(f);
}

// WCC: the connected component of the node in the undirected form, which is
// the tree of the node in a search forest over that form.
void compute_wcc(FILE* f, int node, bool show, std::string& text) {
  Graph g = read_graph(f, Form::undirected);
  print_reach(g, node, show, "WCC", text);
  rewind_input(f);
}

// SCC: the two passes of Kosaraju's method number every strongly connected
// component; the node's number selects its size and members.
void compute_scc(FILE* f, int node, bool show, std::string& text) {
  Graph out, in;
  read_graph_both(f, out, in);
  check_node(node, out.N);
  const node_t N = out.N;
  std::vector<node_t> marks, order;
  std::vector<std::int32_t> sizes;
  components(out.J_slap.data(), out.r_slap.data(), N, marks, order, sizes);
  out = Graph();
  components_rev(in.J_slap.data(), in.r_slap.data(), N, order.data(), marks, sizes);
  node_t c = marks[(node_t)node];
  print_component(text, "SCC", sizes[c], marks.data(), N, c, show);
  rewind_input(f);
}

bool select_components(const char* keyword, std::vector<component_op>& ops) {
  ops.clear();
  if (my_strcasecmp(keyword, "IN") == 0) {
    ops = {compute_comp_in};
  } else if (my_strcasecmp(keyword, "OUT") == 0) {
    ops = {compute_comp_out};
  } else if (my_strcasecmp(keyword, "INOUT") == 0) {
    ops = {compute_comp_in, compute_comp_out};
  } else if (my_strcasecmp(keyword, "WCC") == 0) {
    ops = {compute_wcc};
  } else if (my_strcasecmp(keyword, "SCC") == 0) {
    ops = {compute_scc};
  } else if (my_strcasecmp(keyword, "ALL") == 0) {
    ops = {compute_comp_in, compute_comp_out, compute_wcc, compute_scc};
  } else {
    return false;
  }
  return true;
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
  std::vector<component_op> ops;
  bool show = false;
  if (argc > 3) {
    if (!select_components(argv[3], ops)) {
      std::fprintf(stderr,
                   "Unknown component '%s': the component must be one of IN, OUT, INOUT, "
                   "WCC, SCC or ALL -- Exiting!!!\n",
                   argv[3]);
      return STATUS_USAGE;
    }
    show = argc > 4 && my_strcasecmp(argv[4], "SHOW") == 0;
  } else {
    select_components("ALL", ops);
  }
  // Reading the file again needs a file that can be rewound: a pipe or a
  // terminal would give an empty graph from the second reading on.
  if (ops.size() > 1 && lseek(fileno(f), 0, SEEK_CUR) < 0) fatal_read_error(f, errno);
  // The lines are held until the last component is done: nothing stands
  // on standard output if any of them fails.
  // Room for the four lines without their members is taken before any graph
  // is built: a string first allocated between two graphs splits the memory
  // that the first one freed, and the peak of the run grows by megabytes.
  std::string text;
  text.reserve(128);
  for (component_op op : ops) op(f, node, show, text);
  std::fclose(f);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

// Seeds: edges
//
// reachsets in process: "#@ node [component [SHOW]]" (node 0 and ALL
// without it), the stream read once for every component, on 1 to 4
// threads (with every level of the searches shared among them from 2 on);
// then the four components with their members checked against the
// recursive definitions.
#include <cstdint>
#include <cstring>
#include <vector>

#include <string>

#include "fuzz.h"
#include "neigh.h"
#include "reachsets.h"
#include "reachsets_bfs.h"
#include "scc_literal.h"
#include "slap.h"
#include "textin.h"
#include "threads.h"

namespace {
constexpr node_t kMaxLabel = 4095;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 3);
  const std::string arg_node = args.size() > 0 ? args[0] : "0";
  const int node = atoi_token(arg_node.data(), arg_node.data() + arg_node.size());
  unsigned which = COMP_IN | COMP_OUT | COMP_WCC | COMP_SCC;
  bool show = false;
  if (args.size() > 1) {
    which = select_components(args[1].c_str());
    if (!which) return 0;  // status 1
    show = args.size() > 2 && my_strcasecmp(args[2].c_str(), "SHOW") == 0;
  }
  const EdgeScan scan = scan_input(data, size);
  if (scan.max_label > kMaxLabel) return 0;
  // A node outside the graph ends the program with status 3 once the
  // input is read; that exit is not the library's.
  if (scan.status == -1 && (node < 0 || (node_t)node >= scan.nodes())) return 0;
  const unsigned threads = 1 + fuzz_seed(data, size) % 4;
  set_thread_count(threads);
  set_reach_parallel_level(threads > 1 ? 1 : 0);
  const int status = read_guarded(data, size, [&](FILE* f) {
    std::string text;
    compute_components(f, node, which, show, text);
    std::fputs(text.c_str(), fuzz_sink());
  });
  if (status != -1 || scan.nodes() == 0) return 0;

  std::string all;
  read_guarded(data, size, [&](FILE* f) {
    compute_components(f, node, COMP_IN | COMP_OUT | COMP_WCC | COMP_SCC, true, all);
  });
  std::vector<node_t> I, J;
  read_guarded(data, size, [&](FILE* f) { read_edge_arrays(f, I, J); });
  const node_t N = scan.nodes(), v = (node_t)node;
  literal::Lists out = literal::lists(I, J, N), in = literal::lists(J, I, N);
  std::vector<node_t> UI = I, UJ = J;
  UI.insert(UI.end(), J.begin(), J.end());
  UJ.insert(UJ.end(), I.begin(), I.end());
  literal::Lists und = literal::lists(UI, UJ, N);
  literal::Search ref;
  auto line = [&](const char* label, std::int32_t n, const std::vector<node_t>& m, node_t mark) {
    std::string s(label);
    s.append(": ").append(std::to_string(n));
    for (node_t j = 0; j < N; ++j)
      if (m[j] == mark) s.append(" ").append(std::to_string(j));
    return s.append("\n");
  };
  std::string expect;
  std::vector<node_t> m(N, 0), o(N);
  expect += line("IN", (std::int32_t)ref.dfs(v, in, 1, m, o, 1), m, 1);
  m.assign(N, 0);
  expect += line("OUT", (std::int32_t)ref.dfs(v, out, 1, m, o, 1), m, 1);
  std::vector<std::int32_t> sz;
  ref.components(und, m, o, sz);
  expect += line("WCC", sz[m[v]], m, m[v]);
  ref.components(out, m, o, sz);
  ref.components_rev(in, o, m, sz);
  expect += line("SCC", sz[m[v]], m, m[v]);
  fuzz_check(all == expect, "reachsets: the components of the recursive definitions");
  set_thread_count(0);
  set_reach_parallel_level(0);
  return 0;
}

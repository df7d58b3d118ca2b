// Seeds: edges
//
// reachsets in process: "#@ node [component [SHOW]]" (node 0 and ALL
// without it), the stream read once for every component.
#include <cstdint>
#include <cstring>
#include <vector>

#include <string>

#include "fuzz.h"
#include "neigh.h"
#include "reachsets.h"
#include "textin.h"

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
  read_guarded(data, size, [&](FILE* f) {
    std::string text;
    compute_components(f, node, which, show, text);
    std::fputs(text.c_str(), fuzz_sink());
  });
  return 0;
}

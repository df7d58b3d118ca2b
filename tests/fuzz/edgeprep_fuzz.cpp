// Seeds: formats
//
// edgeprep in process: the keywords from a first line "#@ KEYWORD ...",
// which is taken off before the rest is read in the format detected. A run
// either stops with a message (status 1 or 7) or yields a graph whose
// labels are all below its node count, with one weight per edge or none;
// the edge list and the map are then written. Inputs with a number of more
// than five digits are skipped: a declared count of vertices or matrix
// rows allocates one name per node, which is the reader's right.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "edgeprep.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  int run = 0;
  for (std::size_t k = 0; k < size; ++k) {
    run = (data[k] >= '0' && data[k] <= '9') ? run + 1 : 0;
    if (run > 5) return 0;
  }
  std::vector<std::string> words = fuzz_args(data, size, 6);
  std::size_t skip = 0;
  if (size >= 2 && data[0] == '#' && data[1] == '@') {
    const void* nl = std::memchr(data, '\n', size);
    skip = nl ? (std::size_t)((const std::uint8_t*)nl - data) + 1 : size;
  }
  std::vector<char*> argv = {(char*)"edgeprep", (char*)"-", (char*)"map"};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char> text(data + skip, data + size);
  PrepGraph g;
  PrepReport r;
  PrepOptions opt;
  const int st = run_guarded([&] {
    opt = parse_prep_options((int)argv.size() - 1, argv.data(), 3);
    read_any(text.data(), text.size(), opt, g);
    r = clean_graph(g, opt);
  });
  if (st != -1) {
    fuzz_check(st == 1 || st == 7, "edgeprep: a rejected input ends with status 1 or 7");
    return 0;
  }
  const std::size_t N = g.names.size();
  fuzz_check(g.I.size() == g.J.size(), "edgeprep: I and J of one length");
  fuzz_check(g.W.empty() || g.W.size() == g.I.size(), "edgeprep: one weight per edge or none");
  for (std::size_t e = 0; e < g.I.size(); ++e) {
    fuzz_check(g.I[e] < N && g.J[e] < N, "edgeprep: every label below the node count");
    if (opt.drop_loops) fuzz_check(g.I[e] != g.J[e], "edgeprep: NOLOOPS leaves no loop");
  }
  fuzz_check(r.isolated <= N, "edgeprep: isolated nodes are nodes");
  write_edges(fuzz_sink(), g);
  write_map(fuzz_sink(), g);
  return 0;
}

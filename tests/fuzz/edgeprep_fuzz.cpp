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
#include "prep_parallel.h"
#include "threads.h"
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
  set_thread_count(1);
  bool parsed = false;
  const int st = run_guarded([&] {
    opt = parse_prep_options((int)argv.size() - 1, argv.data(), 3);
    parsed = true;
    read_any(text.data(), text.size(), opt, g);
    r = clean_graph(g, opt);
  });
  if (!parsed) {
    fuzz_check(st == 1, "edgeprep: bad keywords end with status 1");
    return 0;
  }
  // The reader and clean-up of several threads, sent every input however
  // small, accept and reject alike and give the same graph and counts.
  PrepGraph h;
  PrepReport q;
  const std::size_t saved = prep_parallel_min_bytes;
  prep_parallel_min_bytes = 0;
  set_thread_count(3);
  const int st3 = run_guarded([&] {
    read_any(text.data(), text.size(), opt, h);
    q = clean_graph(h, opt);
  });
  set_thread_count(1);
  prep_parallel_min_bytes = saved;
  fuzz_check(st3 == st, "edgeprep: three threads end with the status of one");
  if (st != -1) {
    fuzz_check(st == 1 || st == 7, "edgeprep: a rejected input ends with status 1 or 7");
    return 0;
  }
  fuzz_check(h.I == g.I && h.J == g.J && h.W.size() == g.W.size() && h.names == g.names,
             "edgeprep: three threads give the graph of one");
  for (std::size_t e = 0; e < g.W.size(); ++e)
    fuzz_check(std::memcmp(&h.W[e], &g.W[e], sizeof(double)) == 0, "edgeprep: three threads give the weights of one");
  fuzz_check(q.loops == r.loops && q.repeats == r.repeats && q.isolated == r.isolated &&
                 q.components == r.components && h.lines == g.lines && h.comments == g.comments &&
                 h.blanks == g.blanks && h.headers == g.headers,
             "edgeprep: three threads count as one does");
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

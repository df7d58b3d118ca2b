// Seeds: edges
//
// loopenum in process: "#@ max_length [show]" (max_length N without it).
// The number of cycles grows exponentially with the edges, so inputs of
// more than a few dozen edges are not searched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "loopenum.h"
#include "neigh.h"
#include "slap.h"
#include "stack.h"
#include "textin.h"
#include "textout.h"

namespace {
constexpr node_t kMaxLabel = 4095;
constexpr std::uint64_t kMaxEdges = 36;
// The counts are kept for every length up to max_length.
constexpr std::int32_t kMaxLength = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 2);
  const EdgeScan scan = scan_input(data, size);
  if (scan.max_label > kMaxLabel || scan.lines > kMaxEdges) return 0;
  Graph g;
  if (read_guarded(data, size, [&](FILE* f) { g = read_graph(f, Form::undirected); }) != -1)
    return 0;
  std::int32_t max_length = (std::int32_t)g.N;
  if (args.size() > 0) max_length = atoi_token(args[0].data(), args[0].data() + args[0].size());
  const bool show = args.size() > 1 && my_strcasecmp(args[1].c_str(), "show") == 0;
  if (max_length < 0 || max_length > kMaxLength) return 0;

  stack path;
  stack_create(&path);
  {
    OutBuf listing(fuzz_sink());
    cycle_search cs;
    cycle_search_init(cs, g.N, g.K, g.J_slap.data(), g.r_slap.data(), &path, max_length, show,
                      &listing);
    loopenum(cs);
    listing.flush();
    print_counts(fuzz_sink(), cs);
  }
  std::free(path.items);
  return 0;
}

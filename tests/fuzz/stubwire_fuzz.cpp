// Seeds: kvec
//
// stubwire in process: a degree sequence read with read_kvec (at most
// kMaxStubs stubs) and a threshold from a first line "#@ threshold" (a
// comment to the reader; 0 without it). The passes, which have no limit in
// the program, are limited to kPasses of at most kRejections rejected pairs
// each through the routine's limits. A graph kept must be simple, give no
// node more than its degree, and leave unmatched exactly the stubs the
// degrees miss, no more than the threshold (compared unsigned); it is
// printed to the sink. The generator is seeded from the input.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "fuzz.h"
#include "iltree_double.h"
#include "rng.h"
#include "stubwire.h"

namespace {
constexpr std::int64_t kMaxStubs = 4000;
constexpr unsigned long long kPasses = 3;
constexpr unsigned kRejections = 20000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 1);
  const int threshold = args.empty() ? 0 : arg_int(args[0].c_str());
  FuzzSequence seq;
  if (!read_fuzz_sequence(data, size, seq)) return 0;
  std::vector<int>& degs = seq.degs;
  const int N = seq.N;
  const std::int64_t S = seq.stubs;
  const bool negative = seq.negative;
  if (S > kMaxStubs) return 0;
  plexus_srand(fuzz_seed(data, size));
  MemOut out;
  iltree tree = iltree_double_init(nullptr, out.stream());
  bool found = false;
  const int status = run_guarded([&] {
    found = sample_graph_conf(degs.data(), N, tree, threshold, WireLimits{kPasses, kRejections});
  });
  if (negative || (S & 1)) {
    fuzz_check(status == 3, "a negative degree or an odd sum ends with status 3");
    iltree_destroy(tree);
    return 0;
  }
  fuzz_check(status == -1, "an even sequence is wired");
  iltree_double_dump_edges(tree);
  iltree_destroy(tree);
  if (!found) return 0;
  const std::string text = out.text();
  std::fputs(text.c_str(), fuzz_sink());
  std::set<std::pair<long, long>> edges;
  std::vector<std::int64_t> deg((std::size_t)(N > 0 ? N : 0));
  for (std::size_t b = 0; b < text.size();) {
    const std::size_t e = text.find('\n', b);
    const std::size_t sp = text.find(' ', b);
    const long u = std::stol(text.substr(b, sp - b)), v = std::stol(text.substr(sp + 1, e - sp - 1));
    fuzz_check(u > v && v >= 0 && u < N, "labels in range, larger first, no self-loop");
    fuzz_check(edges.insert({u, v}).second, "no repeated edge");
    ++deg[u];
    ++deg[v];
    b = e + 1;
  }
  std::uint64_t missing = 0;
  for (int i = 0; i < N; ++i) {
    fuzz_check(deg[i] <= degs[i], "no node beyond its degree");
    missing += (std::uint64_t)(degs[i] - deg[i]);
  }
  fuzz_check(missing == (std::uint64_t)S - 2 * edges.size(), "the unmatched stubs");
  fuzz_check(missing <= (std::uint32_t)threshold, "unmatched stubs within the threshold");
  return 0;
}

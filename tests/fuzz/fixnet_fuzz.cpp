// Seeds: args
//
// fixnet in process: "#@ N K". Every request goes through the check; one
// that passes with at most kMaxNodes nodes and kMaxEdges edges is sampled
// into the pair tree and printed, and the text is compared with a plain
// transcription of the draws (two per attempt, self-pairs and repeats drawn
// again) whose pairs are printed in ascending code. The generator is seeded
// from the input.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "fail.h"
#include "fixnet.h"
#include "fuzz.h"
#include "iltree_double.h"
#include "rng.h"

namespace {
constexpr int kMaxNodes = 3000;
constexpr double kMaxEdges = 1500;

std::string plain_fixnet(int N, double K) {
  // (i, j), i > j, 1-based, ordered as their codes: by i, then by j.
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (double edges = 0; edges < K; edges += 1) {
    for (;;) {
      std::uint32_t i = (std::uint32_t)plexus_rand() % (std::uint32_t)N + 1;
      std::uint32_t j = (std::uint32_t)plexus_rand() % (std::uint32_t)N + 1;
      if (i == j) continue;
      if (i < j) std::swap(i, j);
      if (!pairs.insert({i, j}).second) continue;
      break;
    }
  }
  std::string out;
  for (const auto& [i, j] : pairs)
    out += std::to_string(i - 1) + " " + std::to_string(j - 1) + "\n";
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 2);
  if (args.size() < 2) return 0;
  const int N = arg_int(args[0].c_str());
  const double K = arg_real(args[1].c_str());
  const std::uint64_t pairs = reachable_pairs(N);
  fuzz_check(N < 2 || pairs == (std::uint64_t)N * (std::uint64_t)(N - 1) / 2,
             "reachable_pairs below RAND_MAX");
  const int status = check_request(N, K);
  fuzz_check(status == STATUS_OK || status == STATUS_USAGE, "check_request status");
  const bool wants = K > 0;
  fuzz_check(!wants || status != STATUS_OK || (N >= 2 && std::isfinite(K) &&
                                                std::ceil(K) <= (double)pairs),
             "check_request lets through only what can be drawn");
  if (status != STATUS_OK || N > kMaxNodes || K > kMaxEdges) return 0;
  // A request close to every pair makes the last draws slow: at most half.
  if (wants && std::ceil(K) > (double)pairs / 2 + 1) return 0;
  const unsigned seed = fuzz_seed(data, size);
  MemOut out;
  plexus_srand(seed);
  iltree tree = iltree_double_init(nullptr, out.stream());
  sample_edges(N, K, tree);
  iltree_double_dump_edges(tree);
  iltree_destroy(tree);
  plexus_srand(seed);
  fuzz_check(out.text() == plain_fixnet(N, K), "fixnet against the plain draws");
  return 0;
}

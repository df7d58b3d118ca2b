// Seeds: args
//
// flipnet in process: "#@ N p", N up to kMaxNodes. The edges printed are
// compared with the plain loop over the pairs i < j, one test p > r /
// RAND_MAX per pair, and when the threshold lies strictly between 0 and
// RAND_MAX + 1 the generator must end where that loop leaves it (one draw
// per pair). The generator is seeded from the input.
#include <cstdint>
#include <string>
#include <vector>

#include "args.h"
#include "draws.h"
#include "flipnet.h"
#include "fuzz.h"
#include "rng.h"

namespace {
constexpr int kMaxNodes = 600;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 2);
  if (args.size() < 2) return 0;
  const int N = arg_int(args[0].c_str());
  const double p = arg_real(args[1].c_str());
  if (N < 0 || N > kMaxNodes) return 0;
  const unsigned seed = fuzz_seed(data, size);
  MemOut out;
  plexus_srand(seed);
  flip_edges(N, p, out.stream());
  const int after = plexus_rand();

  plexus_srand(seed);
  std::string plain;
  for (int i = 0; i + 1 < N; ++i)
    for (int j = i + 1; j < N; ++j)
      if (rand_chance(p)) plain += std::to_string(i) + " " + std::to_string(j) + "\n";
  fuzz_check(out.text() == plain, "flipnet against the plain loop");
  const std::uint32_t T = chance_threshold(p);
  if (N >= 2 && T > 0 && T <= (std::uint32_t)PLEXUS_RAND_MAX)
    fuzz_check(after == plexus_rand(), "one draw per pair");
  return 0;
}

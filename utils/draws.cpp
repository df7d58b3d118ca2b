/*
 * Picks the run's seed from the environment or the clock, and holds the parts of drawing that need
 * a loop. Both loops of the slow draw reject a value whose block of M runs past the range, since
 * keeping it would favour small remainders. The threshold search makes no draws, so the
 * generator's sequence is untouched.
 */
#include "draws.h"

#include <cstdio>
#include <cstdlib>

#include "fail.h"

std::time_t (*draws_clock_fn)(std::time_t*) = std::time;

std::uint32_t run_seed(int bad_status) {
  const char* env = std::getenv("PLEXUS_SEED");
  if (!env) return (std::uint32_t)draws_clock_fn(nullptr);
  std::uint64_t v = 0;
  const char* p = env;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (std::uint64_t)(*p - '0');
    // Stopping at the first excess keeps v from overflowing, however many digits follow.
    if (v > 4294967295u) break;
  }
  if (p == env || *p != '\0' || v > 4294967295u) {
    std::fprintf(stderr,
                 "Error: PLEXUS_SEED must be an unsigned 32-bit decimal integer (0 to "
                 "4294967295), not \"%s\" -- Exiting!!!\n",
                 env);
    fatal_exit(bad_status);
  }
  return (std::uint32_t)v;
}

void seed_from_clock(int bad_status) { plexus_srand(run_seed(bad_status)); }

std::uint32_t chance_threshold(double p) {
  auto passes = [p](std::uint32_t r) { return p > (double)r / (double)PLEXUS_RAND_MAX; };
  if (!passes(0)) return 0;  // p <= 0, or NaN
  // passes(lo) holds; hi is the first r that fails (RAND_MAX + 1 if none).
  std::uint32_t lo = 0, hi = (std::uint32_t)PLEXUS_RAND_MAX + 1;
  // The gap starts at 2^31 and halves each round, so 31 tests settle it.
  while (hi - lo > 1) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (passes(mid))
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

std::uint32_t rand_below_uniform_slow(std::uint32_t M) {
  constexpr std::uint64_t kSpan = (std::uint64_t)PLEXUS_RAND_MAX + 1;
  if (M <= kSpan) {
    for (;;) {
      const std::uint32_t r = (std::uint32_t)plexus_rand();
      const std::uint32_t q = r % M;
      // With M = 1610612736, r = 1700000000 gives r - q = 1610612736, above 2^31 - M = 536870912,
      // and is redrawn.
      if (r - q <= (std::uint32_t)(kSpan - M)) return q;
    }
  }
  for (;;) {
    const std::uint64_t hi = (std::uint64_t)plexus_rand();
    const std::uint64_t r = (hi << 31) | (std::uint64_t)plexus_rand();
    const std::uint64_t q = r % M;
    if (r - q <= kSpan * kSpan - M) return (std::uint32_t)q;
  }
}

#include "draws.h"

#include <cstdio>
#include <cstdlib>

#include "fail.h"

std::time_t (*draws_clock_fn)(std::time_t*) = std::time;

std::uint32_t run_seed() {
  const char* env = std::getenv("PLEXUS_SEED");
  if (!env) return (std::uint32_t)draws_clock_fn(nullptr);
  std::uint64_t v = 0;
  const char* p = env;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (std::uint64_t)(*p - '0');
    if (v > 4294967295u) break;
  }
  if (p == env || *p != '\0' || v > 4294967295u) {
    std::fprintf(stderr,
                 "Error: PLEXUS_SEED must be an unsigned 32-bit decimal integer (0 to "
                 "4294967295), not \"%s\" -- Exiting!!!\n",
                 env);
    std::exit(STATUS_USAGE);
  }
  return (std::uint32_t)v;
}

void seed_from_clock() { plexus_srand(run_seed()); }

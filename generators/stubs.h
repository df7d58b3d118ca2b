// The stub array of the configuration model, shared by stubmulti and
// stubwire: every node owns as many stubs (half-edges) as its degree, and
// the array lists the owner of every stub in node order.
#pragma once
#include <cstdint>
#include <vector>

#include "rng.h"
#include "lowlevel.h"

// A sequence that cannot be wired: odd degree sum, negative degree, or
// more stubs than 32 bits can count.
inline constexpr int STATUS_BAD_SEQUENCE = 3;

// The sum of the first N degrees as an unsigned 32-bit integer; 0 when N is
// 0 or negative.
std::uint32_t count_stubs(const int* degs, int N);

// The checks made before a sequence is wired: a negative degree ends the
// run naming the first such node, and a degree sum that an unsigned 32-bit
// stub total cannot hold ends it too (status 3 both); then an odd sum gives
// "The sequence is not even!" and status 3. Returns the stub total S.
std::uint32_t checked_stub_total(const int* degs, int N);

// The stub array for a checked sequence of total S: S entries, k_0 labels 0,
// then k_1 labels 1, and so on. Allocation failure is status 6.
void alloc_stubs(std::vector<std::uint32_t>& stubs, std::uint32_t S);
void fill_stubs(std::uint32_t* stubs, const int* degs, int N);

// Asks the processor to fetch the two stubs that the pair kAhead pairs from
// now will read when the pairs before it are all formed: the draws
// 2 kAhead and 2 kAhead + 1 from now, below M - 2 kAhead and one less. It
// draws nothing and changes nothing, so the samplers print the same with
// or without it; on a stub array larger than the caches it saves most of
// the wait of two random reads per pair (docs/stubs.md).
// Always inlined: the compiler takes a function whose only effects are
// prefetches for one without effects, and would drop its calls.
template <int kAhead>
[[gnu::always_inline]] inline void prefetch_pair_ahead(const std::uint32_t* stubs, std::uint32_t M) {
  if (M <= 2 * kAhead + 2) return;
  int next[2 * kAhead + 2];
  plexus_rand_peek(next, 2 * kAhead + 2);
  const std::uint32_t Ma = M - 2 * kAhead;
  PLEXUS_PREFETCH_W(stubs + (std::uint32_t)next[2 * kAhead] % Ma);
  PLEXUS_PREFETCH_W(stubs + (std::uint32_t)next[2 * kAhead + 1] % (Ma - 1));
}

// Pairs fetched ahead: enough to cover a memory access with the work of
// the pairs in between (measured best at 4 to 8).
inline constexpr int kStubsAhead = 6;

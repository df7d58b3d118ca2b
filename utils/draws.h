// Random draws as the programs of the suite make them, all from the one
// process-wide generator of rng.h: seeding from the clock (or from
// PLEXUS_SEED), an index below M, a uniform real and a probability test.
#pragma once
#include <cstdint>
#include <ctime>

#include "fail.h"
#include "rng.h"

// The clock that seeding reads, std::time by default. Tests replace it to
// fix the second a run believes it started in.
extern std::time_t (*draws_clock_fn)(std::time_t*);

// The seed of a run: the value of the environment variable PLEXUS_SEED when
// it is set, otherwise the low 32 bits of the current calendar time in
// seconds. PLEXUS_SEED must be an unsigned 32-bit decimal integer (digits
// only, at most 4294967295); any other value ends the process with a
// message on standard error and STATUS_USAGE.
// `bad_status` is the status of that exit: STATUS_USAGE unless a program
// gives its status 1 another meaning (taildraw's parity).
std::uint32_t run_seed(int bad_status = STATUS_USAGE);

// plexus_srand(run_seed(bad_status)): the one seeding call of a program,
// made at the point of its run where the program seeds.
void seed_from_clock(int bad_status = STATUS_USAGE);

// A draw r below M: r mod M with M as an unsigned 32-bit divisor (one call).
// For M above PLEXUS_RAND_MAX + 1 only 0 .. PLEXUS_RAND_MAX can occur; M
// must not be 0.
inline std::uint32_t rand_below(std::uint32_t M) { return (std::uint32_t)plexus_rand() % M; }

// The largest M for which rand_below_uniform is rand_below: the remainder's
// bias, below M / 2^31, is then under one part in two thousand.
inline constexpr std::uint32_t UNIFORM_DRAW_PLAIN_MAX = 1u << 20;

// A draw uniform on 0 .. M-1, M not 0.
// - M <= 2^20: rand_below(M), one call, the same draw as ever.
// - 2^20 < M <= RAND_MAX + 1: by rejection. The draws r (0 .. 2^31 - 1)
//   fall into whole blocks of M values and one incomplete top block of
//   2^31 mod M values; a draw in that block is redrawn, and the remainder
//   of the first draw outside it is the result. A draw is redrawn with
//   probability below M / 2^31, so the mean number of calls stays below 2.
// - M > RAND_MAX + 1 (only counts of 32 bits, such as stub totals, get
//   there): one call covers only 0 .. RAND_MAX, so two calls are joined
//   into a 62-bit draw (the first call the high bits), which is then taken
//   by the same rejection. Every value below M can occur, evenly.
// The rest of rand_below_uniform after a first draw r in the top block of
// M's blocks (2^20 < M <= 2^31), and the whole draw for M above 2^31: out
// of line, so that the common path stays a draw, a remainder and a test.
std::uint32_t rand_below_uniform_slow(std::uint32_t M);

inline std::uint32_t rand_below_uniform(std::uint32_t M) {
  if (M <= UNIFORM_DRAW_PLAIN_MAX) return rand_below(M);
  constexpr std::uint64_t kSpan = (std::uint64_t)PLEXUS_RAND_MAX + 1;  // 2^31
  if (M <= kSpan) [[likely]] {
    const std::uint32_t r = (std::uint32_t)plexus_rand();
    const std::uint32_t q = r % M;
    // r - q is the first value of r's block; the block is whole when it
    // ends at or below 2^31.
    if (r - q <= (std::uint32_t)(kSpan - M)) [[likely]] return q;
  }
  return rand_below_uniform_slow(M);
}

// r / RAND_MAX in double precision (one call): 0 and 1 can both occur.
inline double rand_unit() { return (double)plexus_rand() / (double)PLEXUS_RAND_MAX; }

// The probability test of the suite: true when p is strictly greater than a
// uniform real (one call). p <= 0 (or NaN) never succeeds; p = 1 fails only
// on a draw of RAND_MAX.
inline bool rand_chance(double p) { return p > rand_unit(); }

// The draws that pass rand_chance(p) as one integer bound: the T in
// 0 .. PLEXUS_RAND_MAX + 1 such that p > r / RAND_MAX exactly when r < T,
// for every draw r. r / RAND_MAX grows with r (a correctly rounded quotient
// by a fixed divisor is monotone), so the passing draws are 0 .. T - 1 and
// a bisection with the test itself finds T. 0 for p <= 0 or NaN;
// PLEXUS_RAND_MAX + 1 for p > 1.
std::uint32_t chance_threshold(double p);

// The threshold of a link that the generators test with probability p:
// chance_threshold(p), except that a probability of 1 or more always
// links (RAND_MAX + 1), the draw of RAND_MAX included. With it G(N, 1) is
// the complete graph on every run.
inline std::uint32_t link_threshold(double p) {
  return p >= 1 ? (std::uint32_t)PLEXUS_RAND_MAX + 1 : chance_threshold(p);
}

// Random draws as the programs of the suite make them, all from the one
// process-wide generator of rng.h: seeding from the clock (or from
// PLEXUS_SEED), an index below M, a uniform real and a probability test.
#pragma once
#include <cstdint>
#include <ctime>

#include "rng.h"

// The clock that seeding reads, std::time by default. Tests replace it to
// fix the second a run believes it started in.
extern std::time_t (*draws_clock_fn)(std::time_t*);

// The seed of a run: the value of the environment variable PLEXUS_SEED when
// it is set, otherwise the low 32 bits of the current calendar time in
// seconds. PLEXUS_SEED must be an unsigned 32-bit decimal integer (digits
// only, at most 4294967295); any other value ends the process with a
// message on standard error and STATUS_USAGE.
std::uint32_t run_seed();

// plexus_srand(run_seed()): the one seeding call of a program, made at the
// point of its run where the program seeds.
void seed_from_clock();

// A draw r below M: r mod M with M as an unsigned 32-bit divisor (one call).
// For M above PLEXUS_RAND_MAX + 1 only 0 .. PLEXUS_RAND_MAX can occur; M
// must not be 0.
inline std::uint32_t rand_below(std::uint32_t M) { return (std::uint32_t)plexus_rand() % M; }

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

#include "draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "iltree_double.h"

namespace {

std::time_t fixed_clock(std::time_t* t) {
  const std::time_t v = (std::time_t)0x1234567890LL;  // only the low 32 bits seed
  if (t) *t = v;
  return v;
}

// Seeding reads the clock through the hook and takes its low 32 bits;
// PLEXUS_SEED, when set, wins over the clock.
TEST(Draws, SeedFromTheClockOrFromTheEnvironment) {
  auto saved = draws_clock_fn;
  draws_clock_fn = fixed_clock;
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(run_seed(), 0x34567890u);
  seed_from_clock();
  PlatformRand want(0x34567890u);
  EXPECT_EQ(plexus_rand(), want.next());
  setenv("PLEXUS_SEED", "4294967295", 1);
  EXPECT_EQ(run_seed(), 4294967295u);
  setenv("PLEXUS_SEED", "0", 1);
  EXPECT_EQ(run_seed(), 0u);
  unsetenv("PLEXUS_SEED");
  draws_clock_fn = saved;
}

TEST(Draws, BadSeedIsRefused) {
  for (const char* bad : {"", "-1", "4294967296", "12x", " 5", "0x10", "99999999999999999999"}) {
    setenv("PLEXUS_SEED", bad, 1);
    EXPECT_EXIT(run_seed(), ::testing::ExitedWithCode(1), "PLEXUS_SEED") << bad;
    // A program whose status 1 means something else names its own.
    EXPECT_EXIT(seed_from_clock(3), ::testing::ExitedWithCode(3), "PLEXUS_SEED") << bad;
  }
  unsetenv("PLEXUS_SEED");
}

// The shapes of the draws, against the C library's rand() on one seed.
TEST(Draws, ShapesFollowThePlatformSequence) {
  std::srand(99);
  plexus_srand(99);
  for (int k = 0; k < 10000; ++k) {
    std::uint32_t M = 1u + (std::uint32_t)k * 429497u;  // up to about 2^32
    switch (k % 3) {
      case 0: EXPECT_EQ(rand_below(M), (std::uint32_t)std::rand() % M); break;
      case 1: EXPECT_EQ(rand_unit(), (double)std::rand() / RAND_MAX); break;
      default: {
        double p = (k % 7) / 6.0;
        EXPECT_EQ(rand_chance(p), p > (double)std::rand() / RAND_MAX);
      }
    }
  }
}

std::string text_of(double p) {
  std::ostringstream s;
  s.precision(17);
  s << p;
  return s.str();
}

bool joins(double p, std::uint32_t r) { return p > (double)r / (double)PLEXUS_RAND_MAX; }

// The threshold agrees with the probability test at its boundary (the test
// is monotone in r, so the boundary settles every r) and on random draws.
TEST(Draws, ThresholdIsTheProbabilityTest) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> ps = {0.5, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 1e-4,
                            0.01, 1e-9, 1e-300, std::numeric_limits<double>::denorm_min(),
                            1.0 / PLEXUS_RAND_MAX, 2.0 / PLEXUS_RAND_MAX,
                            std::nextafter(1.0 / PLEXUS_RAND_MAX, 0.0),
                            std::nextafter(1.0 / PLEXUS_RAND_MAX, 1.0), 0.3, 2.0, inf};
  std::mt19937_64 rng(12345);
  for (int k = 0; k < 200; ++k) {
    std::uint32_t r = (std::uint32_t)(rng() % ((std::uint64_t)PLEXUS_RAND_MAX + 1));
    double q = (double)r / (double)PLEXUS_RAND_MAX;  // exactly on a quotient, and beside it
    ps.push_back(q);
    ps.push_back(std::nextafter(q, 0.0));
    ps.push_back(std::nextafter(q, 1.0));
    ps.push_back(std::uniform_real_distribution<double>(0.0, 1.0)(rng));
  }
  for (double p : ps) {
    const std::uint32_t T = chance_threshold(p);
    ASSERT_LE(T, (std::uint32_t)PLEXUS_RAND_MAX + 1) << p;
    if (T > 0) {
      EXPECT_TRUE(joins(p, T - 1)) << text_of(p);
    }
    if (T <= (std::uint32_t)PLEXUS_RAND_MAX) {
      EXPECT_FALSE(joins(p, T)) << text_of(p);
    }
    for (int k = 0; k < 2000; ++k) {
      std::uint32_t r = (std::uint32_t)(rng() % ((std::uint64_t)PLEXUS_RAND_MAX + 1));
      ASSERT_EQ(r < T, joins(p, r)) << text_of(p) << " r " << r;
    }
  }
  EXPECT_EQ(chance_threshold(0.0), 0u);
  EXPECT_EQ(chance_threshold(-0.0), 0u);
  EXPECT_EQ(chance_threshold(-1.0), 0u);
  EXPECT_EQ(chance_threshold(-inf), 0u);
  EXPECT_EQ(chance_threshold(std::nan("")), 0u);
  EXPECT_EQ(chance_threshold(1.0), (std::uint32_t)PLEXUS_RAND_MAX);
  EXPECT_EQ(chance_threshold(std::nextafter(1.0, 2.0)), (std::uint32_t)PLEXUS_RAND_MAX + 1);
  EXPECT_EQ(chance_threshold(0.5), (std::uint32_t)PLEXUS_RAND_MAX / 2 + 1);  // r <= RAND_MAX / 2
}

// Both encoders give the same code for the same pair, and the decoder
// inverts them exactly, also where double precision could not.
TEST(PairCodes, EncodersAndExactDecoder) {
  const std::uint64_t labels[][2] = {{1, 0},         {2, 0},          {2, 1},
                                     {65537, 3},     {65537, 65536},  {94906267, 94906266},
                                     {2147483647, 0}, {2147483647, 2147483646},
                                     {4294967295u, 4294967294u}};
  for (const auto& p : labels) {
    std::uint64_t u = p[0], v = p[1];
    std::uint64_t q = pair_code_0based(u, v);
    EXPECT_EQ(q, pair_code_1based(u + 1, v + 1)) << u << " " << v;
    std::uint64_t du, dv;
    pair_code_decode(q, &du, &dv);
    EXPECT_EQ(du, u);
    EXPECT_EQ(dv, v);
  }
  for (std::uint64_t u = 1; u < 300; ++u)
    for (std::uint64_t v = 0; v < u; ++v) {
      std::uint64_t du, dv;
      pair_code_decode(pair_code_0based(u, v), &du, &dv);
      ASSERT_EQ(du * 1000 + dv, u * 1000 + v);
    }
}

}  // namespace

namespace {

// Through a program that seeds: a fixed PLEXUS_SEED repeats a run exactly,
// and a value that is not a seed stops the run before anything is written.
TEST(Draws, ProgramsSeedFromTheEnvironment) {
  TempDir d;
  std::string g = d.file("two-triangles.txt", "0 1\n1 2\n2 0\n2 3\n3 4\n4 5\n5 3\n");
  setenv("PLEXUS_SEED", "12345", 1);
  RunResult a = run_prog("tagspread", {"ASYNC", g});
  RunResult b = run_prog("tagspread", {"ASYNC", g});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  setenv("PLEXUS_SEED", "twelve", 1);
  RunResult bad = run_prog("tagspread", {"ASYNC", g});
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("PLEXUS_SEED"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

// The rejection written out: the draw r of 31 bits (or two joined into 62
// for M above 2^31) is redrawn while it lies at or above the largest
// multiple of M that fits, and its remainder is the result.
std::uint32_t reference_uniform(PlatformRand& g, std::uint32_t M) {
  if (M <= (1u << 20)) return (std::uint32_t)g.next() % M;
  if (M <= (1ull << 31)) {
    const std::uint64_t top = (1ull << 31) - (1ull << 31) % M;
    for (;;) {
      const std::uint64_t r = (std::uint64_t)g.next();
      if (r < top) return (std::uint32_t)(r % M);
    }
  }
  const std::uint64_t span = 1ull << 62, top = span - span % M;
  for (;;) {
    const std::uint64_t hi = (std::uint64_t)g.next();
    const std::uint64_t r = hi << 31 | (std::uint64_t)g.next();
    if (r < top) return (std::uint32_t)(r % M);
  }
}

TEST(Draws, UniformDrawBelowM) {
  // Up to 2^20 the plain remainder, draw for draw; above it the rejection,
  // including the sizes where half the draws fall in the top block.
  const std::uint32_t Ms[] = {1, 2, 7, 1000, 1u << 20, (1u << 20) + 1, 1500000000,
                              (1u << 30) + 1, 2147483647u, 2147483648u, 2147483649u,
                              3000000001u, 4294967295u};
  for (std::uint32_t M : Ms) {
    plexus_srand(2024);
    PlatformRand ref(2024);
    for (int k = 0; k < 20000; ++k) {
      const std::uint32_t got = rand_below_uniform(M);
      ASSERT_EQ(got, reference_uniform(ref, M)) << "M " << M << " draw " << k;
      ASSERT_LT(got, M);
    }
    EXPECT_EQ(plexus_rand(), ref.next()) << "M " << M << ": the draws consumed differ";
  }
}

TEST(Draws, UniformDrawHasNoRemainderBias) {
  // The plain remainder favours the values below 2^31 mod M (for M =
  // 1.5e9: 60.3% of draws below 647,483,648 where 43.2% is uniform); above
  // 2^31 it reaches only the first 2^31 values. Each share is checked to
  // five standard errors.
  const struct {
    std::uint32_t M, cut;  // share of draws below cut
  } cases[] = {{1500000000u, 647483648u}, {(1u << 30) + (1u << 29), 1u << 29},
               {4000000000u, 2147483648u}, {3000000000u, 1000000000u}};
  const int n = 200000;
  for (auto c : cases) {
    plexus_srand(7);
    int below = 0;
    for (int k = 0; k < n; ++k) below += rand_below_uniform(c.M) < c.cut;
    const double p = (double)c.cut / c.M, se = std::sqrt(p * (1 - p) / n);
    EXPECT_NEAR((double)below / n, p, 5 * se) << "M " << c.M;
  }
}

TEST(Draws, LinkThresholdMakesOneCertain) {
  EXPECT_EQ(link_threshold(1.0), (std::uint32_t)PLEXUS_RAND_MAX + 1);
  EXPECT_EQ(link_threshold(7.0), (std::uint32_t)PLEXUS_RAND_MAX + 1);
  EXPECT_EQ(link_threshold(HUGE_VAL), (std::uint32_t)PLEXUS_RAND_MAX + 1);
  for (double p : {0.0, -1.0, 0.5, 0.3, std::nextafter(1.0, 0.0), std::nan("")})
    EXPECT_EQ(link_threshold(p), chance_threshold(p)) << p;
}

}  // namespace

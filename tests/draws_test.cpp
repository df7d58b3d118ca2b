#include "draws.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

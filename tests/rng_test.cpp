#include "rng.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// plexus_rand must give the platform's rand() sequence draw for draw, so
// that a seed reproduces the same graphs as the C library would.
TEST(Rng, SameSequenceAsTheCLibrary) {
  EXPECT_EQ(PLEXUS_RAND_MAX, RAND_MAX);
  const unsigned seeds[] = {0u,          1u,         42u, 2147483653u /* 2^31 + 5 */,
                            4294967295u, 1766312345u /* a time(nullptr) of 2025 */};
  for (unsigned seed : seeds) {
    std::srand(seed);
    plexus_srand(seed);
    int mismatches = 0;
    for (int i = 0; i < 1000000; ++i) {
      int want = std::rand();
      int got = plexus_rand();
      if (want != got && ++mismatches <= 3)
        ADD_FAILURE() << "seed " << seed << " draw " << i << ": " << got << " != " << want;
    }
    EXPECT_EQ(mismatches, 0) << "seed " << seed;
  }
}

// Reseeding restarts the sequence; separate generators do not disturb each
// other or the process-wide one.
TEST(Rng, ReseedAndIndependentStates) {
  plexus_srand(7);
  int first[5];
  for (int& v : first) v = plexus_rand();
  PlatformRand other(7);
  plexus_srand(7);
  for (int v : first) {
    EXPECT_EQ(other.next(), v);
    EXPECT_EQ(plexus_rand(), v);
  }
}

// peek tells the coming draws without taking them.
TEST(Rng, PeekShowsTheNextDraws) {
  for (unsigned seed : {1u, 5u, 3000000000u}) {
    PlatformRand g(seed);
    for (int round = 0; round < 200; ++round) {
      int ahead[31];
      g.peek(ahead, 31);
      int n = 1 + round % 31;  // draw some, then peek again from a new phase
      for (int j = 0; j < n; ++j) ASSERT_EQ(g.next(), ahead[j]) << seed << " " << round << " " << j;
    }
  }
  plexus_srand(11);
  int ahead[4];
  plexus_rand_peek(ahead, 4);
  for (int v : ahead) EXPECT_EQ(plexus_rand(), v);
}

}  // namespace

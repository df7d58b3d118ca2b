#include "rng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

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

// fill gives the values of next(), from any phase of the ring, across
// chunk boundaries, and leaves the generator where next() would.
TEST(Rng, BlockDrawsAreTheNextDraws) {
  for (unsigned seed : {1u, 77u, 3000000000u}) {
    PlatformRand a(seed), b(seed);
    std::mt19937 sizes(seed);
    for (int round = 0; round < 60; ++round) {
      std::size_t n = sizes() % (round % 3 == 0 ? 9000 : 40);
      for (int k = (int)(sizes() % 31); k > 0; --k) ASSERT_EQ(a.next(), b.next());
      std::vector<int> got(n + 1, -1);
      a.fill(got.data(), n);
      for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(got[t], b.next()) << seed << " " << n << " " << t;
      ASSERT_EQ(got[n], -1);  // nothing written past n
      int ahead[31], want[31];
      a.peek(ahead, 31);
      b.peek(want, 31);
      for (int k = 0; k < 31; ++k) ASSERT_EQ(ahead[k], want[k]);
    }
  }
}

}  // namespace

// Jumping ahead k draws leaves the generator where k draws leave it: at
// every k up to a few thousand and at scattered larger ones, from several
// seeds and from states that are not fresh; and jumps compose.
TEST(Rng, DiscardIsTheSameAsDrawing) {
  std::mt19937_64 pick(99);
  std::vector<std::uint64_t> ks;
  for (std::uint64_t k = 0; k <= 2000; ++k) ks.push_back(k);
  for (int i = 0; i < 40; ++i) ks.push_back(pick() % 3000000);
  for (unsigned seed : {1u, 2u, 42u, 4294967295u}) {
    PlatformRand base(seed);
    for (int i = 0; i < (int)(seed % 37); ++i) base.next();
    for (std::uint64_t k : ks) {
      PlatformRand drawn = base, jumped = base;
      for (std::uint64_t i = 0; i < k; ++i) drawn.next();
      jumped.discard(k);
      for (int i = 0; i < 40; ++i) ASSERT_EQ(jumped.next(), drawn.next()) << seed << " " << k;
    }
  }
  // 2^40 + 12345 in one jump, and as 2^40 then 12345 (and the other way).
  const std::uint64_t big = (std::uint64_t(1) << 40) + 12345;
  PlatformRand one(7), two(7), three(7);
  one.discard(big);
  two.discard(std::uint64_t(1) << 40);
  two.discard(12345);
  three.discard(12345);
  three.discard(std::uint64_t(1) << 40);
  for (int i = 0; i < 40; ++i) {
    const int x = one.next();
    ASSERT_EQ(two.next(), x);
    ASSERT_EQ(three.next(), x);
  }
}

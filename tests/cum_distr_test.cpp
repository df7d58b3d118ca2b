#include "cum_distr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fail.h"
#include "rng.h"

namespace {

// ---- Draws fed from a script or from a generator of the test's own. -----

std::vector<int> g_script;
std::size_t g_pos = 0;
long long g_calls = 0;
PlatformRand g_gen(1);
bool g_use_script = false;

int test_rand() {
  ++g_calls;
  if (g_use_script) return g_script[g_pos++ % g_script.size()];
  return g_gen.next();
}

struct UseTestRand {
  UseTestRand() {
    cum_distr_rand_fn = test_rand;
    g_calls = 0;
    g_use_script = false;
  }
  ~UseTestRand() { cum_distr_rand_fn = plexus_rand; }
};

void script(std::vector<int> r) {
  g_script = std::move(r);
  g_pos = 0;
  g_use_script = true;
}

// ---- The draw written out plainly: x = total * r / RAND_MAX, then the
// binary search over the cumulative weights, ties to the lower entry. -----

struct Literal {
  std::vector<int> value;
  std::vector<long double> cum;
  long double total = 0;
  void add(int v, long double w) {
    total = total + w;
    value.push_back(v);
    cum.push_back(total);
  }
  int sample(int r) const {
    long double x = total * r / PLEXUS_RAND_MAX;
    if (value.size() == 1) return value[0];
    std::size_t lo = 0, hi = value.size() - 1;
    while (lo < hi) {
      std::size_t probe = (lo + hi) / 2;
      if (x > cum[probe]) {
        lo = probe + 1;
      } else {
        hi = probe;
      }
    }
    return value[lo];
  }
};

std::string captured_stderr(const std::function<void()>& body) {
  testing::internal::CaptureStderr();
  body();
  std::fflush(stderr);
  return testing::internal::GetCapturedStderr();
}

// ---- Tests. --------------------------------------------------------------

TEST(CumDistr, ZeroWeightEntryAndTheThresholdOfTheFirst) {
  UseTestRand use;
  cum_distr* d = cum_distr_init(3);
  for (auto [v, w] : {std::pair{5, 1.0L}, {7, 0.0L}, {9, 3.0L}})
    EXPECT_EQ(cum_distr_add(d, v, w), 0);
  EXPECT_EQ(d->count, 3u);
  EXPECT_EQ(d->total, 4.0L);
  g_gen.seed_with(2024);
  PlatformRand mirror(2024);
  int fives = 0;
  for (int i = 0; i < 200000; ++i) {
    int r = mirror.next();
    int want = 4.0L * r / PLEXUS_RAND_MAX <= 1.0L ? 5 : 9;
    int got = cum_distr_sample(d);
    ASSERT_EQ(got, want) << "r = " << r;
    fives += got == 5;
  }
  EXPECT_EQ(g_calls, 200000);  // one draw per sample
  EXPECT_NEAR(fives / 200000.0, 0.25, 0.01);

  // r = 0 gives the first entry; r = RAND_MAX the last.
  script({0, PLEXUS_RAND_MAX, 536870911, 536870912});
  EXPECT_EQ(cum_distr_sample(d), 5);
  EXPECT_EQ(cum_distr_sample(d), 9);
  EXPECT_EQ(cum_distr_sample(d), 5);  // x just below 1
  EXPECT_EQ(cum_distr_sample(d), 9);  // x just above 1
  cum_distr_destroy(d);
}

TEST(CumDistr, FirstEntryOfWeightZeroOnlyForRZero) {
  UseTestRand use;
  cum_distr* d = cum_distr_init(0);
  cum_distr_add(d, 1, 0.0L);
  cum_distr_add(d, 2, 0.0L);
  cum_distr_add(d, 3, 2.0L);
  script({0, 1, PLEXUS_RAND_MAX});
  EXPECT_EQ(cum_distr_sample(d), 1);
  EXPECT_EQ(cum_distr_sample(d), 3);
  EXPECT_EQ(cum_distr_sample(d), 3);
  cum_distr_destroy(d);
}

TEST(CumDistr, OneEntryStillDrawsOnce) {
  UseTestRand use;
  cum_distr* d = cum_distr_init(1);
  cum_distr_add(d, -42, 0.0L);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cum_distr_sample(d), -42);
  EXPECT_EQ(g_calls, 5);
  cum_distr_destroy(d);
}

TEST(CumDistr, GrowsTenEntriesAtATime) {
  cum_distr* d = cum_distr_init(0);
  EXPECT_EQ(d->capacity, 0u);
  std::vector<std::uint32_t> caps;
  for (int i = 0; i < 35; ++i) {
    ASSERT_EQ(cum_distr_add(d, i, (long double)i), 0);
    caps.push_back(d->capacity);
  }
  for (int i = 0; i < 35; ++i) EXPECT_EQ(caps[i], (std::uint32_t)(i / 10 + 1) * 10) << i;
  EXPECT_EQ(d->total, 595.0L);
  EXPECT_EQ(d->entries[34].cumulative, 595.0L);
  EXPECT_EQ(d->entries[34].value, 34);
  cum_distr_destroy(d);

  d = cum_distr_init(7);
  for (int i = 0; i < 8; ++i) cum_distr_add(d, i, 1.0L);
  EXPECT_EQ(d->capacity, 17u);
  cum_distr_destroy(d);
}

void* refuse(void*, std::size_t) { return nullptr; }

TEST(CumDistr, GrowthFailureLeavesTheRecordAsItWas) {
  cum_distr* d = cum_distr_init(2);
  cum_distr_add(d, 1, 0.5L);
  cum_distr_add(d, 2, 0.25L);
  cum_distr_entry* before = d->entries;
  cum_distr_realloc_fn = refuse;
  int result = 0;
  std::string err = captured_stderr([&] { result = cum_distr_add(d, 3, 1.0L); });
  cum_distr_realloc_fn = std::realloc;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(err, "#### Error!!! Unable to add more values to the cumulative distribution!!!\n");
  EXPECT_EQ(d->capacity, 2u);
  EXPECT_EQ(d->count, 2u);
  EXPECT_EQ(d->total, 0.75L);
  EXPECT_EQ(d->entries, before);
  EXPECT_EQ(d->entries[1].cumulative, 0.75L);
  // It still works once memory is there again.
  EXPECT_EQ(cum_distr_add(d, 3, 1.0L), 0);
  EXPECT_EQ(d->capacity, 12u);
  EXPECT_EQ(d->total, 1.75L);

  // A record whose count has reached the largest capacity it can count.
  cum_distr full{};
  full.capacity = full.count = UINT32_MAX;
  full.allocated = UINT32_MAX;
  err = captured_stderr([&] { result = cum_distr_add(&full, 1, 1.0L); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(full.capacity, UINT32_MAX);
  EXPECT_NE(err, "");
  cum_distr_destroy(d);
}

TEST(CumDistr, Dump) {
  cum_distr* d = cum_distr_init(2);
  int result = -5;
  EXPECT_EQ(captured_stderr([&] { result = cum_distr_dump(d); }), "");
  EXPECT_EQ(result, 0);
  cum_distr_add(d, 3, 0.5L);
  cum_distr_add(d, 4, 1.5L);
  EXPECT_EQ(captured_stderr([&] { result = cum_distr_dump(d); }), "(3, 0.5)\n(4, 2)\n");
  EXPECT_EQ(result, 7);
  cum_distr_add(d, -1, 1e20L);
  cum_distr_add(d, 0, 1.0L / 3);
  EXPECT_EQ(captured_stderr([&] { cum_distr_dump(d); }),
            "(3, 0.5)\n(4, 2)\n(-1, 1e+20)\n(0, 1e+20)\n");

  // Many lines: the same bytes as one fprintf per entry.
  cum_distr* big = cum_distr_init(0);
  std::string want;
  char line[64];
  long double t = 0;
  for (int i = 0; i < 5000; ++i) {
    long double w = 1.0L / (i + 1);
    t = t + w;
    cum_distr_add(big, i * 31 - 7000, w);
    std::snprintf(line, sizeof line, "(%d, %g)\n", i * 31 - 7000, (double)t);
    want += line;
  }
  EXPECT_EQ(captured_stderr([&] { result = cum_distr_dump(big); }), want);
  EXPECT_EQ(result, (int)std::strlen(line));
  cum_distr_destroy(big);
  cum_distr_destroy(d);
}

TEST(CumDistr, SameValueTwiceIsLikeOneEntryOfTheSumWeight) {
  UseTestRand use;
  cum_distr* a = cum_distr_init(0);
  cum_distr* b = cum_distr_init(0);
  cum_distr_add(a, 1, 1.0L);
  cum_distr_add(a, 1, 1.0L);
  cum_distr_add(a, 2, 2.0L);
  cum_distr_add(b, 1, 2.0L);
  cum_distr_add(b, 2, 2.0L);
  g_gen.seed_with(99);
  std::vector<int> from_a, from_b;
  for (int i = 0; i < 10000; ++i) from_a.push_back(cum_distr_sample(a));
  g_gen.seed_with(99);
  for (int i = 0; i < 10000; ++i) from_b.push_back(cum_distr_sample(b));
  EXPECT_EQ(from_a, from_b);
  cum_distr_destroy(a);
  cum_distr_destroy(b);
}

TEST(CumDistrDeathTest, EmptyRecordCannotBeSampled) {
  EXPECT_EXIT(
      {
        cum_distr* d = cum_distr_init(5);
        cum_distr_sample(d);
        std::exit(0);
      },
      testing::ExitedWithCode(STATUS_EMPTY_DISTR),
      "^Error!!! Cannot sample from an empty cumulative distribution -- Exiting!!!\n$");
}

// The draws of the record against the plain search, on records small and
// large (the large ones are searched through the index), with zero
// weights, weights over sixty orders of magnitude, a heavy entry among
// light ones, negative and NaN weights (plain search only), and additions
// between draws, which extend or rebuild the index.
TEST(CumDistr, SameDrawsAsThePlainSearch) {
  UseTestRand use;
  std::mt19937_64 rng(4242);
  struct Shape {
    const char* name;
    std::uint32_t n;
    int kind;
  };
  const Shape shapes[] = {
      {"two", 2, 0},
      {"small", 17, 0},
      {"below index", 255, 0},
      {"at index", 256, 0},
      {"uniform", 50000, 0},
      {"zeros", 50000, 1},
      {"wide range", 50000, 2},
      {"one heavy", 50000, 3},
      {"all zero", 3000, 4},
      {"negative", 3000, 5},
      {"nan", 3000, 6},
      {"tiny total", 3000, 7},
      {"growing weights", 50000, 8},
  };
  for (const Shape& s : shapes) {
    auto weight = [&](std::uint32_t i) -> long double {
      switch (s.kind) {
        case 1:
          return rng() % 3 == 0 ? 0.0L : (long double)(rng() % 5);
        case 2:
          return std::pow(10.0L, (long double)(rng() % 61) - 30);
        case 3:
          return i == s.n / 3 ? 1e9L : 1e-3L * (rng() % 7);
        case 4:
          return 0.0L;
        case 5:
          return i % 97 == 5 ? -3.0L : 1.0L;
        case 6:
          return i == 100 ? std::numeric_limits<long double>::quiet_NaN() : 1.0L;
        case 7:
          return 1e-200L * (1 + rng() % 9);
        case 8:
          return (long double)i * i;
        default:
          return (long double)(1 + rng() % 100);
      }
    };
    cum_distr* d = cum_distr_init(s.n / 2);
    Literal lit;
    // Add in rounds, drawing in between.
    std::uint32_t added = 0;
    int round = 0;
    while (added < s.n) {
      std::uint32_t batch = round == 0 ? std::max<std::uint32_t>(1, s.n / 2)
                                       : 1 + (std::uint32_t)(rng() % (s.n / 8 + 1));
      for (std::uint32_t k = 0; k < batch && added < s.n; ++k, ++added) {
        long double w = weight(added);
        int v = (int)(rng() % 1000000) - 500000;
        ASSERT_EQ(cum_distr_add(d, v, w), 0);
        lit.add(v, w);
      }
      std::vector<int> rs = {0, 1, 2, PLEXUS_RAND_MAX, PLEXUS_RAND_MAX - 1, PLEXUS_RAND_MAX / 2};
      for (int k = 0; k < 20000; ++k)
        rs.push_back((int)(rng() % ((std::uint64_t)PLEXUS_RAND_MAX + 1)));
      script(rs);
      for (int r : rs) {
        int want = lit.sample(r);
        int got = cum_distr_sample(d);
        ASSERT_EQ(got, want) << s.name << " round " << round << " r = " << r;
      }
      ++round;
    }
    EXPECT_TRUE(d->total == lit.total || (std::isnan(d->total) && std::isnan(lit.total))) << s.name;
    cum_distr_destroy(d);
  }
}

// Drawing from plexus_rand itself (the programs' generator, which the
// draw peeks ahead of) gives the same values as the plain search fed with
// the same sequence.
TEST(CumDistr, DrawsFromThePlatformGenerator) {
  std::mt19937_64 rng(8);
  for (std::uint32_t n : {300u, 100000u}) {
    cum_distr* d = cum_distr_init(0);
    Literal lit;
    for (std::uint32_t i = 0; i < n; ++i) {
      long double w = (long double)(rng() % 50) / 4;
      cum_distr_add(d, (int)i, w);
      lit.add((int)i, w);
    }
    plexus_srand(31337);
    PlatformRand mirror(31337);
    for (int k = 0; k < 300000; ++k) {
      int want = lit.sample(mirror.next());
      ASSERT_EQ(cum_distr_sample(d), want) << "n = " << n << " draw " << k;
    }
    cum_distr_destroy(d);
  }
}

// Draws that land a hair above a bucket threshold of the index: with n
// entries of weight 1, r = m / n modulo RAND_MAX (a prime) gives
// x = n r / RAND_MAX = q + m / RAND_MAX, just above the whole number q and
// so just above the cumulative weight of entry q - 1. The answer is entry q,
// past the range that the bucket below q names.
TEST(CumDistr, DrawsJustAboveABucketThreshold) {
  UseTestRand use;
  const std::uint64_t p = PLEXUS_RAND_MAX;
  for (std::uint64_t n : {3000u, 50000u, 1000003u}) {
    cum_distr* d = cum_distr_init((std::uint32_t)n);
    Literal lit;
    for (std::uint64_t i = 0; i < n; ++i) {
      cum_distr_add(d, (int)i, 1.0L);
      lit.add((int)i, 1.0L);
    }
    std::uint64_t inv = 1, base = n % p;  // n^(p-2) mod p
    for (std::uint64_t e = p - 2; e; e >>= 1, base = base * base % p)
      if (e & 1) inv = inv * base % p;
    std::vector<int> rs;
    for (std::uint64_t m = 1; m < 40; ++m) rs.push_back((int)(m * inv % p));
    script(rs);
    for (int r : rs) {
      std::uint64_t q = n * (std::uint64_t)r / p;
      ASSERT_EQ(lit.sample(r), (int)q) << "n = " << n << " r = " << r;
      ASSERT_EQ(cum_distr_sample(d), (int)q) << "n = " << n << " r = " << r;
    }
    cum_distr_destroy(d);
  }
}

}  // namespace

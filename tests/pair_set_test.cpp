#include "pair_set.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "iltree_double.h"
#include "pair_code.h"

namespace {

std::string printed_edges(const pair_set* s) {
  char* text = nullptr;
  std::size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  pair_set_print_edges(s, f);
  std::fclose(f);
  std::string out(text, len);
  std::free(text);
  return out;
}

// Whole codes from every region of the shards (the small ones, octave and
// shard boundaries, the top of the range just below 2^63) and the other
// values, against a std::set of long doubles doing the same.
TEST(PairSet, AgreesWithAnOrderedSet) {
  std::mt19937_64 rng(5);
  auto draw = [&]() -> long double {
    switch (rng() % 8) {
      case 0: return (long double)(rng() % 200);
      case 1: {
        int e = 6 + (int)(rng() % 57);
        return (long double)((std::uint64_t(1) << e) + (rng() % 3) - 1);
      }
      case 2: return (long double)((std::uint64_t(1) << 63) - 1 - rng() % 4);
      case 3: return (long double)(rng() % 40) / 4 - 5;  // fractions, negatives, 0
      case 4: return rng() % 2 ? 0.0L : -0.0L;
      case 5: return 0x1p63L + (long double)(rng() % 3) * 0x1p12L;
      default: return (long double)(1 + rng() % 100000);
    }
  };
  for (int round = 0; round < 20; ++round) {
    pair_set* s = pair_set_create();
    std::set<long double> want;
    for (int k = 0; k < 20000; ++k) {
      long double q = draw();
      long double stored = 42;
      bool found = pair_set_find(s, q, &stored);
      auto it = want.find(q);
      ASSERT_EQ(found, it != want.end()) << (double)q;
      if (found) {
        EXPECT_EQ(std::signbit(stored), std::signbit(*it));
        EXPECT_EQ(stored, *it);
      }
      EXPECT_EQ(pair_set_insert(s, q), !found);
      want.insert(q);
    }
    ASSERT_EQ(pair_set_size(s), want.size());
    EXPECT_EQ(pair_set_min(s), *want.begin());
    EXPECT_EQ(pair_set_max(s), *want.rbegin());
    std::vector<long double> walked;
    pair_set_walk(
        s, [](const long double& q, void* v) { ((std::vector<long double>*)v)->push_back(q); },
        &walked);
    ASSERT_EQ(walked, std::vector<long double>(want.begin(), want.end()));
    std::string lines;
    char buf[kPairLineMax];
    for (long double q : want) lines.append(buf, pair_code_format(q, buf));
    EXPECT_EQ(printed_edges(s), lines);
    pair_set_destroy(s);
  }
}

// Whole codes decode exactly, also where the labels pass 2^31 and the
// extended-precision form gives no labels.
TEST(PairSet, PrintsWholeCodesExactly) {
  const std::uint64_t pairs[][2] = {{1, 0}, {2, 1}, {2147483647, 2147483646}, {2147483648, 7},
                                    {4294967295u, 4294967294u}, {4294967296ull, 0}};
  pair_set* s = pair_set_create();
  std::string want;
  for (auto& p : pairs) {
    pair_set_insert(s, (long double)pair_code_0based(p[0], p[1]));
    want += std::to_string(p[0]) + " " + std::to_string(p[1]) + "\n";
  }
  EXPECT_EQ(printed_edges(s), want);
  pair_set_destroy(s);
}

// The portable conversion gives what the x87 instruction gives.
TEST(PairCode, PortableRoundingMatchesTheX87Unit) {
#ifndef PLEXUS_X87
  GTEST_SKIP() << "no x87 unit: the portable conversion is the only one";
#else
  std::mt19937_64 rng(9);
  std::vector<long double> v = {0.0L, -0.0L, 0.5L, 1.5L, 2.5L, -2.5L, 0x1p63L, -0x1p63L,
                                0x1p63L - 0.5L, 0x1p63L - 1, -0x1p63L - 1, 1e30L, -1e30L,
                                std::numeric_limits<long double>::infinity(),
                                std::numeric_limits<long double>::quiet_NaN(), LDBL_MIN,
                                2147483647.5L, -2147483648.5L};
  for (int k = 0; k < 200000; ++k) {
    long double x = std::ldexp((long double)(rng() >> 1) / 0x1p62L, (int)(rng() % 140) - 70);
    v.push_back(rng() % 2 ? x : -x);
    v.push_back((long double)(rng() % 100000) / 8);
  }
  for (long double x : v) {
    ASSERT_EQ(x87_round(x), round_int64_portable(x)) << (double)x;
  }
#endif
}

// An empty pair tree given other operations is a plain tree of them: a
// compare of the caller's is called, never silently bypassed.
int g_calls = 0;
int counted(const void* a, const void* b) {
  ++g_calls;
  return compare_long_double(a, b);
}
TEST(PairTree, OperationsSetLaterMakeAPlainTree) {
  iltree t = iltree_double_init(nullptr, stdout);
  const iltree_funs funs = {alloc_double, dealloc_double, copy_double, counted, print_long_double, stdout};
  iltree_set_funs(t, &funs);
  g_calls = 0;
  for (long double q : {5.0L, 3.0L, 8.0L}) iltree_insert(t, &q);
  long double k = 8;
  EXPECT_NE(iltree_lookup(t, &k), nullptr);
  EXPECT_EQ(g_calls, 2 + 2);  // 3 and 8 below the root, then 8 found at depth 1
  iltree_destroy(t);
}

}  // namespace

#include "iltree_double.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

template <class Body>
std::string written(Body&& body) {
  char* text = nullptr;
  std::size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  body(f);
  std::fclose(f);
  std::string s(text, len);
  std::free(text);
  return s;
}

long double code(long long u, long long v) {  // u > v
  return (long double)(u * (u - 1) / 2 + v + 1);
}

std::string printed(long double q) {
  return written([q](FILE* f) { print_long_double(&q, f); });
}

// The decoding written out with printf, for codes whose labels fit an int.
std::string literal_print(long double q) {
  long double b = 8 * (q - 1) + 1;
  long double s = sqrtl(b);
  long double d = floorl((s + 1) * 0.5) + 1;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %d\n", (int)(d - 1), (int)(q - (d - 2) * (d - 1) * 0.5 - 1));
  return buf;
}

TEST(IltreeDouble, DecodesPairCodes) {
  EXPECT_EQ(printed(1), "1 0\n");
  EXPECT_EQ(printed(2), "2 0\n");
  EXPECT_EQ(printed(3), "2 1\n");
  EXPECT_EQ(printed(4), "3 0\n");
  // Every pair up to the largest labels: the larger label first.
  std::mt19937_64 rng(1);
  std::vector<std::pair<long long, long long>> pairs = {
      {2147483647, 2147483646}, {2147483647, 0}, {2147483646, 2147483645}, {65536, 65535},
      {94906266, 94906265},     {94906267, 0},   {3037000500, 1}};
  for (int i = 0; i < 200000; ++i) {
    long long u = 1 + (long long)(rng() % (i % 2 ? 2147483647 : 5000));
    pairs.push_back({u, (long long)(rng() % u)});
  }
  for (auto [u, v] : pairs) {
    if (u > 2147483647) continue;
    std::string want = std::to_string(u) + " " + std::to_string(v) + "\n";
    ASSERT_EQ(printed(code(u, v)), want) << u << " " << v;
  }
  // Codes that are not whole numbers decode as the formula says.
  for (int i = 0; i < 100000; ++i) {
    long double q = 1 + (long double)(rng() % 4000000000000ull) / (1 + rng() % 1000);
    ASSERT_EQ(printed(q), literal_print(q)) << (double)q;
  }
  // Codes no pair has: labels outside the int range come out as INT_MIN,
  // as the hardware conversion gives them, instead of undefined behaviour.
  EXPECT_EQ(printed(0), "-2147483648 -2147483648\n");
  EXPECT_EQ(printed(std::numeric_limits<long double>::quiet_NaN()), "-2147483648 -2147483648\n");
  EXPECT_EQ(printed(1e30L), "-2147483648 -2147483648\n");
}

TEST(IltreeDouble, CompareAndCopy) {
  long double a = 3, b = 5, n = std::numeric_limits<long double>::quiet_NaN();
  EXPECT_EQ(compare_long_double(&a, &b), -1);
  EXPECT_EQ(compare_long_double(&b, &a), 1);
  EXPECT_EQ(compare_long_double(&a, &a), 0);
  EXPECT_EQ(compare_long_double(&a, &n), 0);
  long double* e = (long double*)alloc_double();
  copy_double(&b, e);
  EXPECT_EQ(*e, 5.0L);
  dealloc_double(e);
}

TEST(IltreeDouble, DumpOrderStreamsAndNotices) {
  std::string edges, out;
  testing::internal::CaptureStdout();
  edges = written([](FILE* f) {
    iltree t = iltree_double_init(nullptr, f);
    EXPECT_EQ(iltree_get_fileout(t), f);
    long double q1 = code(1, 0), q2 = code(3, 2), q3 = code(2, 0);
    iltree_insert(t, &q1);
    iltree_insert(t, &q2);
    iltree_insert(t, &q3);
    long double again = code(3, 2);
    EXPECT_NE(iltree_lookup(t, &again), nullptr);
    EXPECT_EQ(*(long double*)iltree_lookup(t, &again), again);
    iltree_insert(t, &again);  // duplicate: warning, set unchanged
    long double absent = code(3, 1);
    EXPECT_EQ(iltree_lookup(t, &absent), nullptr);
    iltree_double_dump_edges(t);
    iltree_destroy(t);
  });
  std::fflush(stdout);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(edges, "1 0\n2 0\n3 2\n");
  EXPECT_EQ(out, "warning!!!!! duplicate entry!!!!!!\n\n");

  // Empty: the notice on standard output, nothing on the tree's stream.
  iltree_t rec;
  testing::internal::CaptureStdout();
  edges = written([&rec](FILE* f) {
    iltree t = iltree_double_init(&rec, f);
    EXPECT_EQ(t, &rec);
    iltree_double_dump_edges(t);
    iltree_destroy(t);
  });
  std::fflush(stdout);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(edges, "");
  EXPECT_EQ(out, "----- Empty tree!!!! -----\n");
}

// Random edge sets, inserted the way the generators do (look up first) and
// also with repeated inserts, against a std::set printed code by code.
TEST(IltreeDouble, RandomSetsPrintLikeASortedSet) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 30; ++round) {
    long long n = 2 + (long long)(rng() % (round % 2 ? 60 : 3000000));
    int k = (int)(rng() % 20000);
    std::set<long double> want;
    std::string warnings_want;
    testing::internal::CaptureStdout();
    std::string got = written([&](FILE* f) {
      iltree t = iltree_double_init(nullptr, f);
      for (int i = 0; i < k; ++i) {
        long long u = 1 + (long long)(rng() % (n - 1)), v = (long long)(rng() % u);
        long double q = code(u, v);
        bool present = iltree_lookup(t, &q) != nullptr;
        ASSERT_EQ(present, want.count(q) == 1);
        if (!present || rng() % 8 == 0) {
          if (present) warnings_want += "warning!!!!! duplicate entry!!!!!!\n\n";
          iltree_insert(t, &q);
          want.insert(q);
        }
      }
      if (!want.empty()) {
        EXPECT_EQ(*(long double*)iltree_getmin(t), *want.begin());
        EXPECT_EQ(*(long double*)iltree_getmax(t), *want.rbegin());
      }
      iltree_view_pre(t);
      iltree_destroy(t);
    });
    std::fflush(stdout);
    std::string warnings = testing::internal::GetCapturedStdout();
    std::string expect;
    for (long double q : want) expect += literal_print(q);
    if (want.empty()) warnings_want += "----- Empty tree!!!! -----\n";
    EXPECT_EQ(got, expect) << "round " << round;
    EXPECT_EQ(warnings, warnings_want) << "round " << round;
  }
}

// A pair tree whose compare or print are not the pair tree's own calls
// them for every comparison and every element, in the plain order.
int g_compares = 0;
int counting_compare(const void* a, const void* b) {
  ++g_compares;
  return compare_long_double(a, b);
}
void bracket_print(const void* e, FILE* f) { std::fprintf(f, "[%.0Lf]", *(const long double*)e); }

struct Plain {  // unbalanced tree of codes, counting comparisons
  struct N {
    long double k;
    N *l = nullptr, *r = nullptr;
  };
  N* root = nullptr;
  int compares = 0;
  std::vector<N*> all;
  void insert(long double k) {
    N** at = &root;
    while (*at) {
      ++compares;
      if ((*at)->k > k) {
        at = &(*at)->l;
      } else if ((*at)->k < k) {
        at = &(*at)->r;
      } else {
        return;
      }
    }
    all.push_back(*at = new N{k});
  }
  ~Plain() {
    for (N* n : all) delete n;
  }
};

TEST(IltreeDouble, OperationsOtherThanThePairTreesAreCalled) {
  std::mt19937_64 rng(3);
  Plain plain;
  std::string got = written([&](FILE* f) {
    iltree t = iltree_create(nullptr);
    const iltree_funs funs = {alloc_double,     dealloc_double, copy_double,
                              counting_compare, bracket_print,  f};
    iltree_set_funs(t, &funs);
    g_compares = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3000; ++i) {
      long double q = (long double)(rng() % 5000);
      plain.insert(q);
      iltree_insert(t, &q);
    }
    testing::internal::GetCapturedStdout();
    iltree_view_pre(t);
    iltree_destroy(t);
  });
  EXPECT_EQ(g_compares, plain.compares);
  std::set<long double> keys;
  for (auto* n : plain.all) keys.insert(n->k);
  std::string want;
  for (long double k : keys) {
    want += '[';
    want += std::to_string((long long)k);
    want += ']';
  }
  EXPECT_EQ(got, want);
}

// A pair tree keeps its codes in the pair set, not in tree nodes; it must
// do exactly what the tree does. The same operations given to a tree of
// iltree_create make a plain tree of nodes: both must print, warn, find,
// map and give extremes alike, NaN codes (equal to everything), 0 and -0,
// codes that are not whole numbers, and codes beyond 2^63 included.
iltree plain_pair_tree(FILE* f) {
  iltree t = iltree_create(nullptr);
  const iltree_funs funs = {alloc_double,        dealloc_double,    copy_double,
                            compare_long_double, print_long_double, f};
  iltree_set_funs(t, &funs);
  return t;
}

std::string bits(const void* e) {
  if (!e) return "none";
  char b[10];
  std::memcpy(b, e, 10);
  return std::string(b, 10);
}

TEST(IltreeDouble, HashedPairTreeDoesWhatTheTreeDoes) {
  std::mt19937_64 rng(2718);
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  for (int round = 0; round < 60; ++round) {
    std::vector<long double> pool;
    int kinds = round % 6;
    for (int i = 0; i < 40; ++i) {
      switch (rng() % (kinds + 3)) {
        case 0:
        case 1:
        case 2:
          pool.push_back((long double)(1 + rng() % 50));
          break;
        case 3:
          pool.push_back(rng() % 2 ? 0.0L : -0.0L);
          break;
        case 4:
          pool.push_back((long double)(rng() % 200) / 8);
          break;
        case 5:
          pool.push_back(0x1p63L + (long double)(rng() % 5) * 0x1p11L);
          break;
        case 6:
          pool.push_back(-(long double)(rng() % 30));
          break;
        default:
          pool.push_back(nan);
      }
    }
    std::string out[2], text[2];
    for (int mode = 0; mode < 2; ++mode) {
      testing::internal::CaptureStdout();
      text[mode] = written([&](FILE* f) {
        iltree t = mode == 0 ? iltree_double_init(nullptr, f) : plain_pair_tree(f);
        std::mt19937_64 ops(round);
        std::string log;
        if (round % 10 == 7) iltree_insert(t, &nan);  // a NaN root
        for (int k = 0; k < 300; ++k) {
          long double q = pool[ops() % pool.size()];
          if (ops() % 3) {
            iltree_insert(t, &q);
          } else {
            log += 'L';
            log += bits(iltree_lookup(t, &q));
          }
          if (k % 50 == 0) {
            log += 'm';
            log += bits(iltree_getmin(t));
            log += 'M';
            log += bits(iltree_getmax(t));
          }
        }
        iltree_map_args(
            t,
            [](void* e, void* l) {
              *(std::string*)l += 'e';
              *(std::string*)l += bits(e);
            },
            &log);
        std::fwrite(log.data(), 1, log.size(), f);
        iltree_view_pre(t);
        iltree_double_dump_edges(t);  // the pair set's own printer against the walk
        iltree_destroy(t);
      });
      std::fflush(stdout);
      out[mode] = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(text[0], text[1]) << "round " << round;
    EXPECT_EQ(out[0], out[1]) << "round " << round;
  }
}

// ---- Ten million codes inserted in sorted order. -------------------------
// The tree degenerates into a list ten million deep; inserting, looking up
// the bottom, the minimum, the maximum, printing and destroying must all
// work without deep recursion. The printed text is checked through a hash.

struct Hash {
  unsigned long long h = 1469598103934665603ull, bytes = 0;
  void add(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)p[i]) * 1099511628211ull;
    bytes += n;
  }
};

FILE* hashing_stream(Hash* h) {
  cookie_io_functions_t io = {};
  io.write = [](void* c, const char* p, size_t n) -> ssize_t {
    ((Hash*)c)->add(p, n);
    return (ssize_t)n;
  };
  return fopencookie(h, "w", io);
}

TEST(IltreeDouble, TenMillionSortedCodes) {
  const long long n = 10000000;
  Hash want;
  {
    long long made = 0;
    char line[32];
    for (long long u = 1; made < n; ++u)
      for (long long v = 0; v < u && made < n; ++v, ++made) {
        char* w = std::to_chars(line, line + 12, u).ptr;
        *w++ = ' ';
        w = std::to_chars(w, w + 12, v).ptr;
        *w++ = '\n';
        want.add(line, (std::size_t)(w - line));
      }
  }
  for (bool ascending : {true, false}) {
    Hash got;
    FILE* f = hashing_stream(&got);
    iltree t = iltree_double_init(nullptr, f);
    for (long long i = 0; i < n; ++i) {
      long double q = (long double)(ascending ? i + 1 : n - i);
      iltree_insert(t, &q);
    }
    long double bottom = ascending ? (long double)n : 1.0L;
    ASSERT_NE(iltree_lookup(t, &bottom), nullptr);
    EXPECT_EQ(*(long double*)iltree_getmin(t), 1.0L);
    EXPECT_EQ(*(long double*)iltree_getmax(t), (long double)n);
    // A repeat of the bottom element is found at the end of the list.
    testing::internal::CaptureStdout();
    iltree_insert(t, &bottom);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "warning!!!!! duplicate entry!!!!!!\n\n");
    static long long mapped;
    mapped = 0;
    iltree_map(t, [](void*) { ++mapped; });
    EXPECT_EQ(mapped, n);
    iltree_double_dump_edges(t);
    std::fclose(f);
    EXPECT_EQ(got.bytes, want.bytes) << (ascending ? "ascending" : "descending");
    EXPECT_EQ(got.h, want.h) << (ascending ? "ascending" : "descending");
    iltree_destroy(t);
  }
}

}  // namespace

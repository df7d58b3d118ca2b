#include "iltree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- An element type that records what the tree does with it. ----------

struct Item {
  int key;
  int payload;
};

struct Counters {
  long long alloc = 0, dealloc = 0, copy = 0, compare = 0;
  std::vector<int> dealloc_order;             // keys, in the order of release
  std::vector<std::pair<int, int>> compares;  // (a.key, b.key) per call
  bool log = false;
};
Counters g;

void* item_alloc() {
  ++g.alloc;
  return std::malloc(sizeof(Item));
}
void item_dealloc(void* e) {
  ++g.dealloc;
  if (g.log) g.dealloc_order.push_back(((Item*)e)->key);
  std::free(e);
}
void item_copy(const void* src, void* dst) {
  ++g.copy;
  std::memcpy(dst, src, sizeof(Item));
}
int item_compare(const void* a, const void* b) {
  ++g.compare;
  int x = ((const Item*)a)->key, y = ((const Item*)b)->key;
  if (g.log) g.compares.emplace_back(x, y);
  return x < y ? -1 : (x > y ? 1 : 0);
}
void item_print(const void* e, FILE* f) {
  std::fprintf(f, "%d:%d\n", ((const Item*)e)->key, ((const Item*)e)->payload);
}

iltree item_tree(FILE* out, iltree rec = nullptr) {
  iltree t = iltree_create(rec);
  const iltree_funs funs = {item_alloc, item_dealloc, item_copy, item_compare, item_print, out};
  iltree_set_funs(t, &funs);
  return t;
}

void insert(iltree t, int key, int payload = 0) {
  Item it{key, payload};
  iltree_insert(t, &it);
}

// Text written to a memory stream by `body`.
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

std::string view(iltree t) {
  FILE* old = iltree_get_fileout(t);
  std::string s = written([&](FILE* f) {
    iltree_set_fileout(t, f);
    iltree_view_pre(t);
  });
  iltree_set_fileout(t, old);
  return s;
}

// ---- The tree as written out in the plain recursive form. ---------------
// Insert, walk and release exactly as described for this container, so
// that the comparisons and releases of the real tree can be checked
// against it call by call.

struct LitNode {
  void* info;
  LitNode* left;
  LitNode* right;
};

struct Literal {
  LitNode* root = nullptr;
  void insert(const Item& value) {
    LitNode* n = new LitNode{item_alloc(), nullptr, nullptr};
    item_copy(&value, n->info);
    if (!root) {
      root = n;
      return;
    }
    rec_insert(root, n);
  }
  void rec_insert(LitNode* at, LitNode* n) {
    int r = item_compare(at->info, n->info);
    if (r > 0) {
      if (at->left) return rec_insert(at->left, n);
      at->left = n;
    } else if (r < 0) {
      if (at->right) return rec_insert(at->right, n);
      at->right = n;
    } else {
      std::printf("warning!!!!! duplicate entry!!!!!!\n\n");
      item_dealloc(n->info);  // the real tree releases a rejected element
      delete n;
    }
  }
  void* lookup(const Item& key) {
    LitNode* n = root;
    while (n) {
      int r = item_compare(n->info, &key);
      if (r > 0) {
        n = n->left;
      } else if (r < 0) {
        n = n->right;
      } else {
        return n->info;
      }
    }
    return nullptr;
  }
  static void rec_view(LitNode* n, FILE* f) {
    if (!n) return;
    rec_view(n->left, f);
    item_print(n->info, f);
    rec_view(n->right, f);
  }
  static void rec_destroy(LitNode* n) {
    if (!n) return;
    rec_destroy(n->left);
    rec_destroy(n->right);
    item_dealloc(n->info);
    delete n;
  }
};

// ---- Tests. --------------------------------------------------------------

TEST(Iltree, DuplicateWarningOrderAndOneDeallocPerElement) {
  g = Counters{};
  iltree t = item_tree(nullptr);
  testing::internal::CaptureStdout();
  insert(t, 5);
  insert(t, 3);
  insert(t, 8);
  insert(t, 3, 77);  // duplicate: the stored element keeps payload 0
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "warning!!!!! duplicate entry!!!!!!\n\n");
  EXPECT_EQ(view(t), "3:0\n5:0\n8:0\n");
  EXPECT_EQ(g.alloc, 4);  // the duplicate, too, was copied before it was compared
  EXPECT_EQ(g.copy, 4);
  EXPECT_EQ(g.dealloc, 1);  // ... and released when it was rejected
  iltree_destroy(t);
  EXPECT_EQ(g.dealloc, 4);
}

TEST(Iltree, EmptyTree) {
  g = Counters{};
  std::string to_fileout;
  testing::internal::CaptureStdout();
  to_fileout = written([](FILE* f) {
    iltree t = item_tree(f);
    iltree_view_pre(t);
    iltree_map(t, [](void*) { std::abort(); });
    iltree_map_args(
        t, [](void*, void*) { std::abort(); }, nullptr);
    EXPECT_EQ(iltree_getmin(t), nullptr);
    EXPECT_EQ(iltree_getmax(t), nullptr);
    Item key{1, 0};
    EXPECT_EQ(iltree_lookup(t, &key), nullptr);
    iltree_destroy(t);
  });
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "----- Empty tree!!!! -----\n");
  EXPECT_EQ(to_fileout, "");
  EXPECT_EQ(iltree_getmin(nullptr), nullptr);
  EXPECT_EQ(iltree_getmax(nullptr), nullptr);
  EXPECT_EQ(g.alloc + g.dealloc + g.compare, 0);
}

TEST(Iltree, LookupReturnsTheStoredElementForUpdateInPlace) {
  g = Counters{};
  iltree t = item_tree(nullptr);
  EXPECT_EQ(iltree_get_fileout(t), nullptr);
  for (int k : {40, 20, 60, 10, 30, 50, 70}) insert(t, k, k / 10);
  Item key{30, -1};
  Item* found = (Item*)iltree_lookup(t, &key);
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, &key);
  EXPECT_EQ(found->payload, 3);
  found->payload = 333;
  key.key = 35;
  EXPECT_EQ(iltree_lookup(t, &key), nullptr);
  EXPECT_EQ(((Item*)iltree_getmin(t))->key, 10);
  EXPECT_EQ(((Item*)iltree_getmax(t))->key, 70);

  std::string mapped;
  iltree_map_args(
      t, [](void* e, void* out) { *(std::string*)out += std::to_string(((Item*)e)->key) + ","; },
      &mapped);
  EXPECT_EQ(mapped, "10,20,30,40,50,60,70,");
  iltree_map(t, [](void* e) { ((Item*)e)->payload += 1; });
  EXPECT_EQ(view(t), "10:2\n20:3\n30:334\n40:5\n50:6\n60:7\n70:8\n");
  iltree_destroy(t);
  EXPECT_EQ(g.alloc, g.dealloc);
}

TEST(Iltree, FileoutAndCallerRecord) {
  g = Counters{};
  iltree_t rec;
  std::memset((void*)&rec, 0xab, sizeof rec);  // whatever the caller's record held
  std::string a, b;
  a = written([&](FILE* fa) {
    b = written([&](FILE* fb) {
      iltree t = item_tree(fa, &rec);
      EXPECT_EQ(t, &rec);
      EXPECT_EQ(iltree_get_fileout(t), fa);
      insert(t, 2);
      insert(t, 1);
      iltree_view_pre(t);
      iltree_set_fileout(t, fb);
      EXPECT_EQ(iltree_get_fileout(t), fb);
      insert(t, 3);
      iltree_view_pre(t);
      // A record the caller provided is emptied, not freed.
      iltree_destroy(t);
      EXPECT_EQ(rec.root, nullptr);
    });
  });
  EXPECT_EQ(a, "1:0\n2:0\n");
  EXPECT_EQ(b, "1:0\n2:0\n3:0\n");
  EXPECT_EQ(g.alloc, 3);
  EXPECT_EQ(g.dealloc, 3);
}

TEST(Iltree, RecordCreatedThenGivenAgainIsStillReleased) {
  // The sequence create(none), then create(that record) before use, then
  // destroy: the record belongs to the library and must not leak (the
  // sanitizer build checks for leaks at exit).
  g = Counters{};
  iltree t = iltree_create(nullptr);
  t = item_tree(stdout, t);
  insert(t, 4);
  iltree_destroy(t);
  EXPECT_EQ(g.dealloc, 1);
}

TEST(Iltree, OneElement) {
  iltree t = item_tree(nullptr);
  insert(t, 9, 1);
  EXPECT_EQ(iltree_getmin(t), iltree_getmax(t));
  EXPECT_EQ(((Item*)iltree_getmin(t))->key, 9);
  iltree_destroy(t);
}

// Same comparisons, in the same order, with the same operands; same
// lookups, printing and order of release as the plain recursive tree, on
// random keys with many repeats.
TEST(Iltree, MatchesTheRecursiveFormCallByCall) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    int n = round < 5 ? round : (int)(rng() % 600);
    int range = 1 + (int)(rng() % (round % 3 == 0 ? 20 : 2000));
    std::vector<Item> keys;
    for (int i = 0; i < n; ++i) {
      int k = (int)(rng() % range) - range / 2;
      keys.push_back({round % 4 == 1 ? i : k, i});  // sorted runs too
    }
    std::vector<Item> probes;
    for (int i = 0; i < 50; ++i) probes.push_back({(int)(rng() % (range + 4)) - range / 2 - 2, 0});

    auto run = [&](bool literal, std::string& out, std::string& warnings,
                   std::vector<std::pair<int, int>>& compares, std::vector<int>& releases,
                   std::vector<int>& found) {
      g = Counters{};
      g.log = true;
      testing::internal::CaptureStdout();
      Literal lit;
      iltree t = literal ? nullptr : item_tree(nullptr);
      for (const Item& k : keys) literal ? lit.insert(k) : iltree_insert(t, &k);
      for (const Item& p : probes) {
        void* e = literal ? lit.lookup(p) : iltree_lookup(t, &p);
        found.push_back(e ? ((Item*)e)->payload : -1);
      }
      out = written([&](FILE* f) {
        if (literal) {
          Literal::rec_view(lit.root, f);
        } else {
          iltree_set_fileout(t, f);
          if (t->root) iltree_view_pre(t);
        }
      });
      literal ? Literal::rec_destroy(lit.root) : iltree_destroy(t);
      std::fflush(stdout);
      warnings = testing::internal::GetCapturedStdout();
      compares = g.compares;
      releases = g.dealloc_order;
      EXPECT_EQ(g.alloc, g.dealloc);
    };
    std::string out1, out2, w1, w2;
    std::vector<std::pair<int, int>> c1, c2;
    std::vector<int> r1, r2, f1, f2;
    run(true, out1, w1, c1, r1, f1);
    run(false, out2, w2, c2, r2, f2);
    EXPECT_EQ(out1, out2) << "round " << round;
    EXPECT_EQ(w1, w2) << "round " << round;
    EXPECT_EQ(c1, c2) << "round " << round;
    EXPECT_EQ(r1, r2) << "round " << round;
    EXPECT_EQ(f1, f2) << "round " << round;
  }
}

// ---- Degenerate trees of ten million elements. ---------------------------
// Inserting sorted keys one by one costs n^2/2 comparisons, so the lists
// are linked directly with iltree_new_node and iltree_link_*: the shape is
// the one sorted insertion would give, and every walk, the minimum, the
// maximum, lookup and destroy run on it as on any tree.

constexpr int kDeep = 10000000;

struct DeepCounters {
  long long visits = 0;
  long long prev = 0;
  bool ordered = true;
};

void check_order(void* e, void* arg) {
  DeepCounters* c = (DeepCounters*)arg;
  long long k = ((Item*)e)->key;
  if (c->visits > 0 && k != c->prev + 1) c->ordered = false;
  c->prev = k;
  ++c->visits;
}

DeepCounters* g_deep = nullptr;
void deep_print(const void* e, FILE*) { check_order((void*)e, g_deep); }

void deep_walks(bool ascending) {
  g = Counters{};
  iltree t = iltree_create(nullptr);
  const iltree_funs funs = {item_alloc, item_dealloc, item_copy, item_compare, deep_print, stdout};
  iltree_set_funs(t, &funs);
  // ascending: each key goes right of the previous one; descending: left.
  iltree_node* last = nullptr;
  for (int i = 0; i < kDeep; ++i) {
    Item it{ascending ? i : kDeep - 1 - i, 0};
    iltree_node* n = iltree_new_node(t, &it);
    if (!last) {
      iltree_link_root(t, n);
    } else if (ascending) {
      iltree_link_right(t, last, n);
    } else {
      iltree_link_left(t, last, n);
    }
    last = n;
  }
  EXPECT_EQ(((Item*)iltree_getmin(t))->key, 0);
  EXPECT_EQ(((Item*)iltree_getmax(t))->key, kDeep - 1);
  Item key{ascending ? kDeep - 1 : 0, 0};  // the bottom of the list
  ASSERT_NE(iltree_lookup(t, &key), nullptr);
  EXPECT_EQ(g.compare, kDeep);
  key.key = -5;
  EXPECT_EQ(iltree_lookup(t, &key), nullptr);

  DeepCounters printed, mapped;
  g_deep = &printed;
  iltree_view_pre(t);
  EXPECT_EQ(printed.visits, kDeep);
  EXPECT_TRUE(printed.ordered);
  iltree_map_args(t, check_order, &mapped);
  EXPECT_EQ(mapped.visits, kDeep);
  EXPECT_TRUE(mapped.ordered);
  static long long maps;
  maps = 0;
  iltree_map(t, [](void*) { ++maps; });
  EXPECT_EQ(maps, kDeep);

  // Post-order release: the bottom of the list first.
  static long long released, bad_order, expect_next;
  released = bad_order = 0;
  expect_next = ascending ? kDeep - 1 : 0;
  static bool asc;
  asc = ascending;
  t->dealloc = [](void* e) {
    if (((Item*)e)->key != expect_next) ++bad_order;
    expect_next += asc ? -1 : 1;
    ++released;
    std::free(e);
  };
  iltree_destroy(t);
  EXPECT_EQ(released, kDeep);
  EXPECT_EQ(bad_order, 0);
}

TEST(Iltree, DeepRightLeaningList) { deep_walks(true); }
TEST(Iltree, DeepLeftLeaningList) { deep_walks(false); }

// Post-order release on a bushy random tree, compared with the recursive
// form (covers both directions of the climb in the pointer-reversing
// release).
TEST(Iltree, ReleaseOrderOnBushyTrees) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<int> keys(1 + rng() % 3000);
    for (int& k : keys) k = (int)(rng() % 100000);
    std::vector<int> want, got;
    for (int pass = 0; pass < 2; ++pass) {
      g = Counters{};
      g.log = true;
      testing::internal::CaptureStdout();
      if (pass == 0) {
        Literal lit;
        for (int k : keys) lit.insert({k, 0});
        Literal::rec_destroy(lit.root);
      } else {
        iltree t = item_tree(nullptr);
        for (int k : keys) insert(t, k);
        iltree_destroy(t);
      }
      testing::internal::GetCapturedStdout();
      (pass == 0 ? want : got) = g.dealloc_order;
    }
    EXPECT_EQ(want, got) << "round " << round;
  }
}

}  // namespace

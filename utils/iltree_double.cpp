/*
 * Keeps the codes of an iltree in a pair set, reached through the tree's store interface.
 * iltree_double_init installs the element operations, then attaches kPairTreeStore with a PairTree
 * that the store functions find again in t->store_data. A NaN never enters the set, so it is
 * handled here before the set is asked. Elements go out as pointers into the PairTree or to a
 * walk's local copy, not into the set.
 */
#include "iltree_double.h"

#include <cmath>
#include <new>

#include "fail.h"
#include "pair_set.h"

void* alloc_double() { return new long double(0.0L); }

void dealloc_double(void* elem) { delete (long double*)elem; }

void copy_double(const void* src, void* dst) { *(long double*)dst = *(const long double*)src; }

int compare_long_double(const void* a, const void* b) {
  long double x = *(const long double*)a;
  long double y = *(const long double*)b;
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;  // equal, or unordered (a NaN)
}

void print_long_double(const void* elem, FILE* stream) {
  // No terminating zero is written; the returned end gives the length. Code 5 = 3*2/2 + 1 + 1
  // decodes to 3 and 1, so four bytes go out: "3 1" and the newline.
  char buf[kPairLineMax];
  char* w = pair_code_format(*(const long double*)elem, buf);
  std::fwrite(buf, 1, (std::size_t)(w - buf), stream);
}

// ---- the pair tree's store ----------------------------------------------------

namespace {

struct PairTree {
  pair_set* set = nullptr;
  long double root = 0;   // the first code inserted
  bool nan_root = false;  // it was a NaN: the only element, equal to everything
  // Shared by lookup, getmin, getmax and the NaN walk, so each overwrites what an earlier one
  // handed out.
  long double handed = 0; // the element last handed out
  iltree_node placeholder{};
};

inline PairTree* pair_tree(iltree t) { return (PairTree*)t->store_data; }

void pair_tree_insert(iltree t, const void* elem) {
  PairTree* p = pair_tree(t);
  const long double& v = *(const long double*)elem;
  if (!t->root) {
    p->root = v;
    // The placeholder holds no element; its address makes t->root non-null, which marks the tree
    // as not empty here and in iltree_double_dump_edges.
    t->root = &p->placeholder;
    if (std::isnan(v))
      p->nan_root = true;
    else
      pair_set_insert(p->set, v);
    return;
  }
  // The NaN tests come first so that the short circuit keeps a NaN from the set, whose ordering
  // cannot place it.
  if (p->nan_root || std::isnan(v) || !pair_set_insert(p->set, v))
    std::fputs("warning!!!!! duplicate entry!!!!!!\n\n", stdout);
}

void* pair_tree_lookup(iltree t, const void* key) {
  PairTree* p = pair_tree(t);
  const long double& v = *(const long double*)key;
  if (p->nan_root || std::isnan(v)) return &p->root;  // equal at the root
  return pair_set_find(p->set, v, &p->handed) ? &p->handed : nullptr;
}

struct Visit {
  void (*op)(void*, void*);
  void* arg;
};

void pair_tree_map_args(iltree t, void (*op)(void*, void*), void* arg) {
  PairTree* p = pair_tree(t);
  if (p->nan_root) {
    p->handed = p->root;
    op(&p->handed, arg);
    return;
  }
  Visit v{op, arg};
  pair_set_walk(
      p->set,
      [](const long double& code, void* a) {
        // op takes a mutable pointer; the copy keeps its writes away from the set.
        long double copy = code;
        ((Visit*)a)->op(&copy, ((Visit*)a)->arg);
      },
      &v);
}

void pair_tree_view(iltree t) {
  pair_tree_map_args(
      t, [](void* e, void* tree) { ((iltree)tree)->print(e, ((iltree)tree)->fileout); }, t);
}

void* pair_tree_getmin(iltree t) {
  PairTree* p = pair_tree(t);
  p->handed = p->nan_root ? p->root : pair_set_min(p->set);
  return &p->handed;
}

void* pair_tree_getmax(iltree t) {
  PairTree* p = pair_tree(t);
  p->handed = p->nan_root ? p->root : pair_set_max(p->set);
  return &p->handed;
}

void pair_tree_release(iltree t) {
  PairTree* p = pair_tree(t);
  // t->root points into p, so it must not be followed after this.
  pair_set_destroy(p->set);
  delete p;
}

const iltree_store kPairTreeStore = {pair_tree_insert, pair_tree_lookup, pair_tree_view,
                                     pair_tree_map_args, pair_tree_getmin, pair_tree_getmax,
                                     pair_tree_release};

}  // namespace

iltree iltree_double_init(iltree t, FILE* fileout) {
  t = iltree_create(t);
  const iltree_funs funs = {alloc_double,        dealloc_double,    copy_double,
                            compare_long_double, print_long_double, fileout};
  iltree_set_funs(t, &funs);
  PairTree* p;
  try {
    p = new PairTree;
  } catch (const std::bad_alloc&) {
    fatal_nomem("the set of pairs", sizeof(PairTree));
  }
  p->set = pair_set_create();
  iltree_use_store(t, &kPairTreeStore, p);
  return t;
}

void iltree_double_dump_edges(iltree t) {
  // The store address tells whether store_data really is a PairTree; the cast is valid only then.
  if (t && t->root && t->store == &kPairTreeStore) {
    PairTree* p = pair_tree(t);
    // The set is empty in this case. Both labels of a NaN convert to INT_MIN, so the line reads
    // "-2147483648 -2147483648".
    if (p->nan_root)
      print_long_double(&p->root, t->fileout);
    else
      pair_set_print_edges(p->set, t->fileout);
    return;
  }
  iltree_view_pre(t);
}

#include "iltree.h"

#include <charconv>
#include <new>
#include <vector>

#include "iltree_double.h"

// Node storage.
//
// Nodes are carved from chunks that grow geometrically and are released all
// at once by iltree_destroy: a tree never removes a single node, so one
// allocation per node would only cost time and the allocator's per-block
// overhead. Two layouts exist:
//
// - a general tree holds a pointer to the element obtained from `alloc`;
// - a tree of pair codes (its `alloc` and `dealloc` are those of
//   iltree_double) holds the 16-byte code inside the node. The calls of
//   alloc_double and dealloc_double that the element would have cost are
//   not observable, so they are not made; `copy`, `compare` and `print` are
//   still called through the record unless they are the pair tree's own, in
//   which case their effect is computed in place.
//
// The layout is chosen at the first insert; replacing `alloc` or `dealloc`
// of a non-empty tree does not change how its elements are stored.
struct GenericNode : iltree_node {
  void* info;
};
struct PairNode : iltree_node {
  long double key;
};

struct iltree_pool {
  bool pair;
  std::size_t node_size;
  std::vector<void*> chunks;
  char* next = nullptr;
  char* end = nullptr;
  std::size_t chunk_nodes = 64;
  // The ends of the left and right spines: the smallest and the largest
  // element, kept as nodes are attached.
  iltree_node* lo = nullptr;
  iltree_node* hi = nullptr;
};

namespace {

constexpr std::size_t kMaxChunkNodes = std::size_t(1) << 16;

iltree_pool* pool_of(iltree t) {
  if (!t->pool) {
    t->pool = new iltree_pool;
    t->pool->pair = t->alloc == alloc_double && t->dealloc == dealloc_double;
    t->pool->node_size = t->pool->pair ? sizeof(PairNode) : sizeof(GenericNode);
  }
  return t->pool;
}

iltree_node* take_node(iltree_pool* p) {
  if (p->next == p->end) {
    std::size_t bytes = p->chunk_nodes * p->node_size;
    p->chunks.reserve(p->chunks.size() + 1);
    char* c = (char*)::operator new(bytes);
    p->chunks.push_back(c);
    p->next = c;
    p->end = c + bytes;
    if (p->chunk_nodes < kMaxChunkNodes) p->chunk_nodes *= 2;
  }
  iltree_node* n = (iltree_node*)p->next;
  p->next += p->node_size;
  return n;
}

// Gives back the node taken last (a rejected duplicate).
void untake_node(iltree_pool* p) { p->next -= p->node_size; }

inline void* elem_of(const iltree_pool* p, iltree_node* n) {
  return p->pair ? (void*)&static_cast<PairNode*>(n)->key : static_cast<GenericNode*>(n)->info;
}

inline long double key_of(iltree_node* n) { return static_cast<PairNode*>(n)->key; }

inline int compare_keys(long double a, long double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The in-order walk shared by the printing and mapping workers: the left
// subtree, the node, the right subtree. Iterative: `path` holds the nodes
// whose left subtree is being walked; a pop is the return from that
// subtree. Its depth is the length of the longest run of left children, so
// a right-leaning list needs one slot.
template <class Visit>
void walk_in_order(iltree_node* root, Visit&& visit) {
  std::vector<iltree_node*> path;
  path.reserve(64);
  iltree_node* n = root;
  for (;;) {
    while (n) {
      path.push_back(n);
      n = n->left;
    }
    if (path.empty()) return;
    n = path.back();
    path.pop_back();
    visit(n);
    n = n->right;
  }
}

// Attaches `n` below the root (tree not empty), comparing
// compare(node's element, new element) level by level. Returns false for a
// duplicate, leaving the tree as it was.
template <class Compare>
bool attach(iltree_pool* p, iltree_node* root, iltree_node* n, Compare&& cmp) {
  iltree_node* c = root;
  bool all_left = true, all_right = true;
  for (;;) {
    int r = cmp(c);
    if (r > 0) {
      all_right = false;
      if (!c->left) {
        c->left = n;
        break;
      }
      c = c->left;
    } else if (r < 0) {
      all_left = false;
      if (!c->right) {
        c->right = n;
        break;
      }
      c = c->right;
    } else {
      return false;
    }
  }
  if (all_left) p->lo = n;
  if (all_right) p->hi = n;
  return true;
}

void __recursive_insert(iltree t, iltree_node* n) {
  iltree_pool* p = t->pool;
  if (!t->root) {
    t->root = n;
    p->lo = p->hi = n;
    return;
  }
  bool ok;
  if (p->pair && t->compare == compare_long_double) {
    long double k = key_of(n);
    // A code above the largest (below the smallest) would be compared all
    // the way down the right (left) spine and attached at its end: attach
    // it there directly. The comparisons skipped are the pair tree's own,
    // so nothing observable changes, and codes inserted in sorted order
    // cost constant time each instead of the depth of the list.
    if (k > key_of(p->hi)) {
      p->hi->right = n;
      p->hi = n;
      return;
    }
    if (k < key_of(p->lo)) {
      p->lo->left = n;
      p->lo = n;
      return;
    }
    ok = attach(p, t->root, n, [k](iltree_node* c) { return compare_keys(key_of(c), k); });
  } else {
    void* e = elem_of(p, n);
    iltree_compare_fn cmp = t->compare;
    ok = attach(p, t->root, n, [p, e, cmp](iltree_node* c) { return cmp(elem_of(p, c), e); });
  }
  if (ok) return;
  std::fputs("warning!!!!! duplicate entry!!!!!!\n\n", stdout);
  if (!p->pair && t->dealloc) t->dealloc(elem_of(p, n));
  untake_node(p);
}

void* __recursive_lookup(iltree t, const void* key) {
  iltree_pool* p = t->pool;
  iltree_node* n = t->root;
  if (!n) return nullptr;
  if (p->pair && t->compare == compare_long_double) {
    long double k = *(const long double*)key;
    while (n) {
      long double c = key_of(n);
      if (c > k) {
        n = n->left;
      } else if (c < k) {
        n = n->right;
      } else {
        return elem_of(p, n);
      }
    }
    return nullptr;
  }
  iltree_compare_fn cmp = t->compare;
  while (n) {
    void* e = elem_of(p, n);
    int r = cmp(e, key);
    if (r > 0) {
      n = n->left;
    } else if (r < 0) {
      n = n->right;
    } else {
      return e;
    }
  }
  return nullptr;
}

// The pair codes of the tree as print_long_double writes them, formatted
// in blocks rather than with one library call per edge.
void print_pair_codes(iltree_node* root, FILE* f) {
  constexpr std::size_t kCap = std::size_t(1) << 16;
  std::vector<char> buf(kCap);
  char* out = buf.data();
  char* lim = out + kCap - 32;
  char* w = out;
  walk_in_order(root, [&](iltree_node* n) {
    int first, second;
    pair_code_labels(key_of(n), &first, &second);
    w = std::to_chars(w, lim + 32, first).ptr;
    *w++ = ' ';
    w = std::to_chars(w, lim + 32, second).ptr;
    *w++ = '\n';
    if (w >= lim) {
      std::fwrite(out, 1, (std::size_t)(w - out), f);
      w = out;
    }
  });
  if (w > out) std::fwrite(out, 1, (std::size_t)(w - out), f);
}

void __recursive_preorder(iltree t) {
  iltree_pool* p = t->pool;
  if (p->pair && t->print == print_long_double) {
    print_pair_codes(t->root, t->fileout);
    return;
  }
  iltree_print_fn print = t->print;
  FILE* f = t->fileout;
  walk_in_order(t->root, [p, print, f](iltree_node* n) { print(elem_of(p, n), f); });
}

void __recursive_map(iltree t, void (*op)(void*)) {
  iltree_pool* p = t->pool;
  walk_in_order(t->root, [p, op](iltree_node* n) { op(elem_of(p, n)); });
}

void __recursive_map_args(iltree t, void (*op)(void*, void*), void* arg) {
  iltree_pool* p = t->pool;
  walk_in_order(t->root, [p, op, arg](iltree_node* n) { op(elem_of(p, n), arg); });
}

iltree_node* __recursive_getmin(iltree_node* n) {
  while (n->left) n = n->left;
  return n;
}

iltree_node* __recursive_getmax(iltree_node* n) {
  while (n->right) n = n->right;
  return n;
}

// Calls dealloc on every element in post-order (left subtree, right
// subtree, node) in constant extra space, by pointer reversal: on the way
// down, the child field that was followed is overwritten with the parent,
// and a node whose right subtree is being released has its (already
// released) left field pointing at itself. Climbing back reads the parent
// from whichever field holds it. The links are destroyed as it goes; the
// nodes themselves are released with their chunks afterwards.
void __recursive_destroy(iltree_node* root, iltree_dealloc_fn dealloc) {
  iltree_node* up = nullptr;  // parent of cur, reached through the reversed links
  iltree_node* cur = root;
  for (;;) {
    // Descend: left as long as possible, else right.
    for (;;) {
      if (cur->left) {
        iltree_node* down = cur->left;
        cur->left = up;
        up = cur;
        cur = down;
      } else if (cur->right) {
        iltree_node* down = cur->right;
        cur->right = up;
        cur->left = cur;
        up = cur;
        cur = down;
      } else {
        break;
      }
    }
    // cur is a leaf: release it, then climb while the parent has no right
    // subtree left to release.
    dealloc(static_cast<GenericNode*>(cur)->info);
    for (;;) {
      if (!up) return;
      iltree_node* p = up;
      if (p->left == p) {  // came back from the right subtree
        up = p->right;
        dealloc(static_cast<GenericNode*>(p)->info);
        continue;
      }
      // came back from the left subtree
      iltree_node* grand = p->left;
      if (p->right) {
        cur = p->right;
        p->right = grand;
        p->left = p;
        // up stays p: cur's parent
        break;
      }
      up = grand;
      dealloc(static_cast<GenericNode*>(p)->info);
    }
  }
}

}  // namespace

iltree iltree_create(iltree t) {
  if (!t) {
    t = new iltree_t{};
    t->owns_record = true;
  } else {
    t->owns_record = false;
  }
  t->root = nullptr;
  t->pool = nullptr;
  return t;
}

void iltree_set_funs(iltree t, const iltree_funs* funs) {
  t->alloc = funs->alloc;
  t->dealloc = funs->dealloc;
  t->copy = funs->copy;
  t->compare = funs->compare;
  t->print = funs->print;
  t->fileout = funs->fileout;
}

iltree_node* iltree_new_node(iltree t, const void* elem) {
  iltree_pool* p = pool_of(t);
  iltree_node* n = take_node(p);
  n->left = n->right = nullptr;
  if (p->pair) {
    PairNode* pn = static_cast<PairNode*>(n);
    if (t->copy == copy_double) {
      pn->key = *(const long double*)elem;
    } else {
      t->copy(elem, &pn->key);
    }
  } else {
    GenericNode* gn = static_cast<GenericNode*>(n);
    gn->info = t->alloc();
    t->copy(elem, gn->info);
  }
  return n;
}

void iltree_link_root(iltree t, iltree_node* child) {
  t->root = child;
  t->pool->lo = t->pool->hi = child;
}

void iltree_link_left(iltree t, iltree_node* parent, iltree_node* child) {
  parent->left = child;
  if (t->pool->lo == parent) t->pool->lo = child;
}

void iltree_link_right(iltree t, iltree_node* parent, iltree_node* child) {
  parent->right = child;
  if (t->pool->hi == parent) t->pool->hi = child;
}

void iltree_insert(iltree t, const void* elem) {
  if (!t) return;
  __recursive_insert(t, iltree_new_node(t, elem));
}

void* iltree_lookup(iltree t, const void* key) {
  if (!t) return nullptr;
  return __recursive_lookup(t, key);
}

void iltree_view_pre(iltree t) {
  if (!t || !t->root) {
    std::fputs("----- Empty tree!!!! -----\n", stdout);
    return;
  }
  __recursive_preorder(t);
}

void iltree_map(iltree t, void (*op)(void* elem)) {
  if (!t || !t->root) return;
  __recursive_map(t, op);
}

void iltree_map_args(iltree t, void (*op)(void* elem, void* arg), void* arg) {
  if (!t || !t->root) return;
  __recursive_map_args(t, op, arg);
}

void* iltree_getmin(iltree t) {
  if (!t || !t->root) return nullptr;
  return elem_of(t->pool, __recursive_getmin(t->root));
}

void* iltree_getmax(iltree t) {
  if (!t || !t->root) return nullptr;
  return elem_of(t->pool, __recursive_getmax(t->root));
}

FILE* iltree_get_fileout(iltree t) { return t ? t->fileout : nullptr; }

void iltree_set_fileout(iltree t, FILE* f) {
  if (t) t->fileout = f;
}

void iltree_destroy(iltree t) {
  if (!t) return;
  if (t->pool) {
    if (t->root && !t->pool->pair && t->dealloc) __recursive_destroy(t->root, t->dealloc);
    for (void* c : t->pool->chunks) ::operator delete(c);
    delete t->pool;
  }
  t->root = nullptr;
  t->pool = nullptr;
  if (t->owns_record) delete t;
}

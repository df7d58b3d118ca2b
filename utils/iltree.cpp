#include "iltree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "fail.h"
#include "lowlevel.h"

// Storage.
//
// The tree is the binary search tree itself: nodes holding a pointer to the
// element obtained from `alloc`, carved from chunks that grow geometrically
// and are released all at once by iltree_destroy (a tree never removes a
// single node, so one allocation per node would only cost time and the
// allocator's overhead). Its comparisons are the user's and are made
// exactly as the tree's shape calls for them.
//
// A tree given a store (iltree_use_store) keeps its elements there
// instead; each operation below then hands over to the store.
//
// Chunks of a huge page or more are mapped with huge pages: lookups in
// large trees touch memory at random, and with 4 KiB pages nearly every
// access would also miss the TLB.

namespace {

// A block of memory: small ones from operator new, large ones mapped.
struct Block {
  void* base = nullptr;
  std::size_t bytes = 0;
  bool mapped = false;

  // When memory runs out, the out-of-memory exit naming `what`.
  static Block get(std::size_t bytes, const char* what) {
    Block b;
    b.bytes = bytes;
    if (bytes >= kHugePage) {
      b.bytes = huge_page_round(bytes);
      b.base = huge_pages_map(b.bytes);
      b.mapped = b.base != nullptr;
    }
    if (!b.base) {
      b.bytes = bytes;
      b.base = ::operator new(bytes, std::nothrow);
      if (!b.base) fatal_nomem(what, bytes);
    }
    return b;
  }
  void release() {
    if (!base) return;
    if (mapped) {
      huge_pages_unmap(base, bytes);
    } else {
      ::operator delete(base);
    }
    base = nullptr;
  }
};

}  // namespace

// ---- Trees of general elements -------------------------------------------

struct GenericNode : iltree_node {
  void* info;
};

struct iltree_pool {
  std::vector<Block> chunks;
  char* next = nullptr;
  char* end = nullptr;
  std::size_t chunk_nodes = 64;
};

namespace {

constexpr std::size_t kMaxChunkBytes = 16 * kHugePage;

iltree_pool* generic_pool(iltree t) {
  if (!t->pool) t->pool = new iltree_pool;
  return t->pool;
}

// Chunks double from 64 nodes up to 32 MiB.
GenericNode* take_node(iltree_pool* p) {
  if (p->next == p->end) {
    std::size_t bytes = p->chunk_nodes * sizeof(GenericNode);
    p->chunks.reserve(p->chunks.size() + 1);
    Block b = Block::get(bytes, "the ordered tree");
    p->chunks.push_back(b);
    p->next = (char*)b.base;
    p->end = p->next + b.bytes / sizeof(GenericNode) * sizeof(GenericNode);
    if (b.bytes < kMaxChunkBytes) p->chunk_nodes *= 2;
  }
  GenericNode* n = (GenericNode*)p->next;
  p->next += sizeof(GenericNode);
  return n;
}

// Gives back the node taken last (a rejected duplicate).
void untake_node(iltree_pool* p) { p->next -= sizeof(GenericNode); }

inline void* elem_of(iltree_node* n) { return static_cast<GenericNode*>(n)->info; }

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

// Attaches n below the root, comparing compare(node's element, new
// element) level by level. Returns false for a duplicate, leaving the tree
// as it was.
void __recursive_insert(iltree t, GenericNode* n) {
  if (!t->root) {
    t->root = n;
    return;
  }
  iltree_compare_fn cmp = t->compare;
  iltree_node* c = t->root;
  for (;;) {
    int r = cmp(elem_of(c), n->info);
    if (r > 0) {
      if (!c->left) {
        c->left = n;
        return;
      }
      c = c->left;
    } else if (r < 0) {
      if (!c->right) {
        c->right = n;
        return;
      }
      c = c->right;
    } else {
      break;
    }
  }
  std::fputs("warning!!!!! duplicate entry!!!!!!\n\n", stdout);
  if (t->dealloc) t->dealloc(n->info);
  untake_node(t->pool);
}

void* __recursive_lookup(iltree_node* n, const void* key, iltree_compare_fn cmp) {
  while (n) {
    void* e = elem_of(n);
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

void __recursive_preorder(iltree_node* root, iltree_print_fn print, FILE* f) {
  walk_in_order(root, [print, f](iltree_node* n) { print(elem_of(n), f); });
}

void __recursive_map(iltree_node* root, void (*op)(void*)) {
  walk_in_order(root, [op](iltree_node* n) { op(elem_of(n)); });
}

void __recursive_map_args(iltree_node* root, void (*op)(void*, void*), void* arg) {
  walk_in_order(root, [op, arg](iltree_node* n) { op(elem_of(n), arg); });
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
    dealloc(elem_of(cur));
    for (;;) {
      if (!up) return;
      iltree_node* p = up;
      if (p->left == p) {  // came back from the right subtree
        up = p->right;
        dealloc(elem_of(p));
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
      dealloc(elem_of(p));
    }
  }
}

}  // namespace

// ---- The operations ---------------------------------------------------------

namespace {

// Gives up the store of an empty tree: it becomes a plain tree.
void drop_store(iltree t) {
  if (t->store) t->store->release(t);
  t->store = nullptr;
  t->store_data = nullptr;
}

}  // namespace

iltree iltree_create(iltree t) {
  if (!t) {
    t = new iltree_t{};
    t->owner = iltree_owner_tag(t);
  }
  t->root = nullptr;
  t->pool = nullptr;
  t->store = nullptr;
  t->store_data = nullptr;
  return t;
}

void iltree_set_funs(iltree t, const iltree_funs* funs) {
  if (t->store && !t->root) drop_store(t);
  t->alloc = funs->alloc;
  t->dealloc = funs->dealloc;
  t->copy = funs->copy;
  t->compare = funs->compare;
  t->print = funs->print;
  t->fileout = funs->fileout;
}

void iltree_use_store(iltree t, const iltree_store* store, void* data) {
  drop_store(t);
  t->store = store;
  t->store_data = data;
}

iltree_node* iltree_new_node(iltree t, const void* elem) {
  if (t->store) {
    if (t->root) {
      std::fputs("iltree_new_node: a tree kept in another container has no nodes to link\n",
                 stderr);
      std::abort();
    }
    drop_store(t);
  }
  iltree_pool* p = generic_pool(t);
  GenericNode* n = take_node(p);
  n->left = n->right = nullptr;
  n->info = t->alloc();
  t->copy(elem, n->info);
  return n;
}

void iltree_link_root(iltree t, iltree_node* child) { t->root = child; }

void iltree_link_left(iltree, iltree_node* parent, iltree_node* child) { parent->left = child; }

void iltree_link_right(iltree, iltree_node* parent, iltree_node* child) { parent->right = child; }

void iltree_insert(iltree t, const void* elem) {
  if (!t) return;
  if (t->store) {
    t->store->insert(t, elem);
    return;
  }
  __recursive_insert(t, static_cast<GenericNode*>(iltree_new_node(t, elem)));
}

void* iltree_lookup(iltree t, const void* key) {
  if (!t || !t->root) return nullptr;
  if (t->store) return t->store->lookup(t, key);
  return __recursive_lookup(t->root, key, t->compare);
}

void iltree_view_pre(iltree t) {
  if (!t || !t->root) {
    std::fputs("----- Empty tree!!!! -----\n", stdout);
    return;
  }
  if (t->store) {
    t->store->view(t);
    return;
  }
  __recursive_preorder(t->root, t->print, t->fileout);
}

void iltree_map(iltree t, void (*op)(void* elem)) {
  if (!t || !t->root) return;
  if (t->store) {
    t->store->map_args(t, [](void* e, void* f) { (*(void (**)(void*))f)(e); }, &op);
    return;
  }
  __recursive_map(t->root, op);
}

void iltree_map_args(iltree t, void (*op)(void* elem, void* arg), void* arg) {
  if (!t || !t->root) return;
  if (t->store) {
    t->store->map_args(t, op, arg);
    return;
  }
  __recursive_map_args(t->root, op, arg);
}

void* iltree_getmin(iltree t) {
  if (!t || !t->root) return nullptr;
  if (t->store) return t->store->getmin(t);
  return elem_of(__recursive_getmin(t->root));
}

void* iltree_getmax(iltree t) {
  if (!t || !t->root) return nullptr;
  if (t->store) return t->store->getmax(t);
  return elem_of(__recursive_getmax(t->root));
}

FILE* iltree_get_fileout(iltree t) { return t ? t->fileout : nullptr; }

void iltree_set_fileout(iltree t, FILE* f) {
  if (t) t->fileout = f;
}

void iltree_destroy(iltree t) {
  if (!t) return;
  if (iltree_pool* p = t->pool) {
    if (t->root && t->dealloc) __recursive_destroy(t->root, t->dealloc);
    for (Block& b : p->chunks) b.release();
    delete p;
  }
  drop_store(t);
  t->root = nullptr;
  t->pool = nullptr;
  if (t->owner == iltree_owner_tag(t)) delete t;
}

#include "iltree.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "fail.h"
#include "iltree_double.h"

// Storage.
//
// A tree of general elements is the binary search tree itself: nodes
// holding a pointer to the element obtained from `alloc`, carved from
// chunks that grow geometrically and are released all at once by
// iltree_destroy (a tree never removes a single node, so one allocation per
// node would only cost time and the allocator's overhead). Its comparisons
// are the user's and are made exactly as the tree's shape calls for them.
//
// A tree of pair codes (all of `alloc`, `dealloc`, `copy` and `compare` are
// those of iltree_double) is held differently, because nothing that it does
// can be observed except through its results: the calls of its own element
// operations have no effect outside the tree, and the walks come in
// ascending order whatever the shape. Its codes sit in an array that never
// moves (the elements that lookup returns stay valid), found through a hash
// table, and are sorted when walked. A lookup or an insert then costs one
// or two memory accesses instead of one per level of a tree that is about
// 2.8 log10(n) levels deep for random codes. What the tree would do is
// kept exactly: equal codes (0 and -0 included) are duplicates, the first
// code inserted is the root, and a NaN, which compares equal to everything,
// is a duplicate of the root when inserted and finds the root when looked
// up; inserted first, it is the root that every later code duplicates.
//
// How a tree stores its elements is settled at its first insert; replacing
// its element operations afterwards (other than `print` and `fileout`)
// does not change it.
//
// Large blocks are 2 MiB-aligned mappings that the kernel may back with
// huge pages: lookups in large trees touch memory at random, and with 4 KiB
// pages nearly every access would also miss the TLB.

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// `bytes` (a multiple of kHugePage) at a kHugePage boundary, zero-filled
// and advised for huge pages; nullptr if the mapping fails.
void* map_block(std::size_t bytes) {
  std::size_t span = bytes + kHugePage;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  std::uintptr_t lo = (std::uintptr_t)m;
  std::uintptr_t a = (lo + kHugePage - 1) & ~(std::uintptr_t)(kHugePage - 1);
  if (a > lo) munmap(m, a - lo);
  std::uintptr_t tail = lo + span - (a + bytes);
  if (tail > 0) munmap((void*)(a + bytes), tail);
#ifdef MADV_HUGEPAGE
  madvise((void*)a, bytes, MADV_HUGEPAGE);
#endif
  return (void*)a;
}

// A block of memory: small ones from operator new, large ones mapped.
struct Block {
  void* base = nullptr;
  std::size_t bytes = 0;
  bool mapped = false;

  // Zero-filled when `zero` is set. When memory runs out, the
  // out-of-memory exit naming `what`.
  static Block get(std::size_t bytes, bool zero, const char* what) {
    Block b;
    b.bytes = bytes;
    if (bytes >= kHugePage) {
      b.bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
      b.base = map_block(b.bytes);
      b.mapped = b.base != nullptr;
    }
    if (!b.base) {
      b.bytes = bytes;
      b.base = ::operator new(bytes, std::nothrow);
      if (!b.base) fatal_nomem(what, bytes);
      if (zero) std::memset(b.base, 0, bytes);
    }
    return b;
  }
  void release() {
    if (!base) return;
    if (mapped) {
      munmap(base, bytes);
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

struct PairSet;

struct iltree_pool {
  PairSet* pairs = nullptr;  // set: the tree holds pair codes (below)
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
    Block b = Block::get(bytes, false, "the ordered tree");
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

// ---- Trees of pair codes ---------------------------------------------------

struct PairSet {
  // The codes, in insertion order: segment j holds kSeg0 << j of them, so
  // that they never move and a small tree stays small.
  static constexpr std::uint32_t kSeg0 = 256;
  std::vector<Block> segments;
  std::uint32_t count = 0;
  // Open addressing with linear probing; a slot is 0 when empty, else
  // (hash tag << 32) | (index + 1). The slot of a code is given by the top
  // bits of its tag, so the table is rebuilt from the slots alone.
  Block table;
  std::uint64_t* slots = nullptr;
  int log_cap = 0;  // table of 2^log_cap slots (0: none yet)
  std::uint32_t min_index = 0, max_index = 0;
  bool root_nan = false;     // the first code was a NaN
  bool all_integral = true;  // every code is a whole number in 0 .. 2^63 - 1 (not -0)
  iltree_node root{};        // what the record's root points at while not empty

  long double* at(std::uint32_t i) const {
    std::uint32_t s = (std::uint32_t)(31 - __builtin_clz((i / kSeg0) + 1));
    std::uint32_t off = i - kSeg0 * ((1u << s) - 1);
    return (long double*)segments[s].base + off;
  }
};

namespace {

// The hash tag of a code: a mix of the code rounded to a 64-bit integer
// (equal codes, 0 and -0 among them, round alike; codes that are not whole
// numbers, or beyond 2^63, merely share tags with their neighbours). The
// integer comes from the x87 unit through a 64-bit store, so that the next
// code's hash does not wait, as an 80-bit store read back in pieces would,
// for the previous lookup's memory access to finish.
inline std::uint32_t tag_of(const long double& v) {
  std::uint64_t z = (std::uint64_t)x87_round(v) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return (std::uint32_t)(z >> 32);
}

inline std::size_t home_of(std::uint32_t tag, int log_cap) {
  return (std::size_t)(tag >> (32 - log_cap));
}

// The index of the code equal to v, or -1. (Codes travel by reference: a
// long double passed by value is copied in 8-byte halves, which stalls on
// the 10-byte store that wrote it.)
inline long long pair_find(const PairSet* s, const long double& v, std::uint32_t tag) {
  if (!s->log_cap) return -1;
  std::size_t mask = ((std::size_t)1 << s->log_cap) - 1;
  std::size_t i = home_of(tag, s->log_cap);
  for (;;) {
    std::uint64_t slot = s->slots[i];
    if (!slot) return -1;
    if ((std::uint32_t)(slot >> 32) == tag) {
      std::uint32_t idx = (std::uint32_t)slot - 1;
      if (*s->at(idx) == v) return idx;
    }
    i = (i + 1) & mask;
  }
}

void pair_place(std::uint64_t* slots, int log_cap, std::uint64_t slot) {
  std::size_t mask = ((std::size_t)1 << log_cap) - 1;
  std::size_t i = home_of((std::uint32_t)(slot >> 32), log_cap);
  while (slots[i]) i = (i + 1) & mask;
  slots[i] = slot;
}

// Room for one more code: the table is kept at most 5/8 full.
void pair_reserve(PairSet* s) {
  std::size_t cap = s->log_cap ? (std::size_t)1 << s->log_cap : 0;
  if ((std::size_t)(s->count + 1) * 8 > cap * 5) {
    int log_new = s->log_cap ? s->log_cap + 1 : 6;
    Block nt = Block::get(((std::size_t)1 << log_new) * sizeof(std::uint64_t), true, "the pair set");
    std::uint64_t* ns = (std::uint64_t*)nt.base;
    for (std::size_t i = 0; i < cap; ++i)
      if (s->slots[i]) pair_place(ns, log_new, s->slots[i]);
    s->table.release();
    s->table = nt;
    s->slots = ns;
    s->log_cap = log_new;
  }
  std::uint32_t seg = (std::uint32_t)(31 - __builtin_clz((s->count / PairSet::kSeg0) + 1));
  if (seg >= s->segments.size()) {
    s->segments.reserve(seg + 1);
    s->segments.push_back(
        Block::get(((std::size_t)PairSet::kSeg0 << seg) * sizeof(long double), false,
                   "the pair set"));
  }
}

void pair_insert(iltree t, PairSet* s, const long double& v) {
  if (s->count == 0) {
    pair_reserve(s);
    *s->at(0) = v;
    s->count = 1;
    s->min_index = s->max_index = 0;
    t->root = &s->root;
    if (std::isnan(v)) {
      s->root_nan = true;
      s->all_integral = false;
      return;
    }
  } else {
    if (s->root_nan || std::isnan(v) || pair_find(s, v, tag_of(v)) >= 0) {
      std::fputs("warning!!!!! duplicate entry!!!!!!\n\n", stdout);
      return;
    }
    pair_reserve(s);
    std::uint32_t idx = s->count++;
    *s->at(idx) = v;
    if (v < *s->at(s->min_index)) s->min_index = idx;
    if (v > *s->at(s->max_index)) s->max_index = idx;
  }
  std::uint32_t idx = s->count - 1;
  pair_place(s->slots, s->log_cap, ((std::uint64_t)tag_of(v) << 32) | (idx + 1));
  if (s->all_integral &&
      !(v >= 0 && !std::signbit(v) && (long double)x87_round(v) == v && v < 0x1p63L))
    s->all_integral = false;
}

void* pair_lookup(PairSet* s, const long double& v) {
  if (s->count == 0) return nullptr;
  if (s->root_nan || std::isnan(v)) return s->at(0);  // compares equal at the root
  long long idx = pair_find(s, v, tag_of(v));
  return idx < 0 ? nullptr : s->at((std::uint32_t)idx);
}

// LSD radix sort of 64-bit keys, 16 bits a pass; passes in which every key
// has the same digit are skipped.
void radix_sort(std::vector<std::uint64_t>& a) {
  std::vector<std::uint64_t> b;
  resize_or_die(b, a.size(), "sorting the pair set");
  std::vector<std::size_t> count(1 << 16);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(count.begin(), count.end(), 0);
    for (std::uint64_t k : a) ++count[(k >> shift) & 0xffff];
    if (count[(a[0] >> shift) & 0xffff] == a.size()) continue;
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      std::size_t here = c;
      c = sum;
      sum += here;
    }
    for (std::uint64_t k : a) b[count[(k >> shift) & 0xffff]++] = k;
    a.swap(b);
  }
}

inline long double as_code(std::uint64_t c) { return (long double)(std::int64_t)c; }  // < 2^63
inline long double as_code(long double c) { return c; }

// Every edge, as print_long_double writes it, in ascending code, formatted
// in blocks rather than with one library call per edge.
template <class Codes>
void print_codes(const Codes& codes, FILE* f) {
  constexpr std::size_t kCap = std::size_t(1) << 16;
  std::vector<char> buf(kCap);
  char* out = buf.data();
  char* lim = out + kCap - 32;
  char* w = out;
  for (const auto& c : codes) {
    int first, second;
    pair_code_labels(as_code(c), &first, &second);
    w = std::to_chars(w, w + 11, first).ptr;
    *w++ = ' ';
    w = std::to_chars(w, w + 11, second).ptr;
    *w++ = '\n';
    if (w >= lim) {
      std::fwrite(out, 1, (std::size_t)(w - out), f);
      w = out;
    }
  }
  if (w > out) std::fwrite(out, 1, (std::size_t)(w - out), f);
}

// The indices of the codes in ascending order.
std::vector<std::uint32_t> pair_order(const PairSet* s) {
  std::vector<std::pair<long double, std::uint32_t>> keyed;
  resize_or_die(keyed, s->count, "sorting the pair set");
  for (std::uint32_t i = 0; i < s->count; ++i) keyed[i] = {*s->at(i), i};
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint32_t> order;
  resize_or_die(order, s->count, "sorting the pair set");
  for (std::uint32_t i = 0; i < s->count; ++i) order[i] = keyed[i].second;
  return order;
}

void pair_view(iltree t, PairSet* s) {
  if (t->print == print_long_double) {
    if (s->all_integral) {
      std::vector<std::uint64_t> codes;
      resize_or_die(codes, s->count, "sorting the pair set");
      for (std::uint32_t i = 0; i < s->count; ++i) codes[i] = (std::uint64_t)x87_round(*s->at(i));
      radix_sort(codes);
      print_codes(codes, t->fileout);
    } else {
      std::vector<long double> codes;
      resize_or_die(codes, s->count, "sorting the pair set");
      for (std::uint32_t i = 0; i < s->count; ++i) codes[i] = *s->at(i);
      if (!s->root_nan) std::sort(codes.begin(), codes.end());
      print_codes(codes, t->fileout);
    }
    return;
  }
  for (std::uint32_t i : pair_order(s)) t->print(s->at(i), t->fileout);
}

void pair_release(PairSet* s) {
  for (Block& b : s->segments) b.release();
  s->table.release();
  delete s;
}

bool is_pair_tree(iltree t) {
  return t->alloc == alloc_double && t->dealloc == dealloc_double && t->copy == copy_double &&
         t->compare == compare_long_double;
}

inline PairSet* pairs_of(iltree t) { return t->pool ? t->pool->pairs : nullptr; }

}  // namespace

// ---- The operations ---------------------------------------------------------

iltree iltree_create(iltree t) {
  if (!t) {
    t = new iltree_t{};
    t->owner = iltree_owner_tag(t);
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
  if (pairs_of(t)) {
    std::fputs("iltree_new_node: a tree of pair codes has no nodes to link\n", stderr);
    std::abort();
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
  if (!t->pool && is_pair_tree(t)) {
    t->pool = new iltree_pool;
    t->pool->pairs = new PairSet;
  }
  if (PairSet* s = pairs_of(t)) {
    pair_insert(t, s, *(const long double*)elem);
    return;
  }
  __recursive_insert(t, static_cast<GenericNode*>(iltree_new_node(t, elem)));
}

void* iltree_lookup(iltree t, const void* key) {
  if (!t || !t->root) return nullptr;
  if (PairSet* s = pairs_of(t)) return pair_lookup(s, *(const long double*)key);
  return __recursive_lookup(t->root, key, t->compare);
}

void iltree_view_pre(iltree t) {
  if (!t || !t->root) {
    std::fputs("----- Empty tree!!!! -----\n", stdout);
    return;
  }
  if (PairSet* s = pairs_of(t)) {
    pair_view(t, s);
    return;
  }
  __recursive_preorder(t->root, t->print, t->fileout);
}

void iltree_map(iltree t, void (*op)(void* elem)) {
  if (!t || !t->root) return;
  if (PairSet* s = pairs_of(t)) {
    for (std::uint32_t i : pair_order(s)) op(s->at(i));
    return;
  }
  __recursive_map(t->root, op);
}

void iltree_map_args(iltree t, void (*op)(void* elem, void* arg), void* arg) {
  if (!t || !t->root) return;
  if (PairSet* s = pairs_of(t)) {
    for (std::uint32_t i : pair_order(s)) op(s->at(i), arg);
    return;
  }
  __recursive_map_args(t->root, op, arg);
}

void* iltree_getmin(iltree t) {
  if (!t || !t->root) return nullptr;
  if (PairSet* s = pairs_of(t)) return s->at(s->min_index);
  return elem_of(__recursive_getmin(t->root));
}

void* iltree_getmax(iltree t) {
  if (!t || !t->root) return nullptr;
  if (PairSet* s = pairs_of(t)) return s->at(s->max_index);
  return elem_of(__recursive_getmax(t->root));
}

FILE* iltree_get_fileout(iltree t) { return t ? t->fileout : nullptr; }

void iltree_set_fileout(iltree t, FILE* f) {
  if (t) t->fileout = f;
}

void iltree_destroy(iltree t) {
  if (!t) return;
  if (iltree_pool* p = t->pool) {
    if (p->pairs) {
      pair_release(p->pairs);
    } else if (t->root && t->dealloc) {
      __recursive_destroy(t->root, t->dealloc);
    }
    for (Block& b : p->chunks) b.release();
    delete p;
  }
  t->root = nullptr;
  t->pool = nullptr;
  if (t->owner == iltree_owner_tag(t)) delete t;
}

// iltree: an unbalanced binary search tree of opaque elements handled through
// a record of element operations. Set semantics (no two elements compare
// equal), lookup returning the stored element for in-place update, walks in
// ascending order, minimum and maximum.
//
// Every walk is iterative: a tree fed in sorted order degenerates into a list
// as deep as its element count, and ten million levels must neither exhaust
// the call stack nor cost more than a linear pass.
//
// A tree may keep its elements in another container with the same results
// instead (iltree_store below): iltree_double_init gives a pair tree the
// pair set this way. Every other tree is the binary search tree itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The element operations.
typedef void* (*iltree_alloc_fn)();                          // storage for one element
typedef void (*iltree_dealloc_fn)(void* elem);               // releases it
typedef void (*iltree_copy_fn)(const void* src, void* dst);  // copies the value of src into dst
// > 0 when a sorts after b, 0 when equal, < 0 when a sorts before b
typedef int (*iltree_compare_fn)(const void* a, const void* b);
typedef void (*iltree_print_fn)(const void* elem, FILE* stream);  // writes one element

// Element-operations record, copied into a tree by iltree_set_funs.
struct iltree_funs {
  iltree_alloc_fn alloc;
  iltree_dealloc_fn dealloc;
  iltree_copy_fn copy;
  iltree_compare_fn compare;
  iltree_print_fn print;
  FILE* fileout;  // the stream handed to print
};

// A node: the two children, followed by a pointer to its element (the
// block obtained from `alloc`). A tree kept in another container has no
// nodes; its root is then a placeholder that only tells that the tree is
// not empty.
struct iltree_node {
  iltree_node* left;
  iltree_node* right;
};

struct iltree_pool;  // the tree's node storage (iltree.cpp)
struct iltree_t;

// The operations of a container that holds a tree's elements in place of
// the tree's nodes, with the results the tree would give: the same
// duplicates and lookups, the walks in ascending order. It keeps its state
// behind `store_data`, sets the record's root to a placeholder when it
// holds an element, and may leave the element operations of the record
// unused (its own documentation says which it calls).
struct iltree_store {
  void (*insert)(iltree_t* t, const void* elem);
  void* (*lookup)(iltree_t* t, const void* key);
  void (*view)(iltree_t* t);  // print(elem, fileout) in ascending order; not called when empty
  void (*map_args)(iltree_t* t, void (*op)(void* elem, void* arg), void* arg);
  void* (*getmin)(iltree_t* t);  // not called when empty
  void* (*getmax)(iltree_t* t);
  void (*release)(iltree_t* t);  // frees store_data
};

// The tree record: the root, then the six fields of the element operations
// in their order, then the tree's private bookkeeping.
struct iltree_t {
  iltree_node* root = nullptr;  // nullptr for an empty tree
  iltree_alloc_fn alloc = nullptr;
  iltree_dealloc_fn dealloc = nullptr;
  iltree_copy_fn copy = nullptr;
  iltree_compare_fn compare = nullptr;
  iltree_print_fn print = nullptr;
  FILE* fileout = nullptr;
  // private
  iltree_pool* pool = nullptr;  // nodes, created at the first insert
  const iltree_store* store = nullptr;  // set: the elements are kept there, not in nodes
  void* store_data = nullptr;
  // Set to iltree_owner_tag(record) when iltree_create(nullptr) allocated
  // the record. Passing such a record to iltree_create again keeps the tag,
  // so iltree_destroy still releases it; a record of the caller's, whatever
  // it held, does not carry its own tag and is never freed.
  std::uintptr_t owner = 0;
};
typedef iltree_t* iltree;

inline std::uintptr_t iltree_owner_tag(const iltree_t* t) {
  return (std::uintptr_t)t ^ (std::uintptr_t)0x9e3779b97f4a7c15ull;
}

// Returns `t` with an empty root, or a new record when `t` is nullptr. The
// operation fields are left for iltree_set_funs (a new record has them
// empty).
iltree iltree_create(iltree t);

// Copies the six fields of `funs` into the tree. An empty tree kept in
// another container (a pair tree) becomes a plain tree of these
// operations; one that holds elements keeps its container.
void iltree_set_funs(iltree t, const iltree_funs* funs);

// Hands the elements of the empty tree `t` to `store`, whose state is
// `data` (released through store->release by iltree_destroy).
void iltree_use_store(iltree t, const iltree_store* store, void* data);

// Stores a fresh element, obtained from `alloc` and filled by
// copy(elem, fresh). When an element comparing equal is already there,
// writes "warning!!!!! duplicate entry!!!!!!\n\n" on standard output and
// keeps the existing element (the fresh one is released with `dealloc`).
// One comparison per level, starting at the root.
void iltree_insert(iltree t, const void* elem);

// The stored element comparing equal to `key` (only the fields that
// `compare` reads need to be filled), or nullptr. The caller may update the
// fields of the element that `compare` does not read.
void* iltree_lookup(iltree t, const void* key);

// Calls print(elem, fileout) for every element in ascending order; an empty
// tree writes "----- Empty tree!!!! -----\n" on standard output instead.
void iltree_view_pre(iltree t);

// Applies op to every element in ascending order; nothing on an empty tree.
void iltree_map(iltree t, void (*op)(void* elem));
void iltree_map_args(iltree t, void (*op)(void* elem, void* arg), void* arg);

// Smallest and largest element; nullptr when t is nullptr or empty.
void* iltree_getmin(iltree t);
void* iltree_getmax(iltree t);

FILE* iltree_get_fileout(iltree t);
void iltree_set_fileout(iltree t, FILE* f);

// Releases every element with `dealloc` (left subtree, right subtree, then
// the node's own element), the nodes, and the record if iltree_create
// allocated it. A record provided by the caller is emptied but not freed.
void iltree_destroy(iltree t);

// Builds a node owned by `t` holding a fresh element filled by
// copy(elem, fresh), with both children empty, without linking it anywhere.
// iltree_insert uses it; a caller that links nodes itself (iltree_link_*)
// must respect the search order. Returns the node. An empty tree kept in
// another container becomes a plain tree; one that holds elements has no
// nodes to link, and the call ends the process.
iltree_node* iltree_new_node(iltree t, const void* elem);
// Links `child` (from iltree_new_node of the same tree) as the root of an
// empty tree, or as the left or right child of `parent`, whose slot must be
// empty. Used to build shapes whose insertion would cost quadratic time.
void iltree_link_root(iltree t, iltree_node* child);
void iltree_link_left(iltree t, iltree_node* parent, iltree_node* child);
void iltree_link_right(iltree t, iltree_node* parent, iltree_node* child);

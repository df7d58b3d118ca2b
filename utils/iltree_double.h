// iltree_double: the ordered tree as a set of undirected edges between
// distinct nodes. An edge u > v is held as its pair code u(u-1)/2 + v + 1,
// a whole number in an extended-precision long double; an in-order walk
// prints the set as an edge list sorted by the larger and then the smaller
// label. The callers compute the codes; the tree never encodes.
//
// iltree_double_init keeps the codes in a pair set (pair_set.h) rather than
// in tree nodes: a set of hashed integers, sorted when walked. It does what
// the tree of the operations below would do, call for call: the same
// duplicate warnings, the same elements found, the walks in ascending
// order. What it does not do is call the element operations alloc,
// dealloc, copy and compare: codes are compared as long doubles. print and
// fileout are used as in any tree. An element handed out by a lookup, by
// getmin or getmax, or to a map operation, is a copy of the code, valid
// until the next operation on the tree; a code has no part a caller may
// change.
//
// A NaN compares equal to every code, so it behaves as in the tree: into a
// tree that is not empty it is a duplicate of the root (the first code), a
// lookup of it finds the root, and as the first code it is the root that
// every later code duplicates.
//
// A tree made with iltree_create and given these operations with
// iltree_set_funs is a plain tree of nodes, with the same results.
#pragma once
#include <cstdio>

#include "iltree.h"
#include "pair_code.h"

// The element operations of a pair tree.
void* alloc_double();                                    // a 16-byte block
void dealloc_double(void* elem);                         // releases it
void copy_double(const void* src, void* dst);            // copies the long double
int compare_long_double(const void* a, const void* b);   // -1 a < b, 1 a > b, else 0
// "u v\n", larger label first (pair_code_format).
void print_long_double(const void* elem, FILE* stream);

// iltree_create on `t` (or a new record when nullptr), the operations above
// with `fileout` as the print destination, and the pair set as storage.
iltree iltree_double_init(iltree t, FILE* fileout);

// Prints every edge in ascending pair code, what iltree_view_pre prints
// with print_long_double. For a tree from iltree_double_init the lines are
// formatted in blocks straight from the pair set, whatever `print` holds;
// any other tree is printed by iltree_view_pre.
void iltree_double_dump_edges(iltree t);

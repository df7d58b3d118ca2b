// knntree: the ordered tree of per-degree sums of the weighted average
// nearest-neighbour degree, one element per degree class.
#pragma once
#include <cstdint>
#include <cstdio>

#include "iltree.h"

// One degree class.
struct knnsum {
  std::uint32_t deg;       // the degree k; the key (a count: it may pass 2^31 - 1)
  std::int32_t num_nodes;  // nodes of degree k seen so far
  double knn_sum;          // sum of their k_nn,i^w
};

// The element operations of the knn tree.
void* __alloc_knnsum();
void __dealloc_knnsum(void* elem);
void __copy_knnsum(const void* src, void* dst);
// By degree: -1 when a's is smaller, 1 when larger, 0 when equal.
int __compare_knnsum(const void* a, const void* b);
// "%u %2.8g\n" with deg and knn_sum / (num_nodes * deg) (the same bytes as
// "%d" for every degree below 2^31).
void __print_knnsum(const void* elem, FILE* stream);

// iltree_create on `t` (a new record when nullptr) with the operations
// above, printing to `out`.
iltree knntree_init(iltree t, FILE* out);

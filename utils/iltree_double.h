// iltree_double: the ordered tree as a set of undirected edges between
// distinct nodes. An edge u > v is held as its pair code u(u-1)/2 + v + 1,
// a whole number in an extended-precision long double; an in-order walk
// prints the set as an edge list sorted by the larger and then the smaller
// label. The callers compute the codes; the tree never encodes.
#pragma once
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "iltree.h"

// The element operations of a pair tree.
void* alloc_double();                                    // a 16-byte block
void dealloc_double(void* elem);                         // releases it
void copy_double(const void* src, void* dst);            // copies the long double
int compare_long_double(const void* a, const void* b);   // -1 a < b, 1 a > b, else 0
void print_long_double(const void* elem, FILE* stream);  // "%d %d\n", larger label first

// iltree_create on `t` (or a new record when nullptr), then the operations
// above with `fileout` as the print destination.
iltree iltree_double_init(iltree t, FILE* fileout);

// Prints every edge in ascending pair code (iltree_view_pre).
void iltree_double_dump_edges(iltree t);

// v rounded to the nearest 64-bit integer by the x87 unit (whatever v is:
// NaN and values beyond the range give INT64_MIN). Unlike a conversion by
// truncation, it needs no change of the x87 control word, which would stall
// the processor at every call.
inline long long x87_round(long double v) {
  long long r;
  __asm__("fistpll %0" : "=m"(r) : "t"(v) : "st");
  return r;
}

// Conversion of a long double to int by truncation toward zero, giving
// INT_MIN for NaN and for values outside the int range, as the x86
// conversion instructions do. Whole numbers (all labels of true pair
// codes) take the rounding path, which gives them the same value.
inline int pair_label_int(long double v) {
  if (!(v > -2147483649.0L && v < 2147483648.0L)) return INT_MIN;
  long long r = x87_round(v);
  if ((long double)r == v) return (int)r;
  return (int)v;
}

// Decodes a pair code q into its two labels, in extended precision:
// b = 8(q-1)+1, s = sqrt(b), d = floor((s+1)*0.5) + 1, first = d-1 and
// second = q - (d-2)(d-1)*0.5 - 1, both truncated. For q = u(u-1)/2 + v + 1
// with u > v >= 0 this gives first = u and second = v.
inline void pair_code_labels(long double q, int* first, int* second) {
  long double b = 8.0L * (q - 1.0L) + 1.0L;
  long double s = sqrtl(b);
  long double d = floorl((s + 1.0L) * 0.5L) + 1.0L;
  *first = pair_label_int(d - 1.0L);
  *second = pair_label_int(q - (d - 2.0L) * (d - 1.0L) * 0.5L - 1.0L);
}

// ---- Pair codes as exact integers -----------------------------------------
// The generators compute codes in 64-bit integer arithmetic: every code of
// two labels below 2^32 fits (below 2^63), and a long double holds it
// exactly, so the tree stores the same value as the double-precision forms
// wherever those are exact.

// fixnet's form, in 1-based labels i > j >= 1: (i-2)(i-1)/2 + j.
inline std::uint64_t pair_code_1based(std::uint64_t i, std::uint64_t j) {
  return (i - 2) * (i - 1) / 2 + j;
}

// stubwire's form, in 0-based labels u > v >= 0: v + (u-1)u/2 + 1.
inline std::uint64_t pair_code_0based(std::uint64_t u, std::uint64_t v) {
  return v + (u - 1) * u / 2 + 1;
}

// The exact inverse of both forms: for q = u(u-1)/2 + v + 1 with u > v >= 0,
// gives u and v. The square root only guesses u; integer steps correct the
// guess, so no rounding can move a label.
inline void pair_code_decode(std::uint64_t q, std::uint64_t* u, std::uint64_t* v) {
  std::uint64_t g = (std::uint64_t)((1.0L + sqrtl(8.0L * (long double)(q - 1) + 1.0L)) * 0.5L);
  // u is the largest g with g(g-1)/2 < q.
  while (g > 1 && g * (g - 1) / 2 >= q) --g;
  while ((g + 1) * g / 2 < q) ++g;
  *u = g;
  *v = q - 1 - g * (g - 1) / 2;
}

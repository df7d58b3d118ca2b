// pair_set: a set of pair codes (long doubles compared with < and ==), with
// fast insert and lookup and an ascending walk. It is the storage of the
// pair tree (iltree_double_init selects it) and knows nothing of trees.
//
// Codes that are whole numbers from 0 to 2^63 - 1 (every code a generator
// computes) are kept as 64-bit integers in hash tables, about 11 to 21
// bytes a code; other values (fractions, negatives, -0, 2^63 and beyond,
// infinities) are kept apart in an ordered tree, as exact long doubles.
// Equality is that of long doubles: 0 and -0 are the same code. NaN, which
// compares equal to everything, is not a code of this set.
//
// Costs: insert and lookup of a whole code touch one hash slot (and its
// neighbours) in expected constant time; the walk sorts the codes in
// pieces of 1/8 of an octave each, so it needs little more memory than
// the set itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct pair_set;

pair_set* pair_set_create();
void pair_set_destroy(pair_set* s);

// Adds `code` (not a NaN). False when an equal code is already there; the
// set is then unchanged. Running out of memory ends the process with the
// out-of-memory message (status 6).
bool pair_set_insert(pair_set* s, const long double& code);

// True when a code equal to `code` (not a NaN) is in the set; *stored (when
// given) then receives the code as it was inserted (-0 stays -0).
bool pair_set_find(const pair_set* s, const long double& code, long double* stored);

std::uint64_t pair_set_size(const pair_set* s);

// The smallest and the largest code; the set must not be empty.
long double pair_set_min(const pair_set* s);
long double pair_set_max(const pair_set* s);

// Calls visit(code, arg) for every code in ascending order. The set must
// not change during the walk.
void pair_set_walk(const pair_set* s, void (*visit)(const long double& code, void* arg),
                   void* arg);

// Writes the edge line of every code in ascending order, as
// pair_code_format writes it, in large blocks.
void pair_set_print_edges(const pair_set* s, FILE* f);

// Bytes of memory the set holds (tables, headers and the tree of other
// values), for measurements.
std::size_t pair_set_bytes(const pair_set* s);

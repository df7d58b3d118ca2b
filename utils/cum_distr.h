// cum_distr: a growable list of (value, weight) entries from which a value
// is drawn with probability proportional to its weight. Running totals of
// the weights are kept in extended precision, so that a draw costs one call
// of the platform generator and a search over the totals.
#pragma once
#include <cstddef>
#include <cstdint>

struct cum_distr_entry {
  int value;               // what a draw returns
  long double cumulative;  // total weight after this entry, its own included
};

struct cum_distr_index;  // the search accelerator (cum_distr.cpp)

// The record. The caller owns it (cum_distr_init allocates it and
// cum_distr_destroy releases it); the record owns its entry array.
struct cum_distr {
  std::uint32_t capacity;    // entries allocated (as counted by the growth steps)
  std::uint32_t count;       // entries in use
  cum_distr_entry* entries;  // in the order in which they were added
  long double total;         // sum of all weights added so far
  // private
  std::size_t allocated;   // entries the array really has room for (>= capacity)
  bool nonnegative;        // every weight added so far was 0 or more
  cum_distr_index* index;  // built on demand by cum_distr_sample
};

// A record with room for `capacity` entries, count 0 and total 0. Ends the
// process with the out-of-memory message (status 6) if even that cannot be
// allocated.
cum_distr* cum_distr_init(std::uint32_t capacity);

// Appends (value, weight): when the record is full its capacity grows by
// 10 entries, then total += weight and the entry gets the new total. Returns
// 0, or -1 when the entry array cannot grow, after writing
// "#### Error!!! Unable to add more values to the cumulative
// distribution!!!\n" on standard error; the record is then unchanged.
int cum_distr_add(cum_distr* d, int value, const long double& weight);

// Draws r = plexus_rand() (exactly one call) and returns the value of the
// first entry whose cumulative weight is at least total * r /
// PLEXUS_RAND_MAX (the last entry if none is). Ties go to the lower entry,
// so an entry of weight 0 behind another is never drawn. Logarithmic time;
// a record sampled many times between additions is searched through an
// index that brings a draw down to a couple of memory accesses.
//
// A record with no entries cannot be sampled: the process ends with
// "Error!!! Cannot sample from an empty cumulative distribution -- Exiting!!!"
// on standard error and status STATUS_EMPTY_DISTR (18).
int cum_distr_sample(cum_distr* d);

// Writes every entry in order on standard error as "(%d, %g)\n" with the
// value and the cumulative weight in double precision. Returns the result
// of the last write, as fprintf returns it (0 for an empty record).
int cum_distr_dump(const cum_distr* d);

// Frees the entry array and the record.
void cum_distr_destroy(cum_distr* d);

// The function through which the entry array is (re)allocated, std::realloc
// by default. Tests replace it with one that fails.
extern void* (*cum_distr_realloc_fn)(void* block, std::size_t bytes);

// The generator of the draws, plexus_rand by default. Tests replace it to
// feed chosen values of r (0, PLEXUS_RAND_MAX, ...).
extern int (*cum_distr_rand_fn)();

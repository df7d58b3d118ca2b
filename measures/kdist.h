// kdist: the distribution of a column of whole numbers (a degree sequence,
// the first column of kvec's output), per value or in linear or logarithmic
// bins.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kbins.h"

// Reads the first token of every line of `f` as a whole number 0 ..
// 4294967295; a line whose first token begins with '#' (blanks before it
// allowed) is a comment, further tokens are ignored. An empty line, a
// negative value or a token that is not a whole number ends the run with
// the malformed-line message (status 7). Returns the number of values.
std::uint64_t read_whole_values(FILE* f, std::vector<std::uint32_t>& v);

// The distinct values of v in ascending order (val) and how often each
// occurs (cnt). O(n) by counting when the largest value is of the order of
// n, otherwise a sort of a copy.
void count_values(const std::vector<std::uint32_t>& v, std::vector<std::uint32_t>& val,
                  std::vector<std::uint64_t>& cnt);

// One line "k n_k P(k) P(K>=k)" per distinct value k, ascending: P(k) =
// n_k / n and P(K>=k) = (the number of values >= k) / n, each a quotient
// of two exact counts, "%.14g". n is the sum of cnt.
void print_kdist(FILE* out, const std::vector<std::uint32_t>& val,
                 const std::vector<std::uint64_t>& cnt);

// One line "lo hi n_bin p P(K>=lo)" per bin [lo, hi) of `spec` from the
// first to the one that holds the largest value, empty bins included: the
// number of values in the bin, its density p = n_bin / (n (hi - lo)) (the
// mean of P(k) over the whole numbers of the bin) and the fraction of
// values of at least lo. Nothing when there are no values.
void print_kdist_bins(FILE* out, const std::vector<std::uint32_t>& val,
                      const std::vector<std::uint64_t>& cnt, const BinSpec& spec);

// Banner and "Usage: %s <file_in> [LIN <w> | LOG <b>]" on standard output.
void usage(char** argv);

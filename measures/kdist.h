// kdist: the distribution of a column of whole numbers (a degree sequence,
// the first column of kvec's output), per value or in linear or logarithmic
// bins.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kbins.h"
#include "parallel_lines.h"

// The line rules of a column: the first token of every line is a whole
// number 0 .. 4294967295; a line whose first token begins with '#' (blanks
// before it allowed) is a comment, further tokens are ignored. An empty
// line, a negative value or a token that is not a whole number ends the run
// with the malformed-line message (status 7), as do more than 4294967295
// values (the out-of-memory exit).

// The distinct values of the column `f` in ascending order (val) and how
// often each occurs (cnt), counted while reading: values up to
// kDenseValues in one-byte counters by range (as kvec counts labels), the
// larger ones kept and sorted at the end. Returns the number of values.
std::uint64_t read_value_counts(FILE* f, std::vector<std::uint32_t>& val,
                                std::vector<std::uint64_t>& cnt);
inline constexpr std::uint32_t kDenseValues = (std::uint32_t(1) << 22) - 1;

// The same in two plain steps, the reference of the tests: every value
// read into v (line by line, by the rules above) ...
std::uint64_t read_whole_values(FILE* f, std::vector<std::uint32_t>& v);
// ... then the distinct values of v and their counts, by a sort of a copy.
void count_values(const std::vector<std::uint32_t>& v, std::vector<std::uint32_t>& val,
                  std::vector<std::uint64_t>& cnt);

// One line "k n_k P(k) P(K>=k)" per distinct value k, ascending: P(k) =
// n_k / n and P(K>=k) = (the number of values >= k) / n, each a quotient
// of two exact counts, "%.14g". n is the sum of cnt.
void print_kdist(FILE* out, const std::vector<std::uint32_t>& val,
                 const std::vector<std::uint64_t>& cnt);

// One line "lo hi n_bin p P(K>=lo)" per bin [lo, hi) of `binning` from the
// first to the one that holds the largest value, empty bins included: the
// number of values in the bin, its density p = n_bin / (n (hi - lo)) (the
// mean of P(k) over the whole numbers of the bin) and the fraction of
// values of at least lo. Nothing when there are no values.
void print_kdist_bins(FILE* out, const std::vector<std::uint32_t>& val,
                      const std::vector<std::uint64_t>& cnt, const Binning& binning);

// Banner and "Usage: %s <file_in> [LIN <w> | LOG <b>]" on standard output.
void usage(char** argv);

// taildraw: N integers drawn from P(k) ~ k^gamma on [k_min, k_max]; the exit
// status is the parity of their sum.
#pragma once
#include <cstdio>
#include <vector>

// Arguments that the model cannot use (k_max < k_min, k_min < 1, N < 0,
// gamma not finite), and a PLEXUS_SEED that is not a seed. Not 1, which is
// the parity of an odd sum.
inline constexpr int STATUS_BAD_ARGUMENT = 3;

// The cumulative table of n = k_max - k_min + 1 entries: entry i is the
// probability of a value at most k_min + i. Weights (k_min + i)^gamma are
// summed in increasing i, divided by the sum, then accumulated in
// increasing i. When a weight is not finite and positive (overflow or
// underflow at extreme gamma) or their sum overflows, the weights are
// formed in logarithms, relative to the largest, instead. Nothing when
// n <= 0.
void create_distr(double* table, double gamma, int k_min, int k_max);

// The first index i of table[0 .. n-1] whose entry x does not exceed
// (!(x > table[i])), or n-1 when x exceeds them all: the linear scan.
int find_degree(const double* table, int n, double x);

// The same index by bisection, in O(log n). Needs a table in which
// "x exceeds entry i" is true for a prefix and false after it, as it is for
// any non-decreasing table without NaN (table_is_ordered).
int find_degree_bisect(const double* table, int n, double x);

// True when no entry is NaN and the entries never decrease.
bool table_is_ordered(const double* table, int n);

// Draws N values as taildraw does (two draws per attempt: the table's
// value, then the acceptance draw), printing each accepted one "%d\n" on
// `out`. Every attempt is accepted for gamma > 0. Returns the parity of
// their sum.
int sample_degrees(const double* table, double gamma, int k_min, int k_max, int N, FILE* out);

void usage(char** argv);

// The x_min scan of the power-law fit over a sorted sample, and the two
// sums every candidate x_min needs: the log-likelihood sum of its tail and
// the Kolmogorov-Smirnov distance of its tail from the fitted law.
//
// A tail is a suffix of the sorted sample, so the distinct values are kept
// as runs of equal values: an estimator term or a distance term is the same
// for every member of a run, and is computed once per run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The runs of equal values of a sorted sample: start[k] is the first index
// of run k, and start[count()] is N.
struct Runs {
  std::vector<std::uint32_t> start;
  std::size_t count() const { return start.size() - 1; }
};

// O(N); v sorted ascending, N >= 1.
void build_runs(const double* v, std::uint32_t N, Runs& runs);

// Σ log(v_i / denom) over the tail that starts with run c, the terms added
// one at a time in increasing i (a run of k equal values adds its term k
// times), so that the sum is bit for bit the element-by-element one.
double tail_log_sum(const double* v, const Runs& runs, std::size_t c, double denom);

// The distance of the tail that starts with run c from the law of exponent
// alpha: the maximum over its runs of |F(v) - S|, one term per run. Equal to
// KS(v, N, alpha, runs.start[c]).
double ks_runs(const double* v, std::uint32_t N, double alpha, const Runs& runs, std::size_t c);

// The same maximum found by bounding blocks of runs instead of visiting all
// of them (see docs/tailgauge.md). When the maximum exceeds `stop` it may
// return early with any term above `stop`; with stop = +inf it returns the
// maximum, the same double as ks_runs. *hint is a run index to try first
// (the run of the largest term of the previous call is a good guess) and
// receives the run of the largest term found.
double ks_pruned(const double* v, std::uint32_t N, double alpha, const Runs& runs,
                 std::size_t c, double stop, std::size_t* hint);

// True when the scan of the sorted v[0..N-1] has a candidate: a distinct
// value above 0.5 (discrete) or above 0 (continuous) that is not the
// largest one.
bool has_candidate(const double* v, std::uint32_t N, bool continuous);

// The x_min scan as the candidates are defined: every distinct value above
// 0.5 (discrete, denominator x_min - 0.5) or above 0 (continuous,
// denominator x_min) except the largest, in increasing order, while the
// previous candidate's alpha / sqrt(n) stays below tol; the candidate of
// strictly smallest distance wins. With no candidate tried, alpha is 0 and
// x_min is v[0]. Every candidate costs a pass over its tail.
void scan_exact(const double* v, std::uint32_t N, double tol, bool continuous, double* alpha,
                double* x_min);

// The scan of scan_exact with the same results, where most candidates are
// decided from error bounds instead of exact sums: O(1) for the likelihood
// sum and a few power evaluations for the distance of a candidate, and the
// exact passes only where a comparison or the stopping test is too close to
// call. Explained in docs/tailgauge.md. A positive `slack` widens the
// bounds (the distance by slack, the stopping test by a factor 1 + slack),
// so that more calls are too close and go the exact way: the results stay
// the same, which the tests check.
void scan_bounded(const double* v, std::uint32_t N, double tol, bool continuous, double* alpha,
                  double* x_min, double slack = 0);

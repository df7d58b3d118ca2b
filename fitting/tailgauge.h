// tailgauge: maximum-likelihood fit of a power law p(x) ~ x^-gamma to the
// upper tail of a column of values, with a bootstrap p-value on request.
#pragma once
#include <cstdint>
#include <vector>

// A fit routine: the sample (sorted ascending, N >= 1), out: alpha, out:
// x_min, the tolerance of the stopping rule.
using fit_routine = void (*)(const double* values, std::uint32_t N, double* alpha, double* x_min,
                             double tol);

// Reads the values of `name` ("-": standard input) with read_values, sorted
// ascending when `sort` is set. A file that cannot be opened or read ends
// the process with STATUS_FIT_INPUT.
void load_data(const char* name, std::vector<double>& values, std::uint32_t* N, bool sort);

// The first index of a value equal to x in the sorted values[0..N-1], or -1.
// O(log N).
std::int64_t find_pos_x(double x, const double* values, std::int64_t N);

// The estimators on values[e..N-1] for the candidate x_min:
// 1 + n / sum log(x_i / (x_min - 0.5)) and 1 + n / sum log(x_i / x_min),
// summed in increasing i. e < N.
double fit_alpha(const double* values, std::uint32_t N, double x_min, std::int64_t e);
double fit_alpha_continuous(const double* values, std::uint32_t N, double x_min, std::int64_t e);

// The Kolmogorov-Smirnov distance between the tail values[e..N-1] and the
// power law of exponent alpha from x_min = values[e]; -1 when e >= N.
double KS(const double* values, std::uint32_t N, double alpha, std::int64_t e);

// The x_min scan with the discrete or the continuous estimator (sorted
// values, N >= 1). Candidates where the estimator is undefined (x_min <= 0.5
// discrete, <= 0 continuous) and the largest value are not tried; with none tried alpha is 0 and
// x_min is values[0].
void best_fit(const double* values, std::uint32_t N, double* alpha, double* x_min, double tol);
void best_fit_continuous(const double* values, std::uint32_t N, double* alpha, double* x_min,
                         double tol);

// True when some value of the sample is above 0.5 (discrete) or above 0
// (continuous). The scan has a candidate only when another value above that
// limit, smaller than the largest, exists too (has_candidate in tail_scan.h).
bool has_fit_candidate(const double* values, std::uint32_t N, bool continuous);

// One synthetic sample of N values into out: the values below x_min drawn
// uniformly from the m + 1 smallest values, then N - m power-law values,
// the draws in that order: x_min (1 - u)^(-1 / (alpha - 1)) when continuous,
// else floor((x_min - 0.5) (1 - u)^(-1 / (alpha - 1)) + 0.5).
void sample_powerlaw(const double* values, std::uint32_t N, double alpha, double x_min,
                     bool continuous, double* out);

// The bootstrap p-value: the fraction of num_test synthetic samples, each
// fitted with `fit` at the sample's tolerance tol, whose distance exceeds D.
// The synthetic tails are continuous when `fit` is best_fit_continuous.
double test_powerlaw(const double* values, std::uint32_t N, double alpha, double x_min, double D,
                     int num_test, fit_routine fit, double tol);

// 1 when some value is not an integer (or is outside the 32-bit signed
// range), else 0.
int is_continuous(const double* values, std::int64_t N);

// The values on one line ("%g", then " %g"), nothing for N = 0.
void dump_data_double(const double* values, std::uint32_t N);

// Scales the values by 1 / values[0] when values[0] is below 1 and returns
// that factor; otherwise returns 1.
double renormalise(double* values, std::uint32_t N);

void usage(char** argv);

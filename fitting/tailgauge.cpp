#include "tailgauge.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "memfit.h"
#include "threads.h"
#include "neigh.h"
#include "tail_scan.h"
#include "values.h"

void load_data(const char* name, std::vector<double>& values, std::uint32_t* N, bool sort) {
  FILE* in = open_input(name, STATUS_FIT_INPUT);
  read_values(in, values);
  std::fclose(in);
  // A stable sort in the order of compare_double: the values are finite,
  // and -0 and 0, which compare equal, keep their input order as the C
  // library's merge sort keeps them.
  if (sort) std::stable_sort(values.begin(), values.end(), [](double a, double b) { return a < b; });
  *N = (std::uint32_t)values.size();
}

// Binary search for the first value not below x, accepted only if it equals x. In {1, 2, 2, 5}, x
// = 2 gives 1, and x = 3 lands on 5 and gives -1.
std::int64_t find_pos_x(double x, const double* values, std::int64_t N) {
  if (N < 1) return -1;
  const double* p = std::lower_bound(values, values + N, x);
  if (p == values + N || !(*p == x)) return -1;
  return p - values;
}

namespace {
// Added strictly left to right: regrouping the terms would change the rounding and break the
// bit-for-bit agreement with tail_log_sum.
double tail_sum(const double* values, std::uint32_t N, double denom, std::int64_t e) {
  double sum = 0;
  for (std::int64_t i = e; i < (std::int64_t)N; ++i) sum += std::log(values[i] / denom);
  return sum;
}
}  // namespace

// The 0.5 shift keeps each term positive even for values equal to x_min, so a tail of one repeated
// value still has a finite estimate.
double fit_alpha(const double* values, std::uint32_t N, double x_min, std::int64_t e) {
  return 1 + (double)(N - e) / tail_sum(values, N, x_min - 0.5, e);
}

// Values equal to x_min add log 1 = 0. For the tail 1, 2, 4 with x_min = 1 the sum is 0 + 0.693 +
// 1.386 = 2.079, so alpha = 1 + 3 / 2.079, about 2.44.
double fit_alpha_continuous(const double* values, std::uint32_t N, double x_min, std::int64_t e) {
  return 1 + (double)(N - e) / tail_sum(values, N, x_min, e);
}

double KS(const double* values, std::uint32_t N, double alpha, std::int64_t e) {
  // The unsigned cast also catches a negative e, so the -1 of find_pos_x can be passed straight
  // in.
  if ((std::uint64_t)e >= N) return -1;
  const double x_min = values[e], n = (double)(N - e), p = alpha - 1;
  double D = -1, t = 0;
  for (std::int64_t i = e; i < (std::int64_t)N; ++i) {
    // The members of a run of equal values share the first member's term.
    if (i == e || values[i] != values[i - 1]) {
      // S is the fraction of the tail strictly below this value. For {1, 2, 2, 4}, alpha = 2, e =
      // 0, the value 2 has S = 0.25 and a fitted 1 - 1/2 = 0.5, a term of 0.25, which is the
      // maximum.
      const double S = (double)(i - e) / n;
      t = std::fabs(1 - std::pow(x_min / values[i], p) - S);
    }
    if (t > D) D = t;
  }
  return D;
}

void best_fit(const double* values, std::uint32_t N, double* alpha, double* x_min, double tol) {
  scan_bounded(values, N, tol, false, alpha, x_min);
}

void best_fit_continuous(const double* values, std::uint32_t N, double* alpha, double* x_min,
                         double tol) {
  scan_bounded(values, N, tol, true, alpha, x_min);
}

bool has_fit_candidate(const double* values, std::uint32_t N, bool continuous) {
  // N is tested first because N - 1 would wrap for an empty sample.
  return N > 0 && values[N - 1] > (continuous ? 0.0 : 0.5);
}

namespace {

// The draws of one synthetic sample, in the order sample_powerlaw makes
// them: the picks below x_min as values, then the uniform reals of the
// tail as drawn. Returns m, where the tail starts.
std::uint32_t draw_sample(const double* values, std::uint32_t N, double x_min, double* out) {
  const std::int64_t pos = find_pos_x(x_min, values, N);
  const std::uint32_t m = pos < 0 ? 0 : (std::uint32_t)pos;
  for (std::uint32_t k = 0; k < m; ++k) out[k] = values[rand_below_uniform(m + 1)];
  for (std::uint32_t k = m; k < N; ++k) out[k] = rand_unit();
  return m;
}

// The tail's uniform reals u turned into values of the fitted law: the
// continuous law from x_min, or for integers the continuous law from
// x_min - 0.5 rounded to the nearest integer (the law the estimator fits).
void shape_tail(double* out, std::uint32_t m, std::uint32_t N, double alpha, double x_min,
                bool continuous) {
  const double expo = -1 / (alpha - 1);
  if (continuous)
    for (std::uint32_t k = m; k < N; ++k) out[k] = x_min * std::pow(1 - out[k], expo);
  else
    for (std::uint32_t k = m; k < N; ++k)
      out[k] = std::floor((x_min - 0.5) * std::pow(1 - out[k], expo) + 0.5);
}

// Whether a synthetic sample fits worse than the data: sorted, fitted at
// the data's tol, and its distance compared with D.
bool fits_worse(double* synth, std::uint32_t N, double D, fit_routine fit, double tol) {
  std::sort(synth, synth + N);
  double a, x;
  fit(synth, N, &a, &x, tol);
  return KS(synth, N, a, find_pos_x(x, synth, N)) > D;
}

// Bytes of synthetic samples a parallel bootstrap holds at once.
constexpr std::size_t kBatchBytes = std::size_t(256) << 20;

}  // namespace

void sample_powerlaw(const double* values, std::uint32_t N, double alpha, double x_min,
                     bool continuous, double* out) {
  const std::uint32_t m = draw_sample(values, N, x_min, out);
  shape_tail(out, m, N, alpha, x_min, continuous);
}

double test_powerlaw(const double* values, std::uint32_t N, double alpha, double x_min, double D,
                     int num_test, fit_routine fit, double tol) {
  const bool continuous = fit == best_fit_continuous;
  const unsigned T = num_test > 1 ? thread_count() : 1;
  int count = 0;
  require_memory("the synthetic sample", bytes_of(N, sizeof(double)));
  if (T <= 1) {
    std::vector<double> synth;
    resize_or_die(synth, N, "the synthetic sample");
    for (int t = 0; t < num_test; ++t) {
      sample_powerlaw(values, N, alpha, x_min, continuous, synth.data());
      count += fits_worse(synth.data(), N, D, fit, tol);
    }
    return (double)count / (double)num_test;
  }
  // Several threads: a batch of samples is drawn here, in the order and
  // with the draws of the loop above; the threads then shape, sort and fit
  // them, each sample by whichever thread takes it. The count is a sum of
  // whole numbers, the same in any order.
  const std::size_t by_memory = kBatchBytes / (sizeof(double) * std::max<std::size_t>(N, 1));
  const std::size_t batch = std::min<std::size_t>(
      (std::size_t)num_test, std::clamp<std::size_t>(by_memory, 1, 4 * (std::size_t)T));
  std::vector<double> synth;
  resize_or_die(synth, batch * (std::size_t)N, "the synthetic samples");
  std::vector<std::uint32_t> tail_at(batch);
  std::vector<std::uint8_t> worse(batch);
  for (std::size_t b0 = 0; b0 < (std::size_t)num_test; b0 += batch) {
    const std::size_t n = std::min(batch, (std::size_t)num_test - b0);
    for (std::size_t i = 0; i < n; ++i)
      tail_at[i] = draw_sample(values, N, x_min, synth.data() + i * (std::size_t)N);
    std::atomic<std::size_t> next{0};
    run_on_threads(
        [&](unsigned, unsigned) {
          for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
            double* one = synth.data() + i * (std::size_t)N;
            shape_tail(one, tail_at[i], N, alpha, x_min, continuous);
            worse[i] = fits_worse(one, N, D, fit, tol);
          }
        },
        (unsigned)std::min<std::size_t>(T, n));
    for (std::size_t i = 0; i < n; ++i) count += worse[i];
  }
  return (double)count / (double)num_test;
}

int is_continuous(const double* values, std::int64_t N) {
  for (std::int64_t i = 0; i < N; ++i) {
    const double v = values[i];
    // Truncation to a 32-bit int is defined only for these values; any other
    // value is not an integer of that range.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 1;
    // A fractional part is lost in the cast, so 2.5 becomes 2 and differs.
    if ((double)(std::int32_t)v != v) return 1;
  }
  return 0;
}

void dump_data_double(const double* values, std::uint32_t N) {
  if (N == 0) return;
  std::printf("%g", values[0]);
  for (std::uint32_t i = 1; i < N; ++i) std::printf(" %g", values[i]);
  std::printf("\n");
}

double renormalise(double* values, std::uint32_t N) {
  if (N == 0) return 1;
  if (!(values[0] < 1)) return 1;
  // Taken before the loop, which overwrites values[0]; {0.5, 2} gives the factor 2 and becomes {1,
  // 4}.
  const double f = 1 / values[0];
  for (std::uint32_t i = 0; i < N; ++i) values[i] *= f;
  return f;
}

void usage(char** argv) {
  print_banner("tailgauge", {
      "Fit a set of values with a power law p(x) ~ x^(-gamma) by maximum likelihood. The "
      "program has the estimators for continuous and for discrete values, and selects the "
      "appropriate one automatically.",
      "",
      "The input file 'data_in' holds one value on each row. If 'data_in' is \"-\", the "
      "values are read from standard input.",
      "",
      "The output is a single row:",
      "   gamma x_min ks",
      "where 'gamma' is the exponent of the best fit, 'x_min' the smallest value from which "
      "the power law holds, and 'ks' the Kolmogorov-Smirnov statistic of the best fit.",
      "",
      "The optional 'tol' sets the tolerance on the acceptable statistical error of the fit "
      "(0.1 when absent).",
      "",
      "With TEST the program applies the Kolmogorov-Smirnov test to bootstrapped power-law "
      "sequences to estimate the p-value of the fit, and prints",
      "   gamma x_min ks p_value",
      "Higher p-values mean better fits. The optional 'num_test' sets the number of "
      "bootstrapped sequences (100 when absent).",
  });
  std::printf("Usage: %s <data_in> [<tol> [ TEST [<num_test>]]]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  const double tol = argc > 2 ? arg_real(argv[2]) : 0.1;
  const bool test = argc > 3 && my_strcasecmp(argv[3], "TEST") == 0;
  const int num_test = argc > 4 ? arg_int(argv[4]) : 100;
  seed_from_clock();

  std::vector<double> values;
  std::uint32_t N;
  load_data(argv[1], values, &N, true);
  if (N == 0) {
    std::fputs("Error: the input holds no values to fit -- Exiting!!!\n", stderr);
    return STATUS_NO_FIT;
  }
  const bool continuous = is_continuous(values.data(), N);
  std::fputs(continuous ? "Using continuous fit\n" : "Using discrete fit\n", stderr);
  const fit_routine fit = continuous ? best_fit_continuous : best_fit;
  if (!has_fit_candidate(values.data(), N, continuous)) {
    std::fputs(continuous
                   ? "Error: the continuous fit needs a value above 0 as x_min, and the input "
                     "has none -- Exiting!!!\n"
                   : "Error: the discrete fit needs a value above 0.5 as x_min, and the input "
                     "has none -- Exiting!!!\n",
               stderr);
    return STATUS_NO_FIT;
  }
  if (!has_candidate(values.data(), N, continuous)) {
    std::fprintf(stderr,
                 continuous
                     ? "Error: the continuous fit needs two distinct values above 0, x_min and a "
                       "larger one, and the input has one only (%g) -- Exiting!!!\n"
                     : "Error: the discrete fit needs two distinct values above 0.5, x_min and a "
                       "larger one, and the input has one only (%g) -- Exiting!!!\n",
                 values[N - 1]);
    return STATUS_NO_FIT;
  }

  double alpha, x_min;
  fit(values.data(), N, &alpha, &x_min, tol);
  const double D = KS(values.data(), N, alpha, find_pos_x(x_min, values.data(), N));
  if (test) {
    const double p = test_powerlaw(values.data(), N, alpha, x_min, D, num_test, fit, tol);
    std::printf("%g %g %g %g\n", alpha, x_min, D, p);
  } else {
    std::printf("%g %g %g\n", alpha, x_min, D);
  }
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

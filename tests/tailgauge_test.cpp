#include "tailgauge.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draws.h"
#include "harness.h"
#include "sidefiles.h"
#include "tail_scan.h"

namespace {

// ---- the algorithm as written, one loop per step --------------------------
// Candidates where the estimator is undefined (x_min <= 0.5 discrete, <= 0
// continuous) are skipped, as the program does, and so is the largest value,
// whose tail of one value is no fit.
namespace literal {

// Needs ascending order. A hit inside a group of equal values walks back to the first of them,
// since the tail must hold them all: in 1 1 2 the search for 1 lands on index 1 and returns 0. An
// absent value or an empty array gives -1.
long long find_pos_x(double x, const double* v, long long N) {
  if (N < 1) return -1;
  long long lo = 0, hi = N - 1;
  while (lo <= hi) {
    long long mid = (lo + hi) / 2;
    if (v[mid] == x) {
      while (mid > 0 && v[mid - 1] == x) --mid;
      return mid;
    }
    if (v[mid] < x) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

double fit_alpha(const double* v, unsigned N, double x_min, long long e, bool continuous) {
  double sum = 0;
  for (long long i = e; i < (long long)N; ++i)
    sum += std::log(v[i] / (continuous ? x_min : x_min - 0.5));
  return 1 + (double)(N - e) / sum;
}

// Largest gap between the fitted distribution F and S, the share of tail values strictly below
// v[i]; equal values keep the S of their first one. For 1 1 2 3 5 8 and alpha 1.62244 the value 8
// has S = 5/6 and F = 0.726, which gives 0.107. A start of -1, the result for a value not found,
// turns into a huge unsigned number and is refused like any start past the end.
double KS(const double* v, unsigned N, double alpha, long long e) {
  if ((unsigned long long)e >= N) return -1;
  double x_min = v[e], D = -1, S = 0;
  for (long long i = e; i < (long long)N; ++i) {
    if (i == e || v[i] != v[i - 1]) S = (double)(i - e) / (double)(N - e);
    double F = 1 - std::pow(x_min / v[i], alpha - 1);
    double t = std::fabs(F - S);
    if (t > D) D = t;
  }
  return D;
}

void fit(const double* v, unsigned N, double* alpha, double* x_min, double tol, bool continuous) {
  double best_D = 1e7, best_alpha = 0, best_x = v[0], prev_alpha = 0;
  long long prev_start = 0;
  for (unsigned i = 0; i < N; ++i) {
    if (i > 0 && v[i] == v[i - 1]) continue;
    double f = v[i];
    if (continuous ? f <= 0 : f <= 0.5) continue;
    if (f == v[N - 1]) break;
    if (!(tol > prev_alpha / std::sqrt((double)(N - prev_start)))) break;
    long long e = find_pos_x(f, v, N);
    double a = fit_alpha(v, N, f, e, continuous);
    double d = KS(v, N, a, e);
    if (d < best_D) {
      best_D = d;
      best_alpha = a;
      best_x = v[e];
    }
    prev_alpha = a;
    prev_start = e;
  }
  *alpha = best_alpha;
  *x_min = best_x;
}

void sample(const double* v, unsigned N, double alpha, double x_min, bool continuous,
            double* out) {
  unsigned m = 0;
  while (m < N && v[m] < x_min) ++m;
  for (unsigned k = 0; k < m; ++k) out[k] = v[(unsigned)plexus_rand() % (m + 1)];
  for (unsigned k = m; k < N; ++k) {
    double u = (double)plexus_rand() / (double)PLEXUS_RAND_MAX;
    double r = std::pow(1 - u, -1 / (alpha - 1));
    out[k] = continuous ? x_min * r : std::floor((x_min - 0.5) * r + 0.5);
  }
}

double test(const double* v, unsigned N, double alpha, double x_min, double D, int num_test,
            bool continuous, double tol) {
  std::vector<double> s(N);
  int count = 0;
  for (int t = 0; t < num_test; ++t) {
    sample(v, N, alpha, x_min, continuous, s.data());
    std::qsort(s.data(), N, sizeof(double), compare_double);
    double a, x;
    fit(s.data(), N, &a, &x, tol, continuous);
    double d = KS(s.data(), N, a, find_pos_x(x, s.data(), N));
    if (d > D) ++count;
  }
  return (double)count / (double)num_test;
}

// The whole run on values as read: the output line.
std::string run(std::vector<double> v, double tol, bool with_test, int num_test, unsigned seed) {
  plexus_srand(seed);
  std::qsort(v.data(), v.size(), sizeof(double), compare_double);
  unsigned N = (unsigned)v.size();
  bool continuous = false;
  for (double x : v)
    if (!(x > -2147483649.0 && x < 2147483648.0) || (double)(int)x != x) continuous = true;
  double alpha, x_min;
  fit(v.data(), N, &alpha, &x_min, tol, continuous);
  double D = KS(v.data(), N, alpha, find_pos_x(x_min, v.data(), N));
  char buf[200];
  if (with_test)
    std::snprintf(buf, sizeof buf, "%g %g %g %g\n", alpha, x_min, D,
                  test(v.data(), N, alpha, x_min, D, num_test, continuous, tol));
  else
    std::snprintf(buf, sizeof buf, "%g %g %g\n", alpha, x_min, D);
  return buf;
}
}  // namespace literal

std::string lines(const std::vector<double>& v) {
  std::string s;
  char buf[64];
  for (double x : v) {
    std::snprintf(buf, sizeof buf, "%.17g\n", x);
    s += buf;
  }
  return s;
}

// Power-law samples from the suite's generator: continuous with exponent
// `gamma` from x_min, or the same values floored (a discrete sample).
std::vector<double> powerlaw_sample(unsigned seed, unsigned n, double gamma, double x_min,
                                    bool floored) {
  plexus_srand(seed);
  std::vector<double> v(n);
  for (double& x : v) {
    // The factor 0.999999 keeps the base at 1e-6 or more, so no value is infinite: for gamma 2.5
    // the largest is 10000 times x_min.
    x = x_min * std::pow(1 - rand_unit() * 0.999999, -1 / (gamma - 1));
    if (floored) x = std::floor(x);
  }
  return v;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // after the file "-"
  std::string input;
  std::string out;
  std::string err;
  int status;
};

TEST(Tailgauge, CommandLineContract) {
  const std::string D = "Using discrete fit\n", C = "Using continuous fit\n";
  const Case cases[] = {
      // 1 + 6 / (2 ln 2 + ln 4 + ln 6 + ln 10 + ln 16); largest term at 8.
      {"integers: discrete", {}, "1\n1\n2\n3\n5\n8\n", "1.62244 1 0.107417\n", D, 0},
      {"one fractional value: continuous", {}, "1\n1\n2\n3.5\n5\n8\n", "2.06481 1 0.236568\n", C,
       0},
      {"tol 0 tries no candidate", {"0"}, "1\n2\n3\n", "0 1 2.66667\n", D, 0},
      {"tol not a number reads 0", {"abc"}, "1\n2\n3\n", "0 1 2.66667\n", D, 0},
      {"beyond 32 bits counts as non-integer", {}, "4294967296\n8589934592\n",
       "3.88539 4.29497e+09 0.364665\n", C, 0},
      {"TESTS leaves the test off", {"0.1", "TESTS", "5"}, "1\n1\n2\n3\n5\n8\n",
       "1.62244 1 0.107417\n", D, 0},
      {"num_test 0: 0/0", {"0.1", "Test", "0"}, "1\n1\n2\n3\n5\n8\n",
       "1.62244 1 0.107417 -nan\n", D, 0},
      {"negative num_test: 0 divided by it", {"0.1", "tEsT", "-3"}, "1\n1\n2\n3\n5\n8\n",
       "1.62244 1 0.107417 -0\n", D, 0},
      {"no values", {}, "", "", "Error: the input holds no values to fit -- Exiting!!!\n", 4},
      {"comments and blank pieces only", {}, "# a\n   #b\n  ", "",
       "Error: the input holds no values to fit -- Exiting!!!\n", 4},
      {"no discrete candidate", {}, "0\n0\n-3\n", "",
       D + "Error: the discrete fit needs a value above 0.5 as x_min, and the input has none "
           "-- Exiting!!!\n",
       4},
      {"no continuous candidate", {}, "0\n-0.5\n", "",
       C + "Error: the continuous fit needs a value above 0 as x_min, and the input has none "
           "-- Exiting!!!\n",
       4},
      {"nan", {}, "1\n2\nnan\n", "",
       "Error at input line 3: value nan is not a finite number -- Exiting!!!\n", 7},
      {"inf after a comment", {}, "# x\n-inf\t\n", "",
       "Error at input line 2: value -inf is not a finite number -- Exiting!!!\n", 7},
      {"out of range", {}, "1e400\n", "",
       "Error at input line 1: value 1e400 is not a finite number -- Exiting!!!\n", 7},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("tailgauge", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(without_warnings(r.err), c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// The largest value is never x_min: its tail of one value fits any law with
// distance 0. A sample whose only candidate would be that value is refused
// like one without a candidate.
TEST(Tailgauge, OneValueTailsAreNoFit) {
  const std::string D = "Using discrete fit\n", C = "Using continuous fit\n";
  auto refused = [](const std::string& kind, const char* lim, const char* value) {
    return kind + "Error: the " + (kind[6] == 'd' ? "discrete" : "continuous") +
           " fit needs two distinct values above " + lim +
           ", x_min and a larger one, and the input has one only (" + value +
           ") -- Exiting!!!\n";
  };
  const Case cases[] = {
      {"all equal integers", {}, "4\n4\n4\n", "", refused(D, "0.5", "4"), 4},
      {"all equal non-integers", {}, "2.5\n2.5\n", "", refused(C, "0", "2.5"), 4},
      {"one value", {}, "7\n", "", refused(D, "0.5", "7"), 4},
      {"one value, test on", {"0.1", "TEST"}, "7\n", "", refused(D, "0.5", "7"), 4},
      {"zeros below the one value", {}, "0\n0\n3\n3\n", "", refused(D, "0.5", "3"), 4},
      {"negatives below the one value", {"1e9"}, "-1.5\n2.5\n-0.5\n", "",
       refused(C, "0", "2.5"), 4},
      {"beyond 32 bits, equal", {}, "4294967296\n4294967296\n", "",
       refused(C, "0", "4.29497e+09"), 4},
      // A large tol reaches the largest value, which used to win with D = 0.
      {"large tol stops before the largest value", {"1e9"}, "1\n1\n2\n3\n4\n5\n6\n",
       "6.08851 5 0.104555\n", D, 0},
      {"two values above the limit", {"inf"}, "0\n3\n4\n", "4.06596 3 0.0860543\n", D, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("tailgauge", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// Lines with more than a value, comments, blanks and text read as the
// plain column they stand for.
TEST(Tailgauge, LineRules) {
  const std::string plain = run_prog("tailgauge", {"-"}, "5\n0\n3\n0\n12\n3\n").out;
  ASSERT_NE(plain, "");
  // Line by line this reads as 5, 0, 3, 0, 12, 3: the comment lines vanish, the empty line and abc
  // count as 0, and any other line counts by the number it starts with.
  const std::string messy = "5 7\n  # comment\n#x\n\n   3\t4\nabc\n12junk\n3\r\n";
  EXPECT_EQ(run_prog("tailgauge", {"-"}, messy).out, plain);
  // A last line of blanks without a newline holds no token and is skipped.
  EXPECT_EQ(run_prog("tailgauge", {"-"}, "5\n0\n3\n0\n12\n3\n   ").out, plain);
}

// Degree sequences with isolated nodes: the zeros are no candidates but
// stay in the sample (they feed the picks of the bootstrap).
TEST(Tailgauge, ZerosStayInTheSample) {
  const std::string input = "0\n0\n1\n2\n1\n3\n0\n7\n2\n1\n";
  // The fit stops after x_min 1, as alpha / sqrt(7) exceeds 0.1. Three zeros lie below it, so each
  // synthetic sample picks its first three values from the four smallest, 0 0 0 1.
  std::vector<double> v = {0, 0, 1, 2, 1, 3, 0, 7, 2, 1};
  setenv("PLEXUS_SEED", "11", 1);
  RunResult r = run_prog("tailgauge", {"-", "0.1", "TEST", "40"}, input);
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, literal::run(v, 0.1, true, 40, 11));
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
}

// The program against the literal algorithm, bootstrap included, on fixed
// seeds: discrete and continuous samples, x_min below 1 (synthetic zeros),
// negative values, several tolerances.
TEST(Tailgauge, MatchesTheLiteralAlgorithm) {
  struct Sample {
    const char* name;
    std::vector<double> v;
  };
  std::vector<Sample> samples = {
      {"small discrete", {1, 1, 2, 3, 5, 8, 13, 1, 2, 4}},
      {"discrete power law", powerlaw_sample(1, 300, 2.5, 1, true)},
      {"discrete with zeros", [] {
         auto v = powerlaw_sample(2, 200, 2.2, 1, true);
         for (int i = 0; i < 30; ++i) v.push_back(0);
         return v;
       }()},
      {"continuous power law", powerlaw_sample(3, 250, 2.5, 1, false)},
      {"continuous, x_min 0.1", powerlaw_sample(4, 300, 2.5, 0.1, false)},
      {"continuous with a body", [] {
         auto v = powerlaw_sample(5, 200, 2.0, 3, false);
         plexus_srand(6);
         for (int i = 0; i < 100; ++i) v.push_back(3 * rand_unit() - 0.5);
         return v;
       }()},
  };
  struct Run {
    const char* tol;
    bool with_test;
    int num_test;
    unsigned seed;
  };
  const Run runs[] = {{"0.1", true, 20, 7}, {"0.05", true, 10, 8}, {"1", false, 0, 1},
                      {"0.01", false, 0, 1}, {"1e9", true, 5, 9}};
  for (const Sample& s : samples)
    for (const Run& run : runs) {
      std::vector<std::string> args = {"-", run.tol};
      if (run.with_test) {
        args.push_back("TEST");
        args.push_back(std::to_string(run.num_test));
      }
      setenv("PLEXUS_SEED", std::to_string(run.seed).c_str(), 1);
      RunResult r = run_prog("tailgauge", args, lines(s.v));
      unsetenv("PLEXUS_SEED");
      EXPECT_EQ(r.status, 0) << s.name << ": " << r.err;
      EXPECT_EQ(r.out, literal::run(s.v, std::atof(run.tol), run.with_test, run.num_test,
                                    run.seed))
          << s.name << " tol " << run.tol;
    }
}

// The p-value of a continuous sample whose x_min is below 1: synthetic
// values are floored, so the synthetic samples hold zeros, which must not
// end their scans on a NaN.
TEST(Tailgauge, SyntheticZerosKeepTheTestMeaningful) {
  auto v = powerlaw_sample(21, 300, 2.5, 0.1, false);
  setenv("PLEXUS_SEED", "5", 1);
  RunResult r = run_prog("tailgauge", {"-", "0.1", "TEST", "20"}, lines(v));
  unsetenv("PLEXUS_SEED");
  ASSERT_EQ(r.status, 0) << r.err;
  double alpha, x_min, D, p;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf %lf", &alpha, &x_min, &D, &p), 4) << r.out;
  // literal::fit skips a candidate of 0. Taken as x_min it would give 0/0 in fit_alpha, and the
  // NaN would end the scan before any positive value is tried.
  EXPECT_GT(p, 0.2) << r.out;
}

// Samples of known exponent: the estimate lands near it.
TEST(Tailgauge, RecoversKnownExponents) {
  struct Known {
    const char* name;
    std::vector<double> v;
    double gamma, tolerance;
    const char* fit;
  };
  // With all 20000 values in the tail the standard error of alpha is about (gamma - 1) /
  // sqrt(20000), 0.011 for 2.5 and 0.016 for 3.2, so the tolerances leave about five of them.
  const Known known[] = {
      {"continuous 2.5", powerlaw_sample(31, 20000, 2.5, 1, false), 2.5, 0.05,
       "Using continuous fit\n"},
      {"continuous 3.2 from 2.7", powerlaw_sample(32, 20000, 3.2, 2.7, false), 3.2, 0.08,
       "Using continuous fit\n"},
      {"discrete 2.5 (floored, tail from 10)", powerlaw_sample(33, 50000, 2.5, 10, true), 2.5,
       0.1, "Using discrete fit\n"},
  };
  for (const Known& k : known) {
    RunResult r = run_prog("tailgauge", {"-"}, lines(k.v));
    ASSERT_EQ(r.status, 0) << k.name << ": " << r.err;
    EXPECT_EQ(r.err, k.fit) << k.name;
    double alpha = 0, x_min = 0, D = 1;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf", &alpha, &x_min, &D), 3) << r.out;
    EXPECT_NEAR(alpha, k.gamma, k.tolerance) << k.name << ": " << r.out;
    EXPECT_LT(D, 0.05) << k.name << ": " << r.out;
  }
}

// ---- the bootstrap as a test of the power law ------------------------------

// Samples from a generator of their own, so that they do not share draws
// with the bootstrap: uniform reals in [0, 1) from a 64-bit Mersenne twister.
struct SampleSource {
  std::mt19937_64 g;
  explicit SampleSource(unsigned seed) : g(seed) {}
  double unit() { return (double)(g() >> 11) * 0x1p-53; }
  double normal() {  // Box-Muller
    const double u = 1 - unit(), w = unit();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * w);
  }
};

// The Kolmogorov-Smirnov distance of the values from the uniform law on [0, 1].
double ks_uniform(std::vector<double> p) {
  std::sort(p.begin(), p.end());
  const double n = (double)p.size();
  double D = 0;
  for (std::size_t i = 0; i < p.size(); ++i)
    D = std::max({D, (double)(i + 1) / n - p[i], p[i] - (double)i / n});
  return D;
}

// The p-value of the sample as the program computes it, the bootstrap
// seeded with `seed`.
double p_value(std::vector<double> v, unsigned seed, int num_test, double tol) {
  std::sort(v.begin(), v.end());
  const std::uint32_t N = (std::uint32_t)v.size();
  const fit_routine fit = is_continuous(v.data(), N) ? best_fit_continuous : best_fit;
  double alpha, x_min;
  fit(v.data(), N, &alpha, &x_min, tol);
  const double D = KS(v.data(), N, alpha, find_pos_x(x_min, v.data(), N));
  plexus_srand(seed);
  return test_powerlaw(v.data(), N, alpha, x_min, D, num_test, fit, tol);
}

// Under the law the fit assumes, the p-values of many samples are close to
// uniform: continuous from x_min, and for integers the continuous law from
// x_min - 0.5 rounded to the nearest integer. (Integer synthetic tails from
// a continuous fit give p near 1 always; the plain floor of the continuous
// law for a discrete fit, p below 0.05 far too often.)
TEST(TailgaugeBootstrap, PValuesUniformUnderThePowerLaw) {
  constexpr int kSamples = 200, kBoot = 50, kN = 1000;
  // The 1% point of the distance for 200 values, and the p-values' steps.
  const double limit = 1.63 / std::sqrt((double)kSamples) + 1.0 / kBoot;
  struct Law {
    const char* name;
    double x_min;
    bool discrete;
  };
  for (const Law& law : {Law{"continuous from 1", 1, false}, Law{"discrete from 3", 3, true},
                         Law{"discrete from 1", 1, true}}) {
    std::vector<double> ps;
    int small = 0;
    for (int s = 0; s < kSamples; ++s) {
      SampleSource src(1234 + s);
      std::vector<double> v(kN);
      for (double& x : v) {
        const double r = std::pow(1 - src.unit(), -1 / 1.5);  // exponent 2.5
        x = law.discrete ? std::floor((law.x_min - 0.5) * r + 0.5) : law.x_min * r;
      }
      ps.push_back(p_value(v, 777 + s, kBoot, 0.1));
      if (ps.back() < 0.05) ++small;
    }
    EXPECT_LT(ks_uniform(ps), limit) << law.name;
    EXPECT_GE(small, 2) << law.name;
    EXPECT_LE(small, 20) << law.name;
  }
}

// A lognormal sample is no power law: with 10^4 values the test says so.
TEST(TailgaugeBootstrap, RejectsALognormalSample) {
  int rejected = 0;
  for (int s = 0; s < 8; ++s) {
    SampleSource src(50 + s);
    std::vector<double> v(10000);
    for (double& x : v) x = std::exp(src.normal());
    if (p_value(v, 90 + s, 20, 0.1) < 0.1) ++rejected;
  }
  EXPECT_GE(rejected, 7);
}

// ---- the fast routines against the simple ones ---------------------------

std::vector<double> sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Samples that stress the bounds: ties, a body below the tail, values that
// nearly cancel in the log sums (all close to one large value), values
// around 1 and below it, negative values and zeros, one huge outlier.
std::vector<std::vector<double>> scan_samples() {
  std::vector<std::vector<double>> out;
  for (unsigned s = 0; s < 6; ++s) out.push_back(sorted(powerlaw_sample(100 + s, 1500, 1.5 + 0.5 * s, 0.3 + s, false)));
  auto body = powerlaw_sample(120, 1000, 2.3, 5, false);
  plexus_srand(121);
  for (int i = 0; i < 1000; ++i) body.push_back(5 * rand_unit());
  out.push_back(sorted(body));
  auto ties = powerlaw_sample(122, 1500, 2.5, 1, false);
  for (double& x : ties) x = std::round(x * 4) / 4;
  out.push_back(sorted(ties));
  std::vector<double> close;
  plexus_srand(123);
  // Ratios to x_min differ from 1 by at most about 1e-9, so the logs are tiny and rounding weighs
  // heavily in their sums.
  for (int i = 0; i < 1000; ++i) close.push_back(1e6 + rand_unit() * 1e-3);
  out.push_back(sorted(close));
  auto mixed = powerlaw_sample(124, 1500, 2.1, 0.01, false);
  for (int i = 0; i < 200; ++i) mixed.push_back(-(double)i / 7);
  mixed.push_back(1e250);
  out.push_back(sorted(mixed));
  return out;
}

TEST(TailScan, BoundedContinuousScanEqualsTheExactOne) {
  for (const auto& v : scan_samples())
    for (double tol : {0.1, 0.03, 0.5, 1e-3}) {
      double a1, x1, a2, x2;
      scan_exact(v.data(), (std::uint32_t)v.size(), tol, true, &a1, &x1);
      scan_bounded(v.data(), (std::uint32_t)v.size(), tol, true, &a2, &x2);
      EXPECT_EQ(std::memcmp(&a1, &a2, sizeof a1), 0) << a1 << " " << a2 << " tol " << tol;
      EXPECT_EQ(std::memcmp(&x1, &x2, sizeof x1), 0) << x1 << " " << x2 << " tol " << tol;
      double a3, x3;
      literal::fit(v.data(), (unsigned)v.size(), &a3, &x3, tol, true);
      EXPECT_EQ(std::memcmp(&a1, &a3, sizeof a1), 0) << "literal " << a3 << " " << a1;
      EXPECT_EQ(x1, x3);
    }
}

// Where the scan stops decides the result when the distance still falls at
// the last candidates: a sweep of tolerances on smaller samples.
TEST(TailScan, BoundedScanStopsWhereTheExactOneStops) {
  std::vector<std::vector<double>> samples;
  for (unsigned s = 0; s < 4; ++s) {
    auto v = powerlaw_sample(400 + s, 600, 2.0 + 0.3 * s, 1, false);
    plexus_srand(410 + s);
    for (int i = 0; i < 200; ++i) v.push_back(1 + 2 * rand_unit());  // a bump at the start
    samples.push_back(sorted(v));
  }
  for (const auto& v : samples)
    for (double tol = 0.01; tol < 1.5; tol *= 1.13) {
      double a1, x1, a2, x2;
      scan_exact(v.data(), (std::uint32_t)v.size(), tol, true, &a1, &x1);
      scan_bounded(v.data(), (std::uint32_t)v.size(), tol, true, &a2, &x2);
      EXPECT_EQ(std::memcmp(&a1, &a2, sizeof a1), 0) << a1 << " " << a2 << " tol " << tol;
      EXPECT_EQ(x1, x2) << " tol " << tol;
    }
}

TEST(TailScan, PrunedDistanceEqualsTheFullOne) {
  for (const auto& v : scan_samples()) {
    const std::uint32_t N = (std::uint32_t)v.size();
    Runs runs;
    build_runs(v.data(), N, runs);
    // The hint is carried from call to call, across candidates and exponents, so a stale one must
    // not change a result.
    std::size_t hint = 0;
    for (std::size_t c = 0; c < runs.count(); c += 1 + runs.count() / 37) {
      if (!(v[runs.start[c]] > 0)) continue;
      for (double alpha : {1.3, 2.5, 4.0, 1 + 1e-9, 40.0}) {
        const double full = ks_runs(v.data(), N, alpha, runs, c);
        EXPECT_EQ(full, KS(v.data(), N, alpha, runs.start[c]));
        EXPECT_EQ(full, literal::KS(v.data(), N, alpha, runs.start[c]));
        // No finite distance exceeds this limit, so the result has to match the full one to the
        // bit.
        const double pruned = ks_pruned(v.data(), N, alpha, runs, c, HUGE_VAL, &hint);
        EXPECT_EQ(std::memcmp(&full, &pruned, sizeof full), 0) << full << " " << pruned;
        // An early return only when the maximum exceeds the limit.
        if (full > 0) {
          // With half the maximum as limit the call may return a partial maximum above it, so the
          // value is bounded rather than compared. A maximum of 0 is left out, since no distance
          // there could exceed a limit of 0.
          const double half = ks_pruned(v.data(), N, alpha, runs, c, full / 2, &hint);
          EXPECT_GT(half, full / 2);
          EXPECT_LE(half, full);
        }
        EXPECT_EQ(ks_pruned(v.data(), N, alpha, runs, c, full, &hint), full);
      }
    }
  }
}

// The bounded scan against the exact one on random samples of both kinds,
// those whose best distance keeps falling to the last candidates (1..N,
// uniform values) among them, over tolerances from 0 to past the largest
// value.
TEST(TailScan, BoundedScanEqualsTheExactOneOnRandomSamples) {
  for (unsigned s = 0; s < 54; ++s) {
    SampleSource src(9000 + s);
    const unsigned n = 20 + (unsigned)(src.unit() * 1500);
    std::vector<double> v(n);
    const double gamma = 1.3 + 2.5 * src.unit(), scale = std::pow(10, 4 * src.unit() - 1);
    const unsigned kind = s % 9;
    for (unsigned i = 0; i < n; ++i) {
      const double r = std::pow(1 - src.unit(), -1 / (gamma - 1));
      switch (kind) {
        case 0: v[i] = std::floor(r); break;                              // discrete, ties
        case 1: v[i] = scale * r; break;                                  // continuous
        case 2: v[i] = i + 1; break;                                      // 1..N
        case 3: v[i] = std::floor(src.unit() * scale * 10); break;        // uniform integers
        case 4: v[i] = src.unit() * scale; break;                         // uniform reals
        case 5: v[i] = std::round(scale * r * 4) / 4; break;              // continuous, ties
        case 6: v[i] = 2147483000 + std::floor(src.unit() * 600); break;  // close large integers
        case 7: v[i] = std::floor(std::exp(2 * src.normal())); break;     // lognormal, zeros
        default: v[i] = i % 50 ? 1e-6 * r : (i % 100 ? 1e305 : HUGE_VAL);  // ratios overflow
      }
    }
    std::sort(v.begin(), v.end());
    const std::uint32_t N = n;
    const bool continuous = is_continuous(v.data(), N);
    for (double tol : {0.1, 0.01 + src.unit(), 1e-3, 1e9, 0.0}) {
      double a1, x1, a2, x2;
      scan_exact(v.data(), N, tol, continuous, &a1, &x1);
      // Looser bounds leave more calls to the exact passes, the results
      // the same: every way through the scan is taken.
      for (double slack : {0.0, 1e-3, 0.05}) {
        scan_bounded(v.data(), N, tol, continuous, &a2, &x2, slack);
        EXPECT_EQ(std::memcmp(&a1, &a2, sizeof a1), 0)
            << "sample " << s << " tol " << tol << " slack " << slack << ": " << a1 << " " << a2;
        EXPECT_EQ(x1, x2) << "sample " << s << " tol " << tol << " slack " << slack;
      }
    }
  }
}

TEST(TailScan, DiscreteScanEqualsTheLiteralOne) {
  for (unsigned s = 0; s < 4; ++s) {
    auto v = sorted(powerlaw_sample(200 + s, 5000, 2 + 0.4 * s, 1 + 3 * s, true));
    for (int i = 0; i < 50; ++i) v.insert(v.begin(), 0);
    for (double tol : {0.1, 0.01, 1.0}) {
      double a1, x1, a2, x2;
      best_fit(v.data(), (std::uint32_t)v.size(), &a1, &x1, tol);
      literal::fit(v.data(), (unsigned)v.size(), &a2, &x2, tol, false);
      EXPECT_EQ(std::memcmp(&a1, &a2, sizeof a1), 0) << a1 << " " << a2;
      EXPECT_EQ(x1, x2);
    }
  }
}

TEST(TailScan, FindPosAndEstimators) {
  auto v = sorted(powerlaw_sample(300, 2000, 2.0, 1, true));
  const std::int64_t N = (std::int64_t)v.size();
  for (double x : {0.0, 1.0, 2.0, 3.0, 5.5, v.back(), v.back() + 1, -1.0})
    EXPECT_EQ(find_pos_x(x, v.data(), N), literal::find_pos_x(x, v.data(), N)) << x;
  EXPECT_EQ(find_pos_x(1.0, v.data(), 0), -1);
  // The starts are the whole sample, a tail inside it and the last value alone, where the
  // continuous estimate divides by 0 and both sides must give infinity.
  for (std::int64_t e : {std::int64_t(0), find_pos_x(2.0, v.data(), N), N - 1}) {
    const double x = v[e];
    EXPECT_EQ(fit_alpha(v.data(), (std::uint32_t)N, x, e),
              literal::fit_alpha(v.data(), (unsigned)N, x, e, false));
    EXPECT_EQ(fit_alpha_continuous(v.data(), (std::uint32_t)N, x, e),
              literal::fit_alpha(v.data(), (unsigned)N, x, e, true));
  }
  EXPECT_EQ(KS(v.data(), (std::uint32_t)N, 2.0, N), -1);
  EXPECT_EQ(KS(v.data(), (std::uint32_t)N, 2.0, -1), -1);
}

TEST(TailScan, IsContinuous) {
  struct C {
    std::vector<double> v;
    int expect;
  };
  // The limits are those of a 32-bit int: 2147483647 still counts as an integer, 2147483648 does
  // not. An empty sample and a negative zero are not continuous.
  const C cases[] = {{{}, 0},
                     {{1, 2, 3}, 0},
                     {{1, 2.5}, 1},
                     {{-2147483648.0, 2147483647.0}, 0},
                     {{2147483648.0}, 1},
                     {{-2147483648.5}, 1},
                     {{1e300}, 1},
                     {{-0.0, 0.0}, 0}};
  for (const C& c : cases) EXPECT_EQ(is_continuous(c.v.data(), (std::int64_t)c.v.size()), c.expect);
}

// The synthetic draws: the m + 1 smallest values for the body, floored
// power-law values for the tail, in that order; a draw of RAND_MAX makes an
// infinite value, and a sample holding it is still fitted by both scans
// alike.
TEST(TailScan, SyntheticSample) {
  const std::vector<double> v = {0.5, 1, 1, 2, 3, 3, 7.5, 9};
  std::vector<double> out(v.size()), expect(v.size());
  plexus_srand(42);
  sample_powerlaw(v.data(), 8, 2.5, 3, false, out.data());
  plexus_srand(42);
  literal::sample(v.data(), 8, 2.5, 3, false, expect.data());
  EXPECT_EQ(out, expect);
  for (int k = 0; k < 4; ++k) EXPECT_LE(out[k], 3);
  for (int k = 4; k < 8; ++k) {
    EXPECT_GE(out[k], 3);
    EXPECT_EQ(out[k], std::floor(out[k]));
  }

  // Seed 21718 gives RAND_MAX at its draw 29100 (found by search).
  plexus_srand(21718);
  for (int i = 0; i < 29100; ++i) plexus_rand();
  int peek;
  plexus_rand_peek(&peek, 1);
  ASSERT_EQ(peek, PLEXUS_RAND_MAX);
  std::vector<double> one = {2.5};
  double inf_value = 0;
  sample_powerlaw(one.data(), 1, 2.5, 2.5, true, &inf_value);
  EXPECT_EQ(inf_value, HUGE_VAL);

  std::vector<double> s = sorted(powerlaw_sample(7, 500, 2.5, 1, false));
  s.back() = HUGE_VAL;
  double a1, x1, a2, x2;
  scan_exact(s.data(), 500, 0.1, true, &a1, &x1);
  scan_bounded(s.data(), 500, 0.1, true, &a2, &x2);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(x1, x2);
}

// ---- files and streams ----------------------------------------------------

int shell_status(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Tailgauge, FilesUsageAndStreams) {
  TempDir d;
  const std::string f = d.file("v.txt", "1\n1\n2\n3\n5\n8\n");
  RunResult ok = run_prog("tailgauge", {f, "0.1", "no", "5", "extra"});
  EXPECT_EQ(ok.out, "1.62244 1 0.107417\n");
  EXPECT_EQ(ok.status, 0);

  RunResult u = run_prog("tailgauge", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- tailgauge -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("tailgauge") + " <data_in> [<tol> [ TEST [<num_test>]]]\n"),
            std::string::npos);

  RunResult m = run_prog("tailgauge", {d.path() + "/missing"});
  EXPECT_EQ(m.status, 3);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/missing: No such file or directory\n");
  EXPECT_EQ(m.out, "");

  RunResult dir = run_prog("tailgauge", {d.path()});
  EXPECT_EQ(dir.status, 3);
  EXPECT_EQ(dir.err, "Error opening file " + d.path() + ": Is a directory\n");

  // Standard input that cannot be read: the same message for "-", status 3.
  const std::string out = d.path() + "/out", err = d.path() + "/err";
  // The shell has already opened the directory as standard input, so the program can meet the
  // error only when it reads.
  EXPECT_EQ(shell_status(bin("tailgauge") + " - < " + d.path() + " > " + out + " 2> " + err), 3);
  EXPECT_EQ(read_file(err), "Error opening file -: Is a directory\n");

  RunOptions full;
  full.stdout_path = "/dev/full";
  RunResult w = run_prog("tailgauge", {f}, "", full);
  EXPECT_EQ(w.status, 5);
  EXPECT_NE(w.err.find("Error writing output"), std::string::npos);

  // Here the notice about the kind of fit cannot be written. The result line still reaches its
  // file, but the status is 5.
  EXPECT_EQ(shell_status(bin("tailgauge") + " " + f + " > " + out + " 2> /dev/full"), 5);
  EXPECT_EQ(read_file(out), "1.62244 1 0.107417\n");
}

// A NUL byte where the text of a line should be is a malformed line (7), as
// in every reader of the library; an endless input of them stops at line 1.
// A NUL byte after the value only ends the line's text.
TEST(Tailgauge, NulBytes) {
  RunOptions quick;
  quick.timeout_s = 10;
  struct C {
    const char* name;
    std::string file, input;
    int status;
    std::string where;
  };
  const C cases[] = {
      {"/dev/zero", "/dev/zero", "", 7, "tailgauge: input line 1: a NUL byte"},
      {"NUL after blanks", "-", std::string("2\n3\n  \0x\n5\n", 11), 7,
       "tailgauge: input line 3: a NUL byte"},
      {"NUL after the value", "-", std::string("2\0\0\n3\n5\n", 8), 0, ""},
  };
  for (const C& c : cases) {
    RunResult r = run_prog("tailgauge", {c.file}, c.input, quick);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_NE(r.err.find(c.where), std::string::npos) << c.name << ": " << r.err;
    } else {
      EXPECT_EQ(r.out, run_prog("tailgauge", {"-"}, "2\n3\n5\n").out) << c.name;
    }
  }
  EXPECT_EQ(shell_status("timeout 10 " + bin("tailgauge") + " - < /dev/zero 2> /dev/null"), 7);
}

}  // namespace

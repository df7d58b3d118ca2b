// Seeds: values
//
// tailgauge in process: a column of values read with read_values (at most
// kMaxValues of them), sorted as the program sorts them, and a first line
// "#@ tol [TEST [num_test]]" (a comment to the reader). The run is the
// program's: the kind of fit, the check for a candidate, the fit, the
// distance and, with TEST, at most kMaxTests synthetic samples. A
// fit must agree with the exact scan, and a tolerance above
// kMaxTol is taken as kMaxTol (every candidate is tried anyway well
// before). The generator is seeded from the input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "args.h"
#include "fuzz.h"
#include "neigh.h"
#include "rng.h"
#include "tail_scan.h"
#include "tailgauge.h"
#include "values.h"

namespace {
constexpr std::size_t kMaxValues = 600;
constexpr int kMaxTests = 4;
constexpr double kMaxTol = 1e6;

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 3);
  double tol = args.size() > 0 ? arg_real(args[0].c_str()) : 0.1;
  if (tol > kMaxTol) tol = kMaxTol;
  const bool test = args.size() > 1 && my_strcasecmp(args[1].c_str(), "TEST") == 0;
  int num_test = args.size() > 2 ? arg_int(args[2].c_str()) : kMaxTests;
  if (num_test > kMaxTests) num_test = kMaxTests;
  std::vector<double> values;
  if (read_guarded(data, size, [&](FILE* f) { read_values(f, values); }) != -1) return 0;
  if (values.size() > kMaxValues) return 0;
  for (double v : values) fuzz_check(std::isfinite(v), "finite values");
  std::stable_sort(values.begin(), values.end(), [](double a, double b) { return a < b; });
  const std::uint32_t N = (std::uint32_t)values.size();
  if (N == 0) return 0;
  const bool continuous = is_continuous(values.data(), N);
  if (!has_fit_candidate(values.data(), N, continuous)) return 0;
  if (!has_candidate(values.data(), N, continuous)) return 0;
  plexus_srand(fuzz_seed(data, size));
  const fit_routine fit = continuous ? best_fit_continuous : best_fit;
  double alpha, x_min;
  fit(values.data(), N, &alpha, &x_min, tol);
  {
    double exact_alpha, exact_x_min;
    scan_exact(values.data(), N, tol, continuous, &exact_alpha, &exact_x_min);
    fuzz_check(same(alpha, exact_alpha) && same(x_min, exact_x_min),
               "the bounded scan against the exact one");
  }
  const std::int64_t pos = find_pos_x(x_min, values.data(), N);
  fuzz_check(pos >= 0 && values[pos] == x_min && (pos == 0 || values[pos - 1] < x_min),
             "x_min is a value of the sample");
  const double D = KS(values.data(), N, alpha, pos);
  if (test) {
    const double p = test_powerlaw(values.data(), N, alpha, x_min, D, num_test, fit, tol);
    std::fprintf(fuzz_sink(), "%g %g %g %g\n", alpha, x_min, D, p);
  } else {
    std::fprintf(fuzz_sink(), "%g %g %g\n", alpha, x_min, D);
  }
  return 0;
}

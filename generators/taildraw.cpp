#include "taildraw.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "textout.h"

void create_distr(double* table, double gamma, int k_min, int k_max) {
  const long long n = (long long)k_max - k_min + 1;
  if (n <= 0) return;
  double S = 0;
  bool sound = true;  // every weight finite and positive
  for (long long i = 0; i < n; ++i) {
    table[i] = std::pow((double)(int)(k_min + i), gamma);
    if (!(table[i] > 0 && table[i] <= DBL_MAX)) sound = false;
    S += table[i];
  }
  if (!sound || !(S <= DBL_MAX)) {
    // Weights that overflow (or underflow to 0) spoil the table: it fills
    // with NaN or zeros. Such a law is formed in logarithms instead, each
    // weight relative to the largest, exp(gamma (log k - log k*)) with k*
    // the degree of largest weight (k_max for gamma > 0, k_min below), so
    // that the largest is 1 and the others fall off from it.
    const double log_top = std::log((double)(gamma > 0 ? k_max : k_min));
    S = 0;
    for (long long i = 0; i < n; ++i) {
      table[i] = std::exp(gamma * (std::log((double)(int)(k_min + i)) - log_top));
      S += table[i];
    }
  }
  for (long long i = 0; i < n; ++i) table[i] /= S;
  for (long long i = 1; i < n; ++i) table[i] += table[i - 1];
}

int find_degree(const double* table, int n, double x) {
  int i = 0;
  while (i < n - 1 && x > table[i]) ++i;
  return i;
}

int find_degree_bisect(const double* table, int n, double x) {
  // Invariant: the answer lies in [lo, hi]; hi = n-1 is the fall-back.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    // mid stays below hi, so the last entry is never compared: an x above every entry ends at n-1.
    const int mid = lo + (hi - lo) / 2;
    if (x > table[mid])
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool table_is_ordered(const double* table, int n) {
  for (int i = 0; i < n; ++i) {
    // Comparisons with NaN are false, so the order test alone would let one pass.
    if (std::isnan(table[i])) return false;
    if (i > 0 && table[i] < table[i - 1]) return false;
  }
  return true;
}

int sample_degrees(const double* table, double gamma, int k_min, int k_max, int N, FILE* out) {
  const int n = k_max - k_min + 1;
  // Bisection gives the scan's index on an ordered table (every table of
  // finite weights); a table spoilt by overflowing weights keeps the scan.
  const bool ordered = table_is_ordered(table, n);
  OutBuf o(out);
  unsigned sum = 0;  // only its lowest bit is used
  for (int drawn = 0; drawn < N; ++drawn) {
    int idx;
    for (;;) {
      const double u = rand_unit();
      idx = ordered ? find_degree_bisect(table, n, u) : find_degree(table, n, u);
      const double v = rand_unit();
      // Above gamma = 0 the table alone gives the law: every draw is
      // accepted, its second draw made all the same.
      if (gamma > 0) break;
      // Acceptance test: u times n first, then k_min added. Below gamma = 0
      // it always holds, q being below 1.
      const double y = (double)k_min + u * (double)n;
      const double q = y / (std::floor(y) + 1);
      const double p = std::pow(q, gamma);
      if (p < v || std::isnan(p)) continue;
      break;
    }
    const int k = k_min + idx;
    o.put_int(k);
    o.put('\n');
    sum += (unsigned)k;
  }
  return (int)(sum & 1u);
}

void usage(char** argv) {
  print_banner("taildraw", {
      "Sample N elements from a power-law degree distribution",
      "   P(k) ~= k^{gamma}",
      "with degrees in the range [k_min, k_max], and print them on standard output, one per "
      "line.",
      "",
      "The program returns 0 when the sum of the sampled degrees is even and 1 otherwise.",
  });
  std::printf("Usage: %s <gamma> <k_min> <k_max> <N>\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 5) {
    usage(argv);
    return STATUS_USAGE;
  }
  seed_from_clock(STATUS_BAD_ARGUMENT);
  const double gamma = arg_real(argv[1]);
  const int k_min = arg_int(argv[2]);
  const int k_max = arg_int(argv[3]);
  const int N = arg_int(argv[4]);
  if (k_max < k_min) {
    std::fprintf(stderr, "Error: k_max (%d) is below k_min (%d) -- Exiting!!!\n", k_max, k_min);
    return STATUS_BAD_ARGUMENT;
  }
  if (k_min < 1) {
    std::fprintf(stderr, "Error: k_min (%d) must be at least 1 -- Exiting!!!\n", k_min);
    return STATUS_BAD_ARGUMENT;
  }
  if (!std::isfinite(gamma)) {
    std::fprintf(stderr, "Error: gamma (%s) must be a finite number -- Exiting!!!\n", argv[1]);
    return STATUS_BAD_ARGUMENT;
  }
  if (N < 0) {
    std::fprintf(stderr, "Error: N (%d) must not be negative -- Exiting!!!\n", N);
    return STATUS_BAD_ARGUMENT;
  }
  std::vector<double> table;
  resize_or_die(table, (std::size_t)k_max - (std::size_t)k_min + 1, "the cumulative table");
  create_distr(table.data(), gamma, k_min, k_max);
  return sample_degrees(table.data(), gamma, k_min, k_max, N, stdout);
}

// Status 1 tells an odd sum: a PLEXUS_THREADS that is no thread count is an
// argument error here, as a bad PLEXUS_SEED is.
int main(int argc, char** argv) {
  return run_main(argc, argv, run, PLEXUS_PROGRAM, STATUS_BAD_ARGUMENT);
}
#endif

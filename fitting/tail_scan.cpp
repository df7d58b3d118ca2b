#include "tail_scan.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "fail.h"

void build_runs(const double* v, std::uint32_t N, Runs& runs) {
  std::vector<std::uint32_t>& s = runs.start;
  s.clear();
  push_back_or_die(s, 0u, "the runs of equal values");
  for (std::uint32_t i = 1; i < N; ++i)
    if (v[i] != v[i - 1]) push_back_or_die(s, i, "the runs of equal values");
  push_back_or_die(s, N, "the runs of equal values");
}

double tail_log_sum(const double* v, const Runs& runs, std::size_t c, double denom) {
  const std::uint32_t* st = runs.start.data();
  const std::size_t R = runs.count();
  double sum = 0;
  for (std::size_t k = c; k < R; ++k) {
    const double t = std::log(v[st[k]] / denom);
    for (std::uint32_t i = st[k]; i < st[k + 1]; ++i) sum += t;
  }
  return sum;
}

double ks_runs(const double* v, std::uint32_t N, double alpha, const Runs& runs, std::size_t c) {
  const std::uint32_t* st = runs.start.data();
  const std::size_t R = runs.count();
  const std::uint32_t e = st[c];
  const double x_min = v[e], n = (double)(N - e), p = alpha - 1;
  double D = -1;
  for (std::size_t k = c; k < R; ++k) {
    const double S = (double)(st[k] - e) / n;
    const double t = std::fabs(1 - std::pow(x_min / v[st[k]], p) - S);
    if (t > D) D = t;
  }
  return D;
}

// ---- the distance by bounded blocks ---------------------------------------
//
// Over the runs of a tail, S grows strictly and F(v) = 1 - (x_min/v)^p does
// not decrease (p > 0), so inside a block of runs lo..hi every term
// |F - S| is at most max(F(hi) - S(lo), S(hi) - F(lo)). A block whose bound
// does not exceed the largest term found so far cannot change the maximum
// and is dropped; the others are halved. The pow of the C library is not
// exactly monotone (it is within about one unit in the last place), so the
// bound carries a margin far above that.

namespace {
constexpr double kBlockMargin = 1e-12;  // terms are at most 1; pow errs by ~2e-16
constexpr std::size_t kGrid = 32;        // runs evaluated first, evenly spread
constexpr std::size_t kLeaf = 8;         // blocks this small are evaluated whole

struct Block {
  std::size_t lo, hi;  // runs whose terms are known; lo..hi exclusive inside
  double Flo, Fhi;
};
}  // namespace

double ks_pruned(const double* v, std::uint32_t N, double alpha, const Runs& runs,
                 std::size_t c, double stop, std::size_t* hint) {
  const std::uint32_t* st = runs.start.data();
  const std::size_t R = runs.count();
  const std::size_t nr = R - c;
  const double p = alpha - 1;
  if (nr <= 2 * kGrid || !(p > 0) || !(p < HUGE_VAL)) return ks_runs(v, N, alpha, runs, c);
  const std::uint32_t e = st[c];
  const double x_min = v[e], n = (double)(N - e);
  auto S = [&](std::size_t k) { return (double)(st[k] - e) / n; };
  auto F = [&](std::size_t k) { return 1 - std::pow(x_min / v[st[k]], p); };
  double D = -1;
  std::size_t best = c;
  auto take = [&](std::size_t k, double Fk) {
    const double t = std::fabs(Fk - S(k));
    if (t > D) {
      D = t;
      best = k;
    }
  };
  if (*hint >= c && *hint < R) {
    take(*hint, F(*hint));
    if (D > stop) {
      *hint = best;
      return D;
    }
  }
  Block stack[kGrid + 2 * 64];
  std::size_t top = 0;
  std::size_t prev = c;
  double Fprev = F(c);
  take(c, Fprev);
  for (std::size_t g = 1; g < kGrid; ++g) {
    const std::size_t k = c + (std::size_t)(((unsigned long long)(nr - 1) * g) / (kGrid - 1));
    const double Fk = F(k);
    take(k, Fk);
    stack[top++] = {prev, k, Fprev, Fk};
    prev = k;
    Fprev = Fk;
  }
  if (D > stop) {
    *hint = best;
    return D;
  }
  while (top > 0) {
    const Block b = stack[--top];
    if (b.hi - b.lo < 2) continue;
    const double bound = std::fmax(b.Fhi - S(b.lo), S(b.hi) - b.Flo) + kBlockMargin;
    if (bound <= D) continue;
    if (b.hi - b.lo <= kLeaf) {
      for (std::size_t k = b.lo + 1; k < b.hi; ++k) take(k, F(k));
    } else {
      const std::size_t mid = b.lo + (b.hi - b.lo) / 2;
      const double Fm = F(mid);
      take(mid, Fm);
      stack[top++] = {b.lo, mid, b.Flo, Fm};
      stack[top++] = {mid, b.hi, Fm, b.Fhi};
    }
    if (D > stop) break;
  }
  *hint = best;
  return D;
}

// ---- the scans ------------------------------------------------------------

namespace {
// The first run whose value is a candidate: the estimator needs x_min above
// 0.5 (discrete, log(x / (x_min - 0.5))) or above 0 (continuous).
std::size_t first_candidate(const double* v, const Runs& runs, bool continuous) {
  const double lim = continuous ? 0.0 : 0.5;
  std::size_t c = 0;
  while (c < runs.count() && !(v[runs.start[c]] > lim)) ++c;
  return c;
}
}  // namespace

void scan_exact(const double* v, std::uint32_t N, double tol, bool continuous, double* alpha,
                double* x_min) {
  Runs runs;
  build_runs(v, N, runs);
  const std::uint32_t* st = runs.start.data();
  double best_D = 1e7, best_alpha = 0, best_x = v[0];
  double prev_alpha = 0;
  std::uint32_t prev_start = 0;
  for (std::size_t c = first_candidate(v, runs, continuous); c < runs.count(); ++c) {
    if (!(tol > prev_alpha / std::sqrt((double)(N - prev_start)))) break;
    const std::uint32_t e = st[c];
    const double f = v[e];
    const double a = 1 + (double)(N - e) / tail_log_sum(v, runs, c, continuous ? f : f - 0.5);
    const double d = ks_runs(v, N, a, runs, c);
    if (d < best_D) {
      best_D = d;
      best_alpha = a;
      best_x = f;
    }
    prev_alpha = a;
    prev_start = e;
  }
  *alpha = best_alpha;
  *x_min = best_x;
}

// ---- the continuous scan by error bounds ----------------------------------
//
// For a candidate m with tail of n values the exact sum is
//   S = sum of fl(log(fl(x_i / m))), added in order.
// Its estimate A = sum of log(x_i) - n log(m) costs O(1) from suffix sums of
// log(x_i) kept in long double, and |A - S| <= B below: each exact term
// differs from ln(x_i / m) by at most eps_f ln(x_i / m) + 2u (the division
// rounds once, log errs by less than eps_f), the ordered sum of n
// non-negative terms errs by at most gamma_n times their sum, and A errs by
// eps_f (sum |ln x_i| + n |ln m|) plus the roundings of the long double
// sums. eps_f = 1e-14 is some fifty times what the C library's log is
// documented to reach. From the interval of S follow an interval of alpha,
// a certain answer to the stopping test in most cases, and a bound on how
// far the distance at the true alpha can be from the distance at the
// estimate: |d/dp r^p| = |ln r| r^p <= 1 / (e p) for 0 < r <= 1.

namespace {
constexpr double kEpsF = 1e-14;                        // relative error allowed to log
constexpr double kU = DBL_EPSILON / 2;                 // unit roundoff of double
constexpr double kULd = LDBL_EPSILON / 2;              // and of long double
constexpr double kWiden = 1e-14;                       // for the roundings of the bounds
constexpr double kKsNoise = 1e-13;                     // pow and the term's roundings
constexpr double kE = 2.718281828459045;
}  // namespace

void scan_continuous_bounded(const double* v, std::uint32_t N, double tol, double* alpha,
                             double* x_min) {
  Runs runs;
  build_runs(v, N, runs);
  const std::uint32_t* st = runs.start.data();
  const std::size_t R = runs.count();
  const std::size_t c0 = first_candidate(v, runs, true);
  double best_D = 1e7, best_alpha = 0, best_x = v[0];
  // Suffix sums over the runs that can be candidates.
  std::vector<long double> SL;
  std::vector<double> LA, L;
  resize_or_die(SL, R + 1, "the suffix sums");
  resize_or_die(LA, R + 1, "the suffix sums");
  resize_or_die(L, R, "the suffix sums");
  SL[R] = 0;
  LA[R] = 0;
  for (std::size_t k = R; k-- > c0;) {
    L[k] = std::log(v[st[k]]);
    const double cnt = (double)(st[k + 1] - st[k]);
    SL[k] = SL[k + 1] + (long double)L[k] * cnt;
    LA[k] = LA[k + 1] + std::fabs(L[k]) * cnt;
  }
  const double vmax = v[N - 1];
  std::size_t hint = c0;
  bool stop = !(tol > 0 / std::sqrt((double)N));
  for (std::size_t c = c0; c < R && !stop; ++c) {
    const std::uint32_t e = st[c];
    const double m = v[e];
    const double n = (double)(N - e);
    const double sq = std::sqrt(n);
    bool exact = !(vmax / m < HUGE_VAL);  // a ratio that overflows makes S infinite
    if (!exact) {
      const double A = (double)(SL[c] - (long double)n * (long double)L[c]);
      const double BA = ((2 * kEpsF + 4 * n * kULd) * (LA[c] + n * std::fabs(L[c]))) * 1.01 +
                        4 * kU * std::fabs(A);
      const double gam = n * kU / (1 - n * kU);
      const double B = (BA + (kEpsF + 2 * gam) * (std::fabs(A) + BA) + 3 * n * kU) * 1.01;
      if (!(A - B > 0) || !(A + B < HUGE_VAL)) {
        exact = true;
      } else {
        const double a_lo = (1 + n / (A + B)) * (1 - kWiden);
        const double a_hi = (1 + n / (A - B)) * (1 + kWiden);
        const double q_lo = a_lo / sq * (1 - kWiden), q_hi = a_hi / sq * (1 + kWiden);
        bool next_stop = false;
        if (tol > q_hi) next_stop = false;
        else if (!(tol > q_lo)) next_stop = true;
        else exact = true;
        const double p_lo = a_lo - 1;
        if (!exact && !(p_lo > 0)) exact = true;
        if (!exact) {
          const double delta = (a_hi - a_lo) / (kE * p_lo) * 1.01 + kKsNoise;
          const double limit = best_D + delta;
          const double d = ks_pruned(v, N, 1 + n / A, runs, c, limit, &hint);
          // d > limit: the exact distance exceeds best_D, the candidate loses.
          if (d > limit) stop = next_stop;
          else exact = true;
        }
      }
    }
    if (exact) {
      const double a = 1 + n / tail_log_sum(v, runs, c, m);
      const double d = ks_pruned(v, N, a, runs, c, HUGE_VAL, &hint);
      if (d < best_D) {
        best_D = d;
        best_alpha = a;
        best_x = m;
      }
      stop = !(tol > a / sq);
    }
  }
  *alpha = best_alpha;
  *x_min = best_x;
}

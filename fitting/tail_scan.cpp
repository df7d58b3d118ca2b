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
constexpr std::size_t kLeaf = 16;        // blocks this small are filtered run by run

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
      // F is concave in v (F'' = -p (p + 1) x_min^p v^(-p-2)): inside the
      // block it lies above the chord between the ends and below the
      // tangents at the ends, which cost a few products per run instead of
      // a pow. Only a run whose bounds reach above D is evaluated.
      const double vlo = v[st[b.lo]], vhi = v[st[b.hi]];
      const double chord = (b.Fhi - b.Flo) / (vhi - vlo);
      const double tlo = p * (1 - b.Flo) / vlo, thi = p * (1 - b.Fhi) / vhi;
      for (std::size_t k = b.lo + 1; k < b.hi; ++k) {
        const double x = v[st[k]], Sk = S(k);
        const double lower = b.Flo + chord * (x - vlo);
        const double upper = std::fmin(b.Fhi, std::fmin(b.Flo + tlo * (x - vlo), b.Fhi - thi * (vhi - x)));
        if (std::fmax(upper - Sk, Sk - lower) + kBlockMargin > D) take(k, F(k));
      }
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

bool has_candidate(const double* v, std::uint32_t N, bool continuous) {
  if (N == 0) return false;
  // The largest value is never a candidate: its tail holds one value only.
  const double lim = continuous ? 0.0 : 0.5;
  const double top = v[N - 1];
  for (std::uint32_t i = N - 1; i-- > 0;)
    if (v[i] != top) return v[i] > lim;
  return false;
}

void scan_exact(const double* v, std::uint32_t N, double tol, bool continuous, double* alpha,
                double* x_min) {
  Runs runs;
  build_runs(v, N, runs);
  const std::uint32_t* st = runs.start.data();
  double best_D = 1e7, best_alpha = 0, best_x = v[0];
  double prev_alpha = 0;
  std::uint32_t prev_start = 0;
  // The last run is no candidate: a tail of one distinct value always has
  // distance 0 and says nothing about a power law.
  for (std::size_t c = first_candidate(v, runs, continuous); c + 1 < runs.count(); ++c) {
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

// ---- the scan by error bounds ---------------------------------------------
//
// For a candidate m with tail of n values and denominator q (m, or m - 0.5
// for the discrete estimator) the exact sum is
//   S = sum of fl(log(fl(x_i / q))), added in order.
// Its estimate A = sum of log(x_i) - n log(q) costs O(1) from suffix sums of
// log(x_i) kept in long double, and |A - S| <= B below: each exact term
// differs from ln(x_i / q) by at most eps_f ln(x_i / q) + 2u (the division
// rounds once, log errs by less than eps_f), the ordered sum of n
// non-negative terms errs by at most gamma_n times their sum, and A errs by
// eps_f (sum |ln x_i| + n |ln q|) plus the roundings of the long double
// sums. eps_f = 1e-14 is some fifty times what the C library's log is
// documented to reach. From the interval of S follow an interval of alpha,
// a certain answer to the stopping test in most cases, and a bound on how
// far the distance at the true alpha can be from the distance at the
// estimate: |d/dp r^p| = |ln r| r^p <= 1 / (e p) for 0 < r <= 1.
//
// The best candidate so far is kept as an interval of its distance as long
// as every comparison can be decided from intervals; its exact alpha and
// distance are computed only when a comparison is too close to call, and
// once for the winner at the end. So a sample whose best distance keeps
// falling candidate after candidate (a uniform sample, 1..N) pays O(n) only
// for the few close calls.

namespace {
constexpr double kEpsF = 1e-14;                        // relative error allowed to log
constexpr double kU = DBL_EPSILON / 2;                 // unit roundoff of double
constexpr double kULd = LDBL_EPSILON / 2;              // and of long double
constexpr double kWiden = 1e-14;                       // for the roundings of the bounds
constexpr double kKsNoise = 1e-13;                     // pow and the term's roundings
constexpr double kE = 2.718281828459045;

// The best candidate so far: exact, or known by an interval of its distance.
struct Best {
  bool exact = true;
  std::size_t run = 0;
  double D_lo = 1e7, D_hi = 1e7;  // equal when exact
  double alpha = 0, x_min = 0;    // alpha is meaningful when exact
};
}  // namespace

void scan_bounded(const double* v, std::uint32_t N, double tol, bool continuous, double* alpha,
                  double* x_min, double slack) {
  Runs runs;
  build_runs(v, N, runs);
  const std::uint32_t* st = runs.start.data();
  const std::size_t R = runs.count();
  const std::size_t c0 = first_candidate(v, runs, continuous);
  const double shift = continuous ? 0.0 : 0.5;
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
  Best best;
  best.x_min = v[0];
  auto exact_alpha = [&](std::size_t c) {
    const double m = v[st[c]];
    return 1 + (double)(N - st[c]) / tail_log_sum(v, runs, c, m - shift);
  };
  auto resolve = [&] {
    if (best.exact) return;
    best.alpha = exact_alpha(best.run);
    best.D_lo = best.D_hi = ks_pruned(v, N, best.alpha, runs, best.run, HUGE_VAL, &hint);
    best.exact = true;
  };
  bool stop = !(tol > 0 / std::sqrt((double)N));
  // The last run is no candidate (see scan_exact).
  for (std::size_t c = c0; c + 1 < R && !stop; ++c) {
    const std::uint32_t e = st[c];
    const double m = v[e];
    const double q = m - shift;
    const double n = (double)(N - e);
    const double sq = std::sqrt(n);
    bool exact = !(vmax / q < HUGE_VAL);  // a ratio that overflows makes S infinite
    if (!exact) {
      const double Lq = continuous ? L[c] : std::log(q);
      const double A = (double)(SL[c] - (long double)n * (long double)Lq);
      const double BA = ((2 * kEpsF + 4 * n * kULd) * (LA[c] + n * std::fabs(Lq))) * 1.01 +
                        4 * kU * std::fabs(A);
      const double gam = n * kU / (1 - n * kU);
      const double B = (BA + (kEpsF + 2 * gam) * (std::fabs(A) + BA) + 3 * n * kU) * 1.01;
      const double a_lo = (1 + n / (A + B)) * (1 - kWiden);
      const double a_hi = (1 + n / (A - B)) * (1 + kWiden);
      const double p_lo = a_lo - 1;
      if (!(A - B > 0) || !(A + B < HUGE_VAL) || !(p_lo > 0)) {
        exact = true;
      } else {
        const double delta = (a_hi - a_lo) / (kE * p_lo) * 1.01 + kKsNoise + slack;
        const double limit = best.D_hi + delta;
        const double d = ks_pruned(v, N, 1 + n / A, runs, c, limit, &hint);
        if (d > limit) {
          // The exact distance exceeds every value the best one can have.
        } else if (d + delta < best.D_lo) {
          // Below every value the best one can have: the new best.
          best.exact = false;
          best.run = c;
          best.D_lo = d - delta;
          best.D_hi = d + delta;
          best.x_min = m;
        } else {
          exact = true;
        }
        if (!exact) {
          const double q_lo = a_lo / sq * (1 - kWiden - slack);
          const double q_hi = a_hi / sq * (1 + kWiden + slack);
          if (tol > q_hi) stop = false;
          else if (!(tol > q_lo)) stop = true;
          else stop = !(tol > exact_alpha(c) / sq);
        }
      }
    }
    if (exact) {
      double a, d;
      if (!(vmax / q < HUGE_VAL)) {
        // A ratio overflows: its log is +inf and every other term is >= 0,
        // so the sum is +inf and alpha is 1 exactly. The law is then flat
        // (F = 1 - r^0 = 0), every term of the distance is S, and the
        // largest is the last run's: both in O(1), as the passes give them.
        a = 1 + n / HUGE_VAL;
        d = (double)(st[R - 1] - e) / n;
      } else {
        a = exact_alpha(c);
        d = ks_pruned(v, N, a, runs, c, HUGE_VAL, &hint);
      }
      // Too close to call against an interval: the best one's exact value.
      if (!best.exact && !(d < best.D_lo) && !(d >= best.D_hi)) resolve();
      if (d < best.D_lo) {
        best.exact = true;
        best.run = c;
        best.D_lo = best.D_hi = d;
        best.alpha = a;
        best.x_min = m;
      }
      stop = !(tol > a / sq);
    }
  }
  resolve();
  *alpha = best.alpha;
  *x_min = best.x_min;
}

#include "kbins.h"

#include <cmath>
#include <cstdio>

#include "args.h"
#include "fail.h"
#include "neigh.h"

namespace {
// Edges beyond this are never needed (values are below 2^32) and the
// arithmetic below stays far from the 64-bit limit.
constexpr std::uint64_t kEdgeCap = std::uint64_t(1) << 62;

// A power b^j as the edge of a bin: the smallest whole number at least b^j,
// except that a power within a relative 1e-9 of a whole number is taken as
// that number, so that 10^2 is the edge 100 whatever the last bit of pow.
std::uint64_t whole_edge(double p) {
  if (!(p < (double)kEdgeCap)) return kEdgeCap;
  const double r = std::nearbyint(p);
  if (std::fabs(p - r) <= 1e-9 * p) return (std::uint64_t)r;
  return (std::uint64_t)std::ceil(p);
}
}  // namespace

BinWalk::BinWalk(const Binning& binning) : binning_(binning) {
  if (binning_.kind == BinKind::lin) {
    hi_ = binning_.width;
  } else {
    hi_ = 1;  // LOG: the zeros first; then [1, b)
  }
}

std::uint64_t BinWalk::power_edge(std::uint64_t j) const {
  return whole_edge(std::pow(binning_.ratio, (double)j));
}

void BinWalk::next() {
  lo_ = hi_;
  if (binning_.kind == BinKind::lin) {
    hi_ = lo_ < kEdgeCap ? lo_ + binning_.width : lo_ + 1;
    return;
  }
  if (lo_ >= kEdgeCap) {
    hi_ = lo_ + 1;
    return;
  }
  // The next power above lo. For b close to 1 many powers fall within one
  // whole number: jump to the exponent of lo by its logarithm (which may be
  // off by one either way) and step from there.
  std::uint64_t j = j_ + 1;
  const double guess = std::floor(std::log((double)lo_) / std::log(binning_.ratio));
  if (guess > (double)j + 1) j = (std::uint64_t)guess - 1;
  while (power_edge(j) <= lo_) ++j;
  j_ = j;
  hi_ = power_edge(j);
}

Binning parse_bins(int argc, char** argv, int at) {
  Binning s;
  if (argc <= at) return s;
  if (my_strcasecmp(argv[at], "lin") == 0) {
    if (argc <= at + 1) {
      std::fputs("you must provide a bin width for linear binning\n", stderr);
      fatal_exit(STATUS_NO_BIN_COUNT);
    }
    const std::int64_t w = arg_int_wide(argv[at + 1]);
    if (w < 1 || w > (std::int64_t)MAX_ENTRIES) {
      std::fputs("the bin width for linear binning must be a whole number from 1 to 4294967295\n",
                 stderr);
      fatal_exit(STATUS_NO_BIN_COUNT);
    }
    s.kind = BinKind::lin;
    s.width = (std::uint64_t)w;
  } else if (my_strcasecmp(argv[at], "log") == 0) {
    if (argc <= at + 1) {
      std::fputs("you must provide a ratio for logarithmic binning\n", stderr);
      fatal_exit(STATUS_NO_BIN_FACTOR);
    }
    const double b = arg_real(argv[at + 1]);
    // Below 1 + 1e-6 the bins are single whole numbers up to about 10^6
    // anyway, and the logarithms of the walk lose their precision.
    if (!(b >= 1.000001) || !std::isfinite(b)) {
      std::fputs("the ratio for logarithmic binning must be a number of at least 1.000001\n",
                 stderr);
      fatal_exit(STATUS_NO_BIN_FACTOR);
    }
    s.kind = BinKind::log;
    s.ratio = b;
  }
  return s;
}

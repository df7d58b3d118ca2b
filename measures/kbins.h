// Bins of whole numbers (degrees, counts) shared by kdist and clust_k: the
// same argument and the same largest value give the same bins, so that a
// network and its null models are binned alike.
#pragma once
#include <cstdint>

// LIN w: bins [0, w), [w, 2w), ... LOG b: the bin [0, 1) of the zeros, then
// [b^j, b^(j+1)) for j = 0, 1, ... with the powers taken to whole numbers
// (rounded up; a power within a relative 1e-9 of a whole number is that
// number), bins that would hold no whole number merged into the next.
enum class BinKind { none, lin, log };

struct Binning {
  BinKind kind = BinKind::none;
  std::uint64_t width = 0;  // LIN: w >= 1
  double ratio = 0;         // LOG: b > 1
};

// The bins in increasing order: [lo, hi) holds the whole numbers lo .. hi-1.
// O(1) a bin, whatever b is; no table is kept.
class BinWalk {
 public:
  explicit BinWalk(const Binning& binning);
  std::uint64_t lo() const { return lo_; }
  std::uint64_t hi() const { return hi_; }
  void next();

 private:
  std::uint64_t power_edge(std::uint64_t j) const;
  Binning binning_;
  std::uint64_t lo_ = 0, hi_ = 0;
  std::uint64_t j_ = 0;  // LOG: hi = power_edge(j)
};

// The binning arguments at argv[at] (a keyword LIN or LOG, compared without
// regard to case, and its number after it). Returns kind none when argv[at]
// is absent or another word. A keyword without its number, or with a width
// below 1 (LIN) or a ratio that is not above 1 (LOG), prints the reason on
// standard error and ends the run: STATUS_NO_BIN_COUNT for LIN,
// STATUS_NO_BIN_FACTOR for LOG.
Binning parse_bins(int argc, char** argv, int at);

// The caches the blocked passes of the suite are cut for, in one place.
//
// Several routines split per-node data into label ranges so that the data
// of one range stays in a near cache while a pass works on it. Each range
// size below is derived from these budgets, with the reason beside it. The
// budgets are those of the smallest core the suite is measured on (32 KiB
// of first-level data cache, 512 KiB of second-level cache, about 2 MiB of
// a shared last-level cache per core); a core with larger caches runs the
// same blocks with room to spare. No result depends on them: a range size
// changes how fast a pass runs, never what it prints.
#pragma once
#include <cstddef>

namespace cache_budget {

inline constexpr std::size_t kL1DataBytes = std::size_t(32) << 10;  // first level, per core
inline constexpr std::size_t kL2Bytes = std::size_t(512) << 10;     // second level, per core
inline constexpr std::size_t kLastLevelShareBytes = std::size_t(2) << 20;  // last level, a core's share

// The bits of the largest power of two at most x (x >= 1).
constexpr unsigned floor_log2(std::size_t x) {
  unsigned b = 0;
  while (x >>= 1) ++b;
  return b;
}

// The bits of the largest range of 2^bits labels whose per-label data of
// `bytes_per_label` bytes fits in `budget` bytes.
constexpr unsigned range_bits_within(std::size_t budget, std::size_t bytes_per_label) {
  return floor_log2(budget / bytes_per_label);
}

}  // namespace cache_budget

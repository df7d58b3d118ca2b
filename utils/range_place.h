// Placing adjacency entries by ranges of owners.
//
// The simple distribution writes every entry straight to the next slot of
// its owner's list: one random write per entry into lists that, for
// millions of nodes, are far larger than the caches. place_by_ranges puts
// the same entries into the same slots in two passes that each stay in
// cache:
//
//   1. Partition. The owners fall into ranges of 2^bits labels; the lists
//      of one range are contiguous, so each range has one write cursor at
//      the start of its part of the lists. Every entry, as it comes, is
//      appended at its range's cursor, and a two-byte note beside it, in
//      an array parallel to the lists, records its owner within the range
//      (and, for the undirected form, whether it comes from the second end
//      of its edge). The notes take memory as they are written, while the
//      visit releases the edges already placed.
//   2. Scatter. Range by range, its part of the lists is copied aside and
//      every entry is put into the next slot of its owner, read from the
//      notes. The fill positions and the lists of one range are small
//      enough to stay in cache.
//
// Within a range the entries keep the order in which they came, so every
// list receives its entries in the order of the simple distribution; in
// the undirected form the entries from the second ends fill the tail of
// each list (from r[v + 1] - second[v]), the first ends its head.
//
// The aside copy holds the largest range; largest_range tells the caller
// whether that fits its memory.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>
#include <sys/mman.h>

#include "cache_budget.h"
#include "fail.h"
#include "pages.h"
#include "types.h"

// The fill positions of a range (two offsets per owner) take a quarter of
// the second-level cache, which leaves the rest to the part of the lists
// being filled: 2^14 owners, 128 KiB, and a graph of 10M nodes has 611
// ranges. The notes hold an owner within its range and a flag in 16 bits.
inline constexpr unsigned kOwnerRangeBits =
    cache_budget::range_bits_within(cache_budget::kL2Bytes / 4, 2 * sizeof(offset_t));
static_assert(kOwnerRangeBits <= 15, "an owner within its range and a flag in a two-byte note");

// The largest number of entries of one range of 2^bits owners.
inline std::uint64_t largest_range(const offset_t* r, node_t N, unsigned bits) {
  std::uint64_t most = 0;
  const std::uint64_t span = std::uint64_t(1) << bits;
  for (std::uint64_t lo = 0; lo < N; lo += span) {
    const std::uint64_t hi = std::min<std::uint64_t>(N, lo + span);
    most = std::max<std::uint64_t>(most, r[hi] - r[lo]);
  }
  return most;
}

// Fills J (and W when Weighted) for the offsets r of N owners. visit(emit)
// must call emit(owner, neighbour, weight, from_second_end) once per entry,
// in the order of the simple distribution; with TwoEnds, second[v] is the
// number of entries of v that come from second ends (their flag set),
// otherwise the flag must be false and second is not read. bits <= 15.
template <bool Weighted, bool TwoEnds, class Visit>
void place_by_ranges(Visit&& visit, const offset_t* r, const offset_t* second, node_t N,
                     unsigned bits, node_t* J, double* W) {
  const std::uint64_t span = std::uint64_t(1) << bits;
  const std::size_t ranges = (std::size_t)(((std::uint64_t)N + span - 1) >> bits);
  const node_t mask = (node_t)(span - 1);

  // The notes, parallel to the lists: pages of their own, which take
  // memory only as the ranges write them and go back to the system as
  // soon as their range is placed.
  Pages<std::uint16_t> notes(r[N], "the placement notes");
  Pages<offset_t> next(ranges, "the placement cursors");  // the next slot of each range
  offset_t* cur = next.data();
  for (std::size_t R = 0; R < ranges; ++R) cur[R] = r[(std::uint64_t)R << bits];
  std::uint16_t* note = notes.data();

  // 1. Partition.
  visit([&](node_t owner, node_t nb, double w, bool from_second) {
    const offset_t p = cur[owner >> bits]++;
    J[p] = nb;
    if constexpr (Weighted) W[p] = w;
    if constexpr (TwoEnds)
      note[p] = (std::uint16_t)((owner & mask) << 1 | (from_second ? 1u : 0u));
    else
      note[p] = (std::uint16_t)(owner & mask);
  });

  // 2. Scatter.
  const std::size_t most = (std::size_t)largest_range(r, N, bits);
  Pages<node_t> asideJ(most, "the adjacency lists");
  Pages<double> asideW(Weighted ? most : 0, "the edge weights");
  Pages<offset_t> fill(TwoEnds ? 2 * span : span, "the node counters");
  offset_t* pos = fill.data();
  for (std::size_t R = 0; R < ranges; ++R) {
    const std::uint64_t lo = (std::uint64_t)R << bits;
    const std::uint64_t hi = std::min<std::uint64_t>(N, lo + span);
    const offset_t a = r[lo], n = r[hi] - a;
    if (n == 0) continue;
    for (std::uint64_t v = lo; v < hi; ++v) {
      if constexpr (TwoEnds) {
        pos[2 * (v - lo)] = r[v];
        pos[2 * (v - lo) + 1] = r[v + 1] - second[v];
      } else {
        pos[v - lo] = r[v];
      }
    }
    std::copy(J + a, J + a + n, asideJ.data());
    if constexpr (Weighted) std::copy(W + a, W + a + n, asideW.data());
    for (offset_t t = 0; t < n; ++t) {
      const offset_t p = pos[note[a + t]]++;
      J[p] = asideJ.data()[t];
      if constexpr (Weighted) W[p] = asideW.data()[t];
    }
    notes.release(a, a + n);
  }
}

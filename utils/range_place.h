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
//      appended at its range's cursor together with a two-byte note of its
//      owner within the range (and, for the undirected form, whether it
//      comes from the second end of its edge). The notes go into small
//      blocks per range, allocated as the range fills, so they take the
//      place of the edges that the visit releases.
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
#include <memory>
#include <new>
#include <vector>

#include "fail.h"
#include "types.h"

// 2^14 owners per range: the fill positions of a range (two per owner)
// take 128 KiB, and a graph of 10M nodes has 611 ranges.
inline constexpr unsigned kOwnerRangeBits = 14;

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
  constexpr std::size_t kNotes = std::size_t(1) << 13;  // notes per block
  const std::uint64_t span = std::uint64_t(1) << bits;
  const std::size_t ranges = (std::size_t)(((std::uint64_t)N + span - 1) >> bits);
  const node_t mask = (node_t)(span - 1);

  struct Tail {
    offset_t cur;            // next slot of the range in J / W
    std::uint16_t* note;     // next note in the range's last block
    std::uint16_t* end;      // end of that block
  };
  std::vector<Tail> tail;
  resize_or_die(tail, ranges, "the adjacency lists");
  std::vector<std::vector<std::unique_ptr<std::uint16_t[]>>> blocks;
  resize_or_die(blocks, ranges, "the adjacency lists");
  for (std::size_t R = 0; R < ranges; ++R)
    tail[R] = Tail{r[(std::uint64_t)R << bits], nullptr, nullptr};
  auto new_block = [&](std::size_t R) {
    std::uint16_t* b = nullptr;
    try {
      b = new std::uint16_t[kNotes];
      blocks[R].emplace_back(b);
    } catch (const std::bad_alloc&) {
      delete[] b;
      fatal_nomem("the adjacency lists", (unsigned long long)kNotes * sizeof(std::uint16_t));
    }
    tail[R].note = b;
    tail[R].end = b + kNotes;
  };

  // 1. Partition.
  visit([&](node_t owner, node_t nb, double w, bool from_second) {
    const std::size_t R = owner >> bits;
    Tail& t = tail[R];
    const offset_t p = t.cur++;
    J[p] = nb;
    if constexpr (Weighted) W[p] = w;
    if (t.note == t.end) new_block(R);
    if constexpr (TwoEnds)
      *t.note++ = (std::uint16_t)((owner & mask) << 1 | (from_second ? 1u : 0u));
    else
      *t.note++ = (std::uint16_t)(owner & mask);
  });

  // 2. Scatter.
  const std::size_t most = (std::size_t)largest_range(r, N, bits);
  std::vector<node_t> asideJ;
  std::vector<double> asideW;
  resize_or_die(asideJ, most, "the adjacency lists");
  if constexpr (Weighted) resize_or_die(asideW, most, "the edge weights");
  std::vector<offset_t> pos;
  resize_or_die(pos, (std::size_t)(TwoEnds ? 2 * span : span), "the node counters");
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
    offset_t t = 0;
    for (auto& blk : blocks[R]) {
      const offset_t stop = std::min<offset_t>(n, t + (offset_t)kNotes);
      const std::uint16_t* note = blk.get();
      for (std::size_t k = 0; t < stop; ++t, ++k) {
        const offset_t p = pos[note[k]]++;
        J[p] = asideJ[t];
        if constexpr (Weighted) W[p] = asideW[t];
      }
    }
    std::vector<std::unique_ptr<std::uint16_t[]>>().swap(blocks[R]);
  }
}

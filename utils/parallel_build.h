// The adjacency lists built on several threads, entry for entry the lists of
// the one-thread build (slap.cpp).
//
// The edges, in input order, are cut into one contiguous part per thread,
// and the owners of the lists into ranges of 2^kParallelRangeBits labels,
// half the ranges of the placement by ranges (range_place.h). Four steps:
//
//   1. Count. Each thread counts the entries of its part in each range of
//      owners (a row of counters of its own, on cache lines of its own).
//   2. Offsets. The lists of a range are contiguous; the range's part of
//      the lists begins after the entries of the ranges below it. Within
//      it, thread t's entries go after those of threads 0 .. t-1: the
//      counts become one write cursor per (thread, range), in that order.
//   3. Partition. Each thread appends every entry of its part at its
//      cursor of the owner's range, with the two-byte note of the placement
//      by ranges (the owner within the range, and whether the entry comes
//      from the second end of its edge). A range's part of the lists then
//      holds its entries in input order: the parts in thread order, each
//      part in its own order. Edge blocks that lie within a part are freed
//      as soon as the part has passed them.
//   4. Lists. Range by range (the ranges handed to whichever thread is
//      free), the notes give the number of entries of each owner, hence the
//      offsets r of the range's owners, and the entries are put into their
//      owners' lists by a stable counting sort of the range, as the second
//      pass of the placement by ranges does.
//
// Each list thus receives its entries in input order, the entries from
// first ends before those from second ends in the undirected form: the
// order of the one-thread build. Only the offsets, the lists and the notes
// are written by several threads, each at places no other thread writes.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>
#include <sys/mman.h>

#include "fail.h"
#include "pages.h"
#include "range_place.h"
#include "slap.h"
#include "threads.h"
#include "types.h"

// The ranges of owners of the build on several threads: half those of the
// one-thread placement, so that step 4 has twice as many ranges to hand
// out. With 2^14 owners a graph of 1M nodes has 61 ranges, which 15
// threads take in five rounds, the last with one thread at work; in ranges
// of 2^13 the last round is a half one (step 4 of 10M entries on 15
// threads: 10 ms -> 8 ms). Halving again slows the partition, whose
// write cursors double with the ranges, more than it gains.
inline constexpr unsigned kParallelRangeBits = kOwnerRangeBits > 8 ? kOwnerRangeBits - 1 : kOwnerRangeBits;

// Takes the pages of [p, p + bytes) on up to T threads at once, each the
// page faults of a contiguous share of whole huge pages, so that the first
// write of the block that follows (a vector's resize) finds
// them in place: fresh pages are zeroed by the kernel at their first touch,
// which on one thread costs more than the build itself. Only a hint: where
// the kernel declines, the first write takes the pages as before.
inline void populate_on_threads(void* p, std::size_t bytes, unsigned T) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kChunk = std::size_t(2) << 20;
  if (T < 2 || bytes < 4 * kChunk) return;
  const std::uintptr_t a = ((std::uintptr_t)p + kChunk - 1) & ~(std::uintptr_t)(kChunk - 1);
  const std::uintptr_t e = ((std::uintptr_t)p + bytes) & ~(std::uintptr_t)(kChunk - 1);
  if (e <= a) return;
  const std::size_t chunks = (e - a) / kChunk;
  run_on_threads(
      [&](unsigned t, unsigned Tn) {
        const Share s = share_of(chunks, t, Tn);
        if (s.end > s.begin)
          madvise((void*)(a + s.begin * kChunk), (s.end - s.begin) * kChunk, MADV_POPULATE_WRITE);
      },
      (unsigned)std::min<std::size_t>(T, chunks));
#else
  (void)p;
  (void)bytes;
  (void)T;
#endif
}

// Fills g (N and K set by the caller, its arrays empty) with the lists of
// `form` of the m edges of src on up to T threads, each part of the edges
// at least min_part long. src gives visit_span(begin, end, f, release),
// calling f(i, j, w) for the edges [begin, end) in input order and, with
// release, freeing every block of edges wholly inside the span once
// visited, and release_all(); allocate_lists() sizes g.r_slap to N + 1
// offsets and g.J_slap (and g.W_slap) to K entries. Returns false, having
// changed nothing, when one range of owners holds more than half of the
// entries: the one-thread build then places the entries straight into the
// lists, as no aside copy of such a range fits in the memory of the edges
// freed before it.
template <bool Weighted, class Source, class Allocate>
bool build_lists_parallel(Source& src, std::uint64_t m, Form form, Graph& g, bool release,
                          unsigned T, std::uint64_t min_part,
                          Allocate&& allocate_lists) {
  const node_t N = g.N;
  const std::uint64_t entries = g.K;
  const unsigned bits = kParallelRangeBits;
  const std::uint64_t span = std::uint64_t(1) << bits;
  const std::size_t ranges = (std::size_t)(((std::uint64_t)N + span - 1) >> bits);
  const bool first_end = form != Form::in_lists, second_end = form != Form::out_lists;
  const bool two_ends = form == Form::undirected;

  // 1. Count, in rows of whole cache lines (the pages begin on a page).
  const std::uint64_t most_parts = m / std::max<std::uint64_t>(1, min_part);
  const unsigned Te = (unsigned)std::max<std::uint64_t>(1, std::min<std::uint64_t>(T, most_parts));
  constexpr std::size_t kLine = 128 / sizeof(offset_t);
  const std::size_t stride = (ranges + kLine - 1) / kLine * kLine;
  Pages<offset_t> cursors((std::uint64_t)Te * stride, "the node counters");
  unsigned P = 1;  // the number of parts: the thread count the pool gave
  run_on_threads(
      [&](unsigned t, unsigned Tn) {
        if (t == 0) P = Tn;
        offset_t* c = cursors.data() + t * stride;
        const Share s = share_of(m, t, Tn);
        src.visit_span(
            s.begin, s.end,
            [&](node_t i, node_t j, double) {
              if (first_end) ++c[i >> bits];
              if (second_end) ++c[j >> bits];
            },
            false);
      },
      Te);

  // 2. Offsets: base[R] where range R's part of the lists begins.
  std::vector<offset_t> base;
  resize_or_die(base, ranges + 1, "the placement cursors");
  std::uint64_t most = 0;
  {
    offset_t at = 0;
    for (std::size_t R = 0; R < ranges; ++R) {
      base[R] = at;
      const offset_t begin = at;
      for (unsigned t = 0; t < P; ++t) {
        offset_t& c = cursors.data()[t * stride + R];
        const offset_t n = c;
        c = at;
        at += n;
      }
      most = std::max<std::uint64_t>(most, at - begin);
    }
    base[ranges] = at;
  }
  if (2 * most > entries) return false;

  allocate_lists();
  node_t* J = g.J_slap.data();
  double* W = Weighted ? g.W_slap.data() : nullptr;
  offset_t* r = g.r_slap.data();
  Pages<std::uint16_t> notes(entries, "the placement notes");
  std::uint16_t* note = notes.data();
  const node_t mask = (node_t)(span - 1);

  // 3. Partition.
  run_on_threads(
      [&](unsigned t, unsigned Tn) {
        offset_t* cur = cursors.data() + t * stride;
        const Share s = share_of(m, t, Tn);  // Tn = P: the count is the run's
        auto put = [&](node_t owner, node_t nb, double w, unsigned flag) {
          const offset_t p = cur[owner >> bits]++;
          J[p] = nb;
          if constexpr (Weighted) W[p] = w;
          note[p] = two_ends ? (std::uint16_t)((owner & mask) << 1 | flag)
                             : (std::uint16_t)(owner & mask);
        };
        src.visit_span(
            s.begin, s.end,
            [&](node_t i, node_t j, double w) {
              if (first_end) put(i, j, w, 0);
              if (second_end) put(j, i, w, 1);
            },
            release);
      },
      Te);
  if (release) src.release_all();

  // 4. Lists, range by range. Each thread keeps an aside copy of the
  // largest range; no more threads than leave the copies within half of
  // the entries.
  const unsigned Tr = (unsigned)std::max<std::uint64_t>(
      1, std::min<std::uint64_t>({(std::uint64_t)T, (std::uint64_t)ranges,
                                  most ? entries / (2 * most) : 1}));
  std::atomic<std::size_t> next_range{0};
  run_on_threads(
      [&](unsigned, unsigned) {
        Pages<node_t> asideJ(most, "the adjacency lists");
        Pages<double> asideW(Weighted ? most : 0, "the edge weights");
        Pages<offset_t> fill(two_ends ? 2 * span : span, "the node counters");
        offset_t* pos = fill.data();
        for (;;) {
          const std::size_t R = next_range.fetch_add(1, std::memory_order_relaxed);
          if (R >= ranges) break;
          const std::uint64_t lo = (std::uint64_t)R << bits;
          const std::uint64_t hi = std::min<std::uint64_t>(N, lo + span);
          const std::size_t owners = (std::size_t)(hi - lo);
          const offset_t a = base[R], n = base[R + 1] - a;
          const std::size_t slots = two_ends ? 2 * owners : owners;
          std::fill(pos, pos + slots, offset_t(0));
          for (offset_t k = 0; k < n; ++k) ++pos[note[a + k]];
          offset_t at = a;
          for (std::size_t v = 0; v < owners; ++v) {
            r[lo + v] = at;
            if (two_ends) {
              const offset_t f = pos[2 * v], s = pos[2 * v + 1];
              pos[2 * v] = at;
              pos[2 * v + 1] = at + f;
              at += f + s;
            } else {
              const offset_t c = pos[v];
              pos[v] = at;
              at += c;
            }
          }
          if (n == 0) continue;
          std::memcpy(asideJ.data(), J + a, (std::size_t)n * sizeof(node_t));
          if constexpr (Weighted) std::memcpy(asideW.data(), W + a, (std::size_t)n * sizeof(double));
          for (offset_t k = 0; k < n; ++k) {
            const offset_t p = pos[note[a + k]]++;
            J[p] = asideJ.data()[k];
            if constexpr (Weighted) W[p] = asideW.data()[k];
          }
          notes.release(a, a + n);
        }
      },
      Tr);
  r[N] = (offset_t)entries;
  return true;
}

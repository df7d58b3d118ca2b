// The edge reader's parallel round: the common lines of a full buffer
// parsed by every thread of the run, each thread a share of the buffer that
// starts and ends at a line's end, the edges then handed over in input
// order. Included by edge_scan.h, which chooses it by name
// (scan_batches) for a buffer of at least kParallelMinBytes when the run
// has several threads; docs/threads.md says why the edges are the same.
//
// Only window_line()'s lines are parsed here: lines that every rule reads
// alike, that name no label past 10^8 and that carry nothing to warn about.
// A share stops at its first other line (a comment, a long line, anything
// the general rules read), and the round stops with it: the edges of the
// shares before it and of its own lines before that line are handed over
// and consumed, and the reader goes on from that line with the plain loop,
// which reports, warns and counts lines exactly as it always does. The
// lines after it are parsed again later, so nothing is read twice into the
// result.
#pragma once
#if defined(__SSE2__)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "textin.h"
#include "threads.h"
#include "types.h"

namespace edge_scan_detail {

// Buffers smaller than this are parsed by the plain loop alone: a round
// costs two wake-ups of the pool.
inline constexpr std::size_t kParallelMinBytes = std::size_t(1) << 18;
// Lines the plain loop reads after a round has stopped early before the
// next round is tried, so that a file with many uncommon lines does not
// pay for rounds that each end after a few lines.
inline constexpr std::uint64_t kPlainLinesAfterStop = 1 << 14;
// The edges of a share go to the receiver in batches of this size, the
// size of the plain loop's batches.
inline constexpr std::size_t kHandOver = 512;

template <bool Weighted, bool Coded>
struct ParseShare {
  // Room for the shortest lines ("0 0\n") of a share; taken uninitialised,
  // so that only the pages written are ever touched.
  std::unique_ptr<node_t[]> i, j;
  std::unique_ptr<double[]> w;
  std::unique_ptr<std::uint32_t[]> c;
  std::size_t room = 0;
  std::size_t bytes = 0, lines = 0;
  bool whole = false;  // every line of the share parsed

  // False when the memory cannot be had: the scan then goes on with the
  // plain loop alone, which needs none of it.
  bool reserve(std::size_t n) {
    if (n <= room) return true;
    try {
      i.reset(new node_t[n]);
      j.reset(new node_t[n]);
      if (Weighted) w.reset(new double[n]);
      c.reset(new std::uint32_t[n]);
    } catch (const std::bad_alloc&) {
      room = 0;
      return false;
    }
    room = n;
    return true;
  }
};

// The state of the rounds of one scan.
template <bool Weighted, bool Coded>
struct ParallelScan {
  unsigned T = thread_count();
  std::vector<ParseShare<Weighted, Coded>> shares;
  std::vector<std::size_t> bounds;
  std::uint64_t plain_lines = kPlainLinesAfterStop;  // lines read plainly since a stop

  bool wanted(const LineReader& in) const {
    return T > 1 && in.avail() >= kParallelMinBytes && plain_lines >= kPlainLinesAfterStop;
  }
};

// The common lines of [p, p + len), parsed as the plain loop parses them,
// as far as they go.
template <bool Weighted, bool Coded>
void parse_share(const char* p, std::size_t len, ParseShare<Weighted, Coded>& s) {
  const char* q = p;
  std::size_t left = len, n = 0;
  while (left) {
    double w = 0.0;
    const std::size_t k = window_line<Weighted, Coded>(q, left, s.i[n], s.j[n], w, s.c[n]);
    if (!k) break;
    if constexpr (Weighted) s.w[n] = w;
    q += k;
    left -= k;
    ++n;
  }
  s.bytes = (std::size_t)(q - p);
  s.lines = n;
  s.whole = left == 0;
}

// One round over the unread bytes of `in` up to their last newline. Hands
// the edges over with on_batch and consumes their lines; returns the number
// of edges. Sets ps.plain_lines to 0 when the round stopped early.
template <bool Weighted, bool Coded, class OnBatch>
std::uint64_t parallel_round(LineReader& in, ParallelScan<Weighted, Coded>& ps,
                             OnBatch& on_batch) {
  const char* const base = in.data();
  const std::size_t avail = in.avail();
  const void* last = memrchr(base, '\n', avail);
  if (!last) {
    ps.plain_lines = 0;
    return 0;
  }
  const std::size_t total = (std::size_t)((const char*)last - base) + 1;
  const unsigned T = ps.T;
  try {
    if (ps.shares.size() < T) ps.shares.resize(T);
    ps.bounds.assign(T + 1, total);
  } catch (const std::bad_alloc&) {
    ps.T = 1;
    return 0;
  }
  ps.bounds[0] = 0;
  // Each share ends just after the first newline at or past its even cut.
  for (unsigned t = 1; t < T; ++t) {
    std::size_t at = std::max(ps.bounds[t - 1], total / T * t);
    if (at > 0 && at < total) {
      const void* nl = std::memchr(base + at - 1, '\n', total - (at - 1));
      at = nl ? (std::size_t)((const char*)nl - base) + 1 : total;
    }
    ps.bounds[t] = std::min(at, total);
  }
  for (unsigned t = 0; t < T; ++t)
    if (!ps.shares[t].reserve((ps.bounds[t + 1] - ps.bounds[t]) / 4 + 1)) {
      ps.T = 1;
      return 0;
    }
  run_on_threads(
      [&](unsigned t, unsigned) {
        parse_share<Weighted, Coded>(base + ps.bounds[t], ps.bounds[t + 1] - ps.bounds[t],
                                     ps.shares[t]);
      },
      T);
  std::uint64_t count = 0;
  for (unsigned t = 0; t < T; ++t) {
    ParseShare<Weighted, Coded>& s = ps.shares[t];
    if (s.lines) {
      in.consume_lines(s.bytes, s.lines);
      for (std::size_t k = 0; k < s.lines; k += kHandOver) {
        const std::size_t n = std::min(kHandOver, s.lines - k);
        on_batch((const node_t*)s.i.get() + k, (const node_t*)s.j.get() + k,
                 (const double*)(Weighted ? s.w.get() + k : nullptr),
                 (const std::uint32_t*)s.c.get() + k, n);
      }
      count += s.lines;
    }
    if (!s.whole) {
      ps.plain_lines = 0;
      break;
    }
  }
  return count;
}

}  // namespace edge_scan_detail
#endif

// The pairs i < j of N nodes in row order (0 1, 0 2, ..., 0 N-1, 1 2, ...),
// one draw of the process-wide generator each, as the G(N,p) generators
// visit them, spread over the threads of the run.
//
// The sequence of pairs is cut into segments of a fixed number of pairs.
// The thread that takes segment k starts from the generator as it stood
// before the first pair, moved ahead k * size draws (PlatformRand::discard),
// so every pair meets the very draw it meets on one thread. Each segment
// writes its lines into a buffer of its own; a round of segments, one per
// thread, is written out in segment order before the next round starts,
// so the output is the one-thread output and the memory held is a round of
// buffers. At the end the generator stands where one draw per pair leaves it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "progress.h"
#include "rng.h"
#include "textout.h"
#include "threads.h"
#include "types.h"

// Pairs of the rows before row i: (N-1) + (N-2) + ... + (N-i).
inline std::uint64_t pairs_before_row(std::uint64_t N, std::uint64_t i) {
  return i * (2 * N - i - 1) / 2;
}

// The row that holds pair number x (x below N(N-1)/2).
inline node_t row_of_pair(node_t N, std::uint64_t x) {
  node_t lo = 0, hi = N - 1;  // pairs_before_row(lo) <= x < pairs_before_row(hi)
  while (hi - lo > 1) {
    const node_t mid = lo + (hi - lo) / 2;
    if (pairs_before_row(N, mid) <= x)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// The lines of one segment, in a growing buffer, with the number
// formatting of OutBuf.
class LineBuffer {
 public:
  void clear() { n_ = 0; }
  std::string_view view() const { return {buf_.data(), n_}; }
  // "i j\n"
  void put_pair(node_t i, node_t j) {
    if (buf_.size() - n_ < 24) buf_.resize(std::max<std::size_t>(4096, 2 * buf_.size()));
    char* p = buf_.data() + n_;
    p = std::to_chars(p, p + 11, (int)i).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 11, (int)j).ptr;
    *p++ = '\n';
    n_ = (std::size_t)(p - buf_.data());
  }

 private:
  std::vector<char> buf_;
  std::size_t n_ = 0;
};

// visit(draws, i, j0, len, lines) is called for stretches of one row: the
// pairs (i, j0), ..., (i, j0 + len - 1) with their draws draws[0 .. len-1],
// in order within a segment; it writes the lines of the pairs it joins.
// It runs on any thread, and must only write to `lines` (or to shared
// counts that it updates atomically). `segment` is the number of pairs of
// a segment; `bar` is updated between rounds. Stops early (returning
// false) once `out` has failed.
template <class Visit>
bool draw_pairs_on_threads(node_t N, std::uint64_t segment, FILE* out, Progress& bar,
                           Visit&& visit) {
  const std::uint64_t pairs = N < 2 ? 0 : (std::uint64_t)N * (N - 1) / 2;
  const PlatformRand start = platform_rand_state;
  const std::uint64_t segments = (pairs + segment - 1) / segment;
  const unsigned T = (unsigned)std::min<std::uint64_t>(thread_count(), std::max<std::uint64_t>(segments, 1));
  std::vector<LineBuffer> lines(T);
  OutBuf o(out);
  bool ok = true;
  for (std::uint64_t round = 0; round < segments && ok; round += T) {
    bar.update(round * segment);
    run_on_threads(
        [&](unsigned t, unsigned) {
          LineBuffer& buf = lines[t];
          buf.clear();
          const std::uint64_t k = round + t;
          if (k >= segments) return;
          PlatformRand rng = start;
          const std::uint64_t first = k * segment;
          rng.discard(first);
          std::uint64_t left = std::min(segment, pairs - first);
          node_t i = row_of_pair(N, first);
          node_t j = i + 1 + (node_t)(first - pairs_before_row(N, i));
          constexpr node_t kBlock = 4096;
          std::uint32_t draws[kBlock];
          while (left > 0) {
            node_t len = N - j;
            if (len > kBlock) len = kBlock;
            if ((std::uint64_t)len > left) len = (node_t)left;
            rng.fill(draws, len);
            visit((const std::uint32_t*)draws, i, j, len, buf);
            left -= len;
            j += len;
            if (j == N) {
              ++i;
              j = i + 1;
            }
          }
        },
        T);
    for (unsigned t = 0; t < T; ++t)
      if (!lines[t].view().empty()) o.put(lines[t].view());
    o.flush();
    ok = !std::ferror(out);
  }
  platform_rand_state = start;
  platform_rand_state.discard(pairs);
  return ok;
}

// The segment size for an expected share p of joined pairs: about 4 MB of
// lines per segment, between 2^16 and 2^22 pairs.
inline std::uint64_t pair_segment_for(double p) {
  constexpr double kBytes = 4.0 * (1 << 20), kLine = 16.0;
  const double by_output = p > 0 ? kBytes / (kLine * p) : 1e30;
  return (std::uint64_t)std::clamp(by_output, double(1 << 16), double(1 << 22));
}

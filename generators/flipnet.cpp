#include "flipnet.h"

#include <emmintrin.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "progress.h"
#include "rng.h"
#include "textout.h"
#include "threads.h"
#include "pair_draws.h"

namespace {

// "i " for the current row, written before every j of the row.
struct RowPrefix {
  char text[16];
  std::size_t len = 0;
  void set(int i) {
    char* w = std::to_chars(text, text + 12, i).ptr;
    *w++ = ' ';
    len = (std::size_t)(w - text);
  }
  std::string_view view() const { return {text, len}; }
};

inline void put_edge(OutBuf& o, const RowPrefix& row, int j) {
  o.put(row.view());
  o.put_int(j);
  o.put('\n');
}

// The hits of draws d[0 .. c-1] against threshold t, each handed to
// hit(k): a block of 32 draws is compared at once into a bit mask, four
// draws to an SSE2 comparison, and only the set bits are visited.
template <class Hit>
inline void scan_hits(const int* d, std::size_t c, int t, Hit&& hit) {
  const __m128i tv = _mm_set1_epi32(t);
  std::size_t k = 0;
  for (; k + 32 <= c; k += 32) {
    std::uint32_t mask = 0;
    for (int q = 0; q < 8; ++q) {
      const __m128i v = _mm_loadu_si128((const __m128i*)(d + k + 4 * q));
      mask |= (std::uint32_t)_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(v, tv))) << (4 * q);
    }
    while (mask) {
      hit(k + (std::size_t)__builtin_ctz(mask));
      mask &= mask - 1;
    }
  }
  for (; k < c; ++k)
    if (d[k] < t) hit(k);
}

// The pairs (row, j0 + k) of the hits, as edge lines.
inline void scan(OutBuf& o, const RowPrefix& row, int j0, const int* d, std::size_t c, int t) {
  scan_hits(d, c, t, [&](std::size_t k) { put_edge(o, row, j0 + (int)k); });
}

// The same into the lines of a segment (pair_draws.h).
inline void scan_into(LineBuffer& lines, int i, int j0, const int* d, std::size_t c, int t) {
  scan_hits(d, c, t, [&](std::size_t k) { lines.put_pair((node_t)i, (node_t)(j0 + (int)k)); });
}

// Pairs below which one thread draws them all.
constexpr std::uint64_t kPairsOnThreads = std::uint64_t(1) << 22;

}  // namespace

void flip_edges(int N, double p, FILE* out) {
  if (N < 2) return;
  const std::uint32_t T = chance_threshold(p);
  if (T == 0) return;
  // A probability of 1 or more links every pair: p = 1 passes the test of
  // every draw but RAND_MAX, and is made certain here (link_threshold);
  // its draws are still made, one per pair.
  const bool every_pair = link_threshold(p) > (std::uint32_t)PLEXUS_RAND_MAX;
  OutBuf o(out);
  RowPrefix row;
  if (T > (std::uint32_t)PLEXUS_RAND_MAX) {  // every pair
    for (int i = 0; i + 1 < N; ++i) {
      row.set(i);
      for (int j = i + 1; j < N; ++j) put_edge(o, row, j);
    }
    return;
  }
  // The draws come in blocks from the generator; a block never holds more
  // than the pairs still to visit, so the generator makes exactly one draw
  // per pair.
  constexpr std::size_t kBlock = 4096;
  int draws[kBlock];
  std::size_t have = 0, pos = 0;
  std::uint64_t left = (std::uint64_t)N * (std::uint64_t)(N - 1) / 2;  // pairs not yet drawn
  const int t = (int)T;
  const std::uint64_t pairs = left;
  Progress bar(out);
  bar.stage("pairs drawn", pairs);
  if (thread_count() > 1 && pairs >= kPairsOnThreads) {
    // Every thread draws its own segments of the pairs (pair_draws.h).
    o.flush();
    draw_pairs_on_threads(N, pair_segment_for(p), out, bar,
                          [t, every_pair](const std::uint32_t* d, node_t i, node_t j0, node_t c,
                                          LineBuffer& lines) {
                            if (every_pair)
                              for (node_t k = 0; k < c; ++k) lines.put_pair(i, j0 + k);
                            else
                              scan_into(lines, (int)i, (int)j0, (const int*)d, c, t);
                          });
    return;
  }
  for (int i = 0; i + 1 < N; ++i) {
    bar.update(pairs - left);
    row.set(i);
    int j = i + 1;
    while (j < N) {
      if (pos == have) {
        have = left < kBlock ? (std::size_t)left : kBlock;
        platform_rand_state.fill(draws, have);
        left -= have;
        pos = 0;
      }
      std::size_t c = have - pos;
      if ((std::uint64_t)c > (std::uint64_t)(N - j)) c = (std::size_t)(N - j);
      if (every_pair)
        for (std::size_t k = 0; k < c; ++k) put_edge(o, row, j + (int)k);
      else
        scan(o, row, j, draws + pos, c, t);
      pos += c;
      j += (int)c;
    }
  }
}

void usage(char** argv) {
  print_banner("flipnet", {
      "Sample an Erdos-Renyi random graph of N nodes in which every pair of distinct nodes "
      "is joined independently with edge probability p (the G(N,p) model).",
      "",
      "The output is an I,J matrix, one edge per line, the smaller label first:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   I_3 J_3",
      "   ... ...",
      "   I_K J_K",
      "(output is to stdout or to a file)",
  });
  std::printf("Usage: %s <N> <p> [<filout>]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  const int N = arg_int(argv[1]);
  const double p = arg_real(argv[2]);
  FILE* out = argc > 3 ? open_output(argv[3]) : stdout;
  seed_from_clock();
  if (N < 0) {
    std::fprintf(stderr,
                 "Error: the number of nodes N must not be negative (N = %d) -- Exiting!!!\n", N);
    return STATUS_USAGE;
  }
  begin_output(out);
  flip_edges(N, p, out);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

#include "stubmulti.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "parallel_lines.h"
#include "sidefiles.h"
#include "stubs.h"
#include "textout.h"
#include "threads.h"

namespace {
// The loop below with the edges kept in batches of kBatch pairs, formatted
// on every thread and written in order (parallel_lines.h) while the draws
// stay on the calling thread: the same draws, the same bytes.
constexpr std::size_t kBatch = std::size_t(1) << 20;

void wire_in_batches(std::uint32_t* s, std::uint32_t S, FILE* out) {
  std::vector<std::uint32_t> lo, hi;
  resize_or_die(lo, kBatch, "the edges");
  resize_or_die(hi, kBatch, "the edges");
  std::size_t n = 0;
  auto flush = [&] {
    write_lines_on_threads(out, n, 24, [&](std::size_t i, char* p) {
      p = std::to_chars(p, p + 11, (int)lo[i]).ptr;
      *p++ = ' ';
      p = std::to_chars(p, p + 11, (int)hi[i]).ptr;
      *p++ = '\n';
      return p;
    });
    n = 0;
  };
  std::uint32_t M = S;
  while (M != 0) {
    prefetch_pair_ahead<kStubsAhead>(s, M);
    const std::uint32_t a = rand_below_uniform(M);
    const std::uint32_t b = rand_below_uniform(M - 1);
    if (b == a) continue;
    const std::uint32_t x = s[a], y = s[b];
    lo[n] = x < y ? x : y;
    hi[n] = x < y ? y : x;
    if (++n == kBatch) flush();
    s[a] = s[M - 1];
    s[b] = s[M - 2];
    M -= 2;
  }
  if (n) flush();
}
}  // namespace

void sample_graph_conf_nocheck(const int* degs, int N, FILE* out) {
  const std::uint32_t S = checked_stub_total(degs, N);
  std::vector<std::uint32_t> stubs;
  alloc_stubs(stubs, S);
  if (N <= 0) return;
  std::uint32_t* const s = stubs.data();
  fill_stubs(s, degs, N);
  if (lines_on_threads(S / 2)) {
    wire_in_batches(s, S, out);
    return;
  }
  OutBuf o(out);
  // The unmatched stubs are always the first M entries.
  std::uint32_t M = S;
  while (M != 0) {
    prefetch_pair_ahead<kStubsAhead>(s, M);
    const std::uint32_t a = rand_below_uniform(M);
    const std::uint32_t b = rand_below_uniform(M - 1);  // never M-1
    if (b == a) continue;
    const std::uint32_t x = s[a], y = s[b];
    o.put_int((int)(x < y ? x : y));
    o.put(' ');
    o.put_int((int)(x < y ? y : x));
    o.put('\n');
    // Copy the last two unmatched stubs into the freed places, in this
    // order: it is right also when a or b is M-2, or a is M-1.
    s[a] = s[M - 1];
    s[b] = s[M - 2];
    M -= 2;
  }
}

void usage(char** argv) {
  print_banner("stubmulti", {
      "Sample a multigraph from the configuration model of the degree sequence given as "
      "input.",
      "",
      "The input file 'degs' holds one degree per line:",
      "   k_1",
      "   k_2",
      "   k_3",
      "   ....",
      "   k_N",
      "where k_i is the degree of the i-th node. If 'degs' is \"-\", the sequence is read "
      "from standard input.",
      "",
      "The edge list of the resulting graph is printed on standard output, one edge per "
      "line. The graph may contain self-loops and multiple edges.",
  });
  std::printf("Usage: %s <degs>\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  seed_from_clock();
  FILE* in = open_input(argv[1]);
  std::vector<int> degs;
  const int N = read_kvec(in, degs);
  std::fclose(in);
  sample_graph_conf_nocheck(degs.data(), N, stdout);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

#include "assort_r.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "banner.h"
#include "edge_scan.h"
#include "line_store.h"
#include "lowlevel.h"
#include "assort_r_bulk.h"
#include "fail.h"
#include "neigh.h"
#include "pages.h"
#include "range_counts.h"
#include "threads.h"

namespace {
using u128 = unsigned __int128;
using i128 = __int128;

// The degree sums over the nodes, equal to the sums over the edge ends:
// a node of degree k is the end x of k lines, which add k each to Sx and
// k^2 each to Sxx.
void node_sums(const std::vector<offset_t>& k, u128& s1, u128& s2) {
  for (offset_t d : k) {
    const std::uint64_t x = d;
    s1 += (u128)(x * x);
    s2 += (u128)(x * x) * x;
  }
}

// The lines read, in blocks of pages mapped for them alone: written once
// in order and read once in order, and nothing is copied as the list
// grows (pages.h). From the second block on, a block is one huge page:
// one fault instead of 512, which on one thread is most of what keeping
// the lines costs.
class Lines {
 public:
  static constexpr std::size_t kBlock = std::size_t(1) << 18;  // lines a block: 2 MiB
  struct Block {
    node_t I[kBlock];
    node_t J[kBlock];
  };
  void add(const node_t* i, const node_t* j, std::size_t n) {
    while (n) {
      if (blocks_.empty() || fill_ == kBlock) {
        const PageSize size = blocks_.empty() ? PageSize::small : PageSize::huge;
        grow_or_die([&] { blocks_.emplace_back(new Pages<Block>(1, "the edges", size)); },
                    "the edges", sizeof(Block));
        fill_ = 0;
      }
      Block& b = *blocks_.back()->data();
      const std::size_t k = std::min(n, kBlock - fill_);
      std::memcpy(b.I + fill_, i, k * sizeof(node_t));
      std::memcpy(b.J + fill_, j, k * sizeof(node_t));
      fill_ += k;
      i += k;
      j += k;
      n -= k;
    }
  }
  // Calls f(I, J, n) for the blocks in order.
  template <class F>
  void visit(F&& f) {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      Block& blk = *blocks_[b]->data();
      f(blk.I, blk.J, b + 1 == blocks_.size() ? fill_ : kBlock);
    }
  }

 private:
  std::vector<std::unique_ptr<Pages<Block>>> blocks_;
  std::size_t fill_ = 0;
};

// The sum over the lines i j of x[i] y[j], with the degrees copied into
// arrays of type D first (every degree must fit in D).
template <class D>
unsigned __int128 sum_of_products(Lines& e, const std::vector<offset_t>& kx,
                                  const std::vector<offset_t>& ky) {
  std::vector<D> dx, dy;
  resize_or_die(dx, kx.size(), "the degrees");
  for (std::size_t v = 0; v < kx.size(); ++v) dx[v] = (D)kx[v];
  const bool same = &kx == &ky;
  if (!same) {
    resize_or_die(dy, ky.size(), "the degrees");
    for (std::size_t v = 0; v < ky.size(); ++v) dy[v] = (D)ky[v];
  }
  const D* x = dx.data();
  const D* y = same ? dx.data() : dy.data();
  constexpr std::size_t kAhead = 16;
  unsigned __int128 sum = 0;
  e.visit([&](const node_t* I, const node_t* J, std::size_t n) {
    std::uint64_t part = 0;  // below 2^64: n <= 2^18 products below 2^32 (or 2^16)
    for (std::size_t t = 0; t < n; ++t) {
      if (t + kAhead < n) {
        PLEXUS_PREFETCH(&x[I[t + kAhead]]);
        PLEXUS_PREFETCH(&y[J[t + kAhead]]);
      }
      if constexpr (sizeof(D) < 4)
        part += (std::uint64_t)x[I[t]] * y[J[t]];
      else
        sum += (std::uint64_t)x[I[t]] * y[J[t]];
    }
    sum += part;
  });
  return sum;
}

// a b - c d exactly, or in long double when a product leaves 128 bits.
long double diff_of_products(u128 a, u128 b, u128 c, u128 d) {
  i128 p, q, r;
  if (a >> 126 == 0 && b >> 126 == 0 && c >> 126 == 0 && d >> 126 == 0 &&
      !__builtin_mul_overflow((i128)a, (i128)b, &p) && !__builtin_mul_overflow((i128)c, (i128)d, &q) &&
      !__builtin_sub_overflow(p, q, &r))
    return (long double)r;
  return (long double)a * (long double)b - (long double)c * (long double)d;
}
// The sum over the kept lines i j of x[i] y[j] on all threads, each
// thread a share of the chunks, its exact partial sum in a slot of its own;
// integers, so the slots may be added in any order.
template <class D>
unsigned __int128 sum_of_products_parallel(const ParallelLineCounts& e, const D* x, const D* y) {
  constexpr std::size_t kAhead = 16;
  struct alignas(128) Slot {
    unsigned __int128 sum = 0;
  };
  std::vector<Slot> slots;
  resize_or_die(slots, thread_count(), "the degrees");
  run_on_threads([&](unsigned t, unsigned T) {
    const Share s = share_of(e.chunks(), t, T);
    unsigned __int128 sum = 0;
    for (std::size_t c = s.begin; c < s.end; ++c) {
      const node_t* I = e.chunk(c).I;
      const node_t* J = e.chunk(c).J;
      const std::size_t n = e.size(c);
      for (std::size_t b = 0; b < n; b += 1 << 16) {
        const std::size_t m = std::min<std::size_t>(n, b + (1 << 16));
        std::uint64_t part = 0;  // below 2^64: 2^16 products below 2^48 (or 2^32, 2^16)
        for (std::size_t k = b; k < m; ++k) {
          if (k + kAhead < m) {
            PLEXUS_PREFETCH(&x[I[k + kAhead]]);
            PLEXUS_PREFETCH(&y[J[k + kAhead]]);
          }
          if constexpr (sizeof(D) < 4)
            part += (std::uint64_t)x[I[k]] * y[J[k]];
          else
            sum += (std::uint64_t)x[I[k]] * y[J[k]];
        }
        sum += part;
      }
    }
    slots[t].sum = sum;
  });
  unsigned __int128 sum = 0;
  for (const Slot& s : slots) sum += s.sum;
  return sum;
}

template <class D>
unsigned __int128 narrow_sum_parallel(const ParallelLineCounts& e, const std::vector<offset_t>& kx,
                                      const std::vector<offset_t>& ky, bool directed) {
  std::vector<D> dx, dy;
  resize_or_die(dx, kx.size(), "the degrees");
  if (directed) resize_or_die(dy, ky.size(), "the degrees");
  parallel_ranges(kx.size(), 1 << 16, [&](std::size_t b, std::size_t end) {
    for (std::size_t v = b; v < end; ++v) dx[v] = (D)kx[v];
    if (directed)
      for (std::size_t v = b; v < end; ++v) dy[v] = (D)ky[v];
  });
  return sum_of_products_parallel<D>(e, dx.data(), directed ? dy.data() : dx.data());
}

// With several threads: the lines counted and kept on all of them
// (line_store.h), then Sxy added up on all of them.
AssortSums read_assort_sums_parallel(FILE* f, bool directed) {
  ParallelLineCounts e(directed ? LineCount::arcs : LineCount::ends, true);
  std::uint64_t lines = scan_edge_batches<false>(
      f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
        e.add(i, j, n);
      });
  if ((directed ? lines : 2 * lines) > MAX_ENTRIES)
    fatal_too_many_entries(directed ? lines : 2 * lines);
  std::vector<offset_t> kx, ky;
  offset_t* x = nullptr;
  offset_t* y = nullptr;
  e.finish(
      [&](std::uint64_t N) {
        resize_or_die(kx, N, "the degree sequence");
        if (directed) resize_or_die(ky, N, "the degree sequence");
        x = kx.data();
        y = ky.data();
      },
      [&](std::size_t v, offset_t a, offset_t b) {
        x[v] = a;
        if (directed) y[v] = b;
      });
  AssortSums s;
  s.m = lines;
  offset_t kmax = 0;
  for (offset_t d : kx) kmax = std::max(kmax, d);
  for (offset_t d : ky) kmax = std::max(kmax, d);
  if (kmax <= 0xFF)
    s.sxy = narrow_sum_parallel<std::uint8_t>(e, kx, ky, directed);
  else if (kmax <= 0xFFFF)
    s.sxy = narrow_sum_parallel<std::uint16_t>(e, kx, ky, directed);
  else
    s.sxy = narrow_sum_parallel<offset_t>(e, kx, ky, directed);
  if (!directed) s.sxy *= 2;  // both directions of every edge
  node_sums(kx, s.sx, s.sxx);
  if (directed) {
    node_sums(ky, s.sy, s.syy);
  } else {
    s.m *= 2;  // the ordered ends
    s.sy = s.sx;
    s.syy = s.sxx;
  }
  return s;
}
}  // namespace

AssortSums read_assort_sums(FILE* f, bool directed) {
  {
    AssortSums s;
    if (read_assort_sums_bulk(f, directed, s)) return s;
  }
  if (thread_count() > 1) return read_assort_sums_parallel(f, directed);
  RangeCounts first, second;  // undirected: both ends in `first`
  Lines e;
  node_t maxl = 0;
  std::uint64_t lines = scan_edge_batches<false>(
      f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
        maxl = batch_max_label(i, j, n, maxl);
        first.cover(maxl);
        if (directed) {
          second.cover(maxl);
          first.add_labels(i, n);
          second.add_labels(j, n);
        } else {
          first.add_edges(i, j, n);
        }
        e.add(i, j, n);
      });
  if ((directed ? lines : 2 * lines) > MAX_ENTRIES)
    fatal_too_many_entries(directed ? lines : 2 * lines);
  const node_t N = lines ? maxl + 1 : 0;
  std::vector<offset_t> kx, ky;
  first.finish(kx, N);
  if (directed) second.finish(ky, N);
  AssortSums s;
  s.m = lines;
  // Sxy over the lines, each product below 2^64. The degrees of the ends
  // are read at random: in the narrowest type that holds the largest
  // degree (one byte for most sparse graphs), so that they stay in the
  // nearest caches, and requested a few lines ahead.
  offset_t kmax = 0;
  for (offset_t d : kx) kmax = std::max(kmax, d);
  for (offset_t d : ky) kmax = std::max(kmax, d);
  if (kmax <= 0xFF)
    s.sxy = sum_of_products<std::uint8_t>(e, kx, directed ? ky : kx);
  else if (kmax <= 0xFFFF)
    s.sxy = sum_of_products<std::uint16_t>(e, kx, directed ? ky : kx);
  else
    s.sxy = sum_of_products<offset_t>(e, kx, directed ? ky : kx);
  if (!directed) s.sxy *= 2;  // both directions of every edge
  node_sums(kx, s.sx, s.sxx);
  if (directed) {
    node_sums(ky, s.sy, s.syy);
  } else {
    s.m *= 2;  // the ordered ends
    s.sy = s.sx;
    s.syy = s.sxx;
  }
  return s;
}

double assort_r(const AssortSums& s) {
  const long double num = diff_of_products(s.m, s.sxy, s.sx, s.sy);
  const long double vx = diff_of_products(s.m, s.sxx, s.sx, s.sx);
  const long double vy = diff_of_products(s.m, s.syy, s.sy, s.sy);
  if (!(vx > 0) || !(vy > 0)) return NAN;
  if (s.sx == s.sy && s.sxx == s.syy) return (double)(num / vx);
  return (double)(num / (std::sqrt(vx) * std::sqrt(vy)));
}

void usage(char** argv) {
  print_banner("assort_r", {
      "Compute the degree assortativity coefficient r of Newman: the Pearson correlation "
      "of the degrees at the two ends of an edge.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input. Every line counts "
      "as an edge, a repeated one as often as it occurs, and a self-loop adds 2 to the "
      "degree of its node.",
      "",
      "With DIR the lines are arcs I -> J and r correlates the out-degree of I with the "
      "in-degree of J.",
      "",
      "The output is one line with r, or nan when every edge end has the same degree.",
  });
  std::printf("Usage: %s <graph_in> [DIR]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  const bool directed = argc > 2 && my_strcasecmp(argv[2], "dir") == 0;
  const AssortSums s = read_assort_sums(in, directed);
  std::fclose(in);
  const double r = assort_r(s);
  if (std::isnan(r))
    std::printf("nan\n");
  else
    std::printf("%.14g\n", r);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

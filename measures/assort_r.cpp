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
#include "fail.h"
#include "kvec_bulk.h"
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
// A file read on every thread (edge_bulk.h): the threads that parse the
// lines count their labels (kvec_bulk.h) and keep them in blocks of their
// own; the sums are then added on every thread, each thread a share of the
// blocks and of the nodes, its exact partial sums in a slot of its own.
class AssortBulk {
 public:
  explicit AssortBulk(bool directed) : directed_(directed), counts_(directed) {}
  bool reserve() { return counts_.reserve(); }

  void threads(unsigned T) {
    counts_.threads(T);
    grow_or_die([&] { kept_.reset(new Kept[T]); }, "the edges", T * sizeof(Kept));
    T_ = T;
  }
  void bulk(unsigned t, std::uint64_t key, const node_t* i, const node_t* j, const double* w,
            const std::uint32_t* c, std::size_t n) {
    counts_.bulk(t, key, i, j, w, c, n);
    kept_[t].add(i, j, n);
  }
  void done(unsigned t) { counts_.done(t); }
  void serial(std::uint64_t key, const node_t* i, const node_t* j, const double* w,
              const std::uint32_t* c, std::size_t n) {
    counts_.serial(key, i, j, w, c, n);
    kept_[0].add(i, j, n);
  }

  AssortSums sums(std::uint64_t lines) {
    const unsigned T = T_;
    AssortSums s;
    s.m = lines;
    const node_t N = lines ? counts_.max_label() + 1 : 0;
    // Undirected: the degree of v at v; directed: k_out(v) at 2v, k_in(v)
    // at 2v + 1.
    const offset_t* const c = counts_.counts();
    const std::size_t step = directed_ ? 2 : 1, in_at = directed_ ? 1 : 0;
    struct alignas(128) Slot {
      u128 sx = 0, sxx = 0, sy = 0, syy = 0, sxy = 0;
      offset_t kmax = 0;
    };
    std::vector<Slot> slots;
    resize_or_die(slots, T, "the degrees");
    run_on_threads([&](unsigned t, unsigned TT) {
      const Share sh = share_of(N, t, TT);
      Slot& sl = slots[t];
      for (std::size_t v = sh.begin; v < sh.end; ++v) {
        const std::uint64_t x = c[step * v], y = c[step * v + in_at];
        sl.sx += (u128)(x * x);
        sl.sxx += (u128)(x * x) * x;
        sl.sy += (u128)(y * y);
        sl.syy += (u128)(y * y) * y;
        sl.kmax = std::max(sl.kmax, (offset_t)std::max(x, y));
      }
    }, T);
    offset_t kmax = 0;
    for (const Slot& sl : slots) {
      s.sx += sl.sx, s.sxx += sl.sxx, s.sy += sl.sy, s.syy += sl.syy;
      kmax = std::max(kmax, sl.kmax);
    }
    if (kmax <= 0xFF)
      s.sxy = products<std::uint8_t>(c, N, T);
    else if (kmax <= 0xFFFF)
      s.sxy = products<std::uint16_t>(c, N, T);
    else
      s.sxy = products<offset_t>(c, N, T);
    if (!directed_) {
      s.sxy *= 2;  // both directions of every edge
      s.m *= 2;    // the ordered ends
    }
    return s;
  }

 private:
  // The lines a thread kept, in blocks of pages of their own.
  struct alignas(128) Kept {
    static constexpr std::size_t kBlock = std::size_t(1) << 18;  // 2 MiB
    struct Block {
      node_t I[kBlock], J[kBlock];
    };
    std::vector<std::unique_ptr<Pages<Block>>> blocks;
    std::size_t fill = kBlock;
    void add(const node_t* i, const node_t* j, std::size_t n) {
      while (n) {
        if (fill == kBlock) {
          // One huge page a block: a few faults a block instead of 512.
          grow_or_die([&] {
            blocks.reserve(blocks.size() + 1);
            blocks.emplace_back(new Pages<Block>(1, "the edges", PageSize::huge));
          }, "the edges", sizeof(Block));
          fill = 0;
        }
        const std::size_t k = std::min(n, kBlock - fill);
        Block& b = *blocks.back()->data();
        std::memcpy(b.I + fill, i, k * sizeof(node_t));
        std::memcpy(b.J + fill, j, k * sizeof(node_t));
        fill += k, i += k, j += k, n -= k;
      }
    }
    std::size_t size(std::size_t b) const { return b + 1 == blocks.size() ? fill : kBlock; }
  };

  // The sum over the kept lines of x[i] y[j], the degrees copied into
  // arrays of type D first; the blocks handed out in turn.
  template <class D>
  u128 products(const offset_t* c, node_t N, unsigned T) {
    std::vector<D> dx, dy;
    resize_or_die(dx, N, "the degrees");
    if (directed_) resize_or_die(dy, N, "the degrees");
    parallel_ranges(N, 1 << 16, [&](std::size_t b, std::size_t e) {
      if (directed_) {
        for (std::size_t v = b; v < e; ++v) dx[v] = (D)c[2 * v], dy[v] = (D)c[2 * v + 1];
      } else {
        for (std::size_t v = b; v < e; ++v) dx[v] = (D)c[v];
      }
    });
    const D* x = dx.data();
    const D* y = directed_ ? dy.data() : dx.data();
    std::vector<std::pair<unsigned, std::size_t>> all;
    for (unsigned t = 0; t < T; ++t)
      for (std::size_t b = 0; b < kept_[t].blocks.size(); ++b) all.emplace_back(t, b);
    struct alignas(128) Slot {
      u128 sum = 0;
    };
    std::vector<Slot> slots;
    resize_or_die(slots, T, "the degrees");
    alignas(128) std::atomic<std::size_t> next{0};
    run_on_threads([&](unsigned t, unsigned) {
      u128 sum = 0;
      for (;;) {
        const std::size_t a = next.fetch_add(1, std::memory_order_relaxed);
        if (a >= all.size()) break;
        const Kept& k = kept_[all[a].first];
        const std::size_t b = all[a].second, n = k.size(b);
        const node_t* I = k.blocks[b]->data()->I;
        const node_t* J = k.blocks[b]->data()->J;
        constexpr std::size_t kAhead = 16;
        std::uint64_t part = 0;  // below 2^64: 2^18 products below 2^32 (or 2^16)
        for (std::size_t e = 0; e < n; ++e) {
          if (e + kAhead < n) {
            PLEXUS_PREFETCH(&x[I[e + kAhead]]);
            PLEXUS_PREFETCH(&y[J[e + kAhead]]);
          }
          if constexpr (sizeof(D) < 4)
            part += (std::uint64_t)x[I[e]] * y[J[e]];
          else
            sum += (std::uint64_t)x[I[e]] * y[J[e]];
        }
        sum += part;
      }
      slots[t].sum = sum;
    }, T);
    u128 sum = 0;
    for (const Slot& sl : slots) sum += sl.sum;
    return sum;
  }

  bool directed_;
  BulkLabelCounts counts_;
  std::unique_ptr<Kept[]> kept_;
  unsigned T_ = 0;
};

// True when `f` was read on every thread, with the sums in s.
bool read_assort_sums_bulk(FILE* f, bool directed, AssortSums& s) {
  if (!bulk_readable(f)) return false;
  AssortBulk b(directed);
  if (!b.reserve()) return false;
  const std::uint64_t lines = scan_edges_bulk<false, false>(f, b);
  if ((directed ? lines : 2 * lines) > MAX_ENTRIES)
    fatal_too_many_entries(directed ? lines : 2 * lines);
  s = b.sums(lines);
  return true;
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

#include "assort_r_bulk.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fail.h"
#include "kvec_bulk.h"
#include "lowlevel.h"
#include "pages.h"
#include "threads.h"

namespace {
using u128 = unsigned __int128;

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
  // The lines a thread kept, in blocks of pages of their own, packed: a
  // batch of lines whose labels need at most w bits is a segment of
  // records of r = ceil(2w / 8) bytes, the little-endian i + j 2^w (5
  // bytes a line below a million nodes instead of 8), so that fewer pages
  // are cleared, written and read again.
  struct alignas(128) Kept {
    static constexpr std::size_t kBlock = std::size_t(1) << 21;  // bytes: 2 MiB
    // Bytes after a segment that its last record's 8-byte store may write.
    static constexpr std::size_t kSlack = 8;
    struct Block {
      unsigned char b[kBlock];
    };
    struct Segment {
      std::uint32_t block, at, n;  // block, byte offset in it, lines
      std::uint32_t w;             // bits a label
    };
    std::vector<std::unique_ptr<Pages<Block>>> blocks;
    std::vector<Segment> segments;
    std::size_t fill = kBlock;
    void add(const node_t* i, const node_t* j, std::size_t n) {
      node_t any = 0;
      for (std::size_t k = 0; k < n; ++k) any |= i[k] | j[k];
      const unsigned w = any ? (unsigned)std::bit_width(any) : 1;
      const std::size_t r = (2 * w + 7) / 8;
      while (n) {
        if (fill + r + kSlack > kBlock) {
          // One huge page a block: a few faults a block instead of 512.
          grow_or_die([&] {
            blocks.reserve(blocks.size() + 1);
            blocks.emplace_back(new Pages<Block>(1, "the edges", PageSize::huge));
          }, "the edges", sizeof(Block));
          fill = 0;
        }
        const std::size_t k = std::min(n, (kBlock - kSlack - fill) / r);
        grow_or_die([&] {
          segments.push_back({(std::uint32_t)(blocks.size() - 1), (std::uint32_t)fill,
                              (std::uint32_t)k, w});
        }, "the edges", sizeof(Segment));
        unsigned char* p = blocks.back()->data()->b + fill;
        for (std::size_t e = 0; e < k; ++e) {
          const std::uint64_t v = (std::uint64_t)i[e] | (std::uint64_t)j[e] << w;
          std::memcpy(p + e * r, &v, 8);
        }
        fill += k * r, i += k, j += k, n -= k;
      }
    }
  };

  // The sum over the kept lines of x[i] y[j], the degrees copied into
  // arrays of type D first; the segments handed out in turn.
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
    std::size_t total = 0;
    for (unsigned t = 0; t < T; ++t) total += kept_[t].segments.size();
    grow_or_die([&] { all.reserve(total); }, "the edges", total * sizeof(all[0]));
    for (unsigned t = 0; t < T; ++t)
      for (std::size_t g = 0; g < kept_[t].segments.size(); ++g) all.emplace_back(t, g);
    struct alignas(128) Slot {
      u128 sum = 0;
    };
    std::vector<Slot> slots;
    resize_or_die(slots, T, "the degrees");
    alignas(128) std::atomic<std::size_t> next{0};
    run_on_threads([&](unsigned t, unsigned) {
      u128 sum = 0;
      for (;;) {
        // A few segments at a time.
        const std::size_t a0 = next.fetch_add(4, std::memory_order_relaxed);
        if (a0 >= all.size()) break;
        for (std::size_t a = a0; a < std::min(all.size(), a0 + 4); ++a) {
          const Kept& k = kept_[all[a].first];
          const Kept::Segment& sg = k.segments[all[a].second];
          const unsigned char* p = k.blocks[sg.block]->data()->b + sg.at;
          const std::size_t n = sg.n, r = (2 * sg.w + 7) / 8;
          const unsigned w = sg.w;
          const std::uint64_t mask = (std::uint64_t(1) << w) - 1;
          constexpr std::size_t kAhead = 16;
          std::uint64_t part = 0;  // below 2^64: n < 2^21 products below 2^32 (or 2^16)
          for (std::size_t e = 0; e < n; ++e) {
            std::uint64_t v;
            if (e + kAhead < n) {
              std::memcpy(&v, p + (e + kAhead) * r, 8);
              PLEXUS_PREFETCH(&x[v & mask]);
              PLEXUS_PREFETCH(&y[(v >> w) & mask]);
            }
            std::memcpy(&v, p + e * r, 8);
            const std::uint64_t i = v & mask, j = (v >> w) & mask;
            if constexpr (sizeof(D) < 4)
              part += (std::uint64_t)x[i] * y[j];
            else
              sum += (std::uint64_t)x[i] * y[j];
          }
          sum += part;
        }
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

}  // namespace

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

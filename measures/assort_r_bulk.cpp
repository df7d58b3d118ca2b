#include "assort_r_bulk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fail.h"
#include "kvec_bulk.h"
#include "lowlevel.h"
#include "edge_scan.h"
#include "threads.h"

namespace {
using u128 = unsigned __int128;

// A file read on every thread (edge_bulk.h): the threads that parse the
// lines count their labels (kvec_bulk.h) and note where each batch of
// lines they parsed begins and how many lines it has; the few lines read
// on the calling thread (those that need the general rules) are kept.
// Sxy, which needs the degrees of both ends of every line, is then added
// up in a second pass on every thread that parses the noted batches again
// from the file mapped anew: the lines are never stored, so that no memory
// grows with the edges (storing them cost more, in pages to clear, than
// parsing them twice). Every sum is an exact integer, each thread's in a
// slot of its own, so the order of the additions does not matter.
class AssortBulk {
 public:
  explicit AssortBulk(bool directed) : directed_(directed), counts_(directed) {}
  bool reserve() { return counts_.reserve(); }

  void threads(unsigned T) {
    counts_.threads(T);
    grow_or_die([&] { noted_.reset(new Noted[T]); }, "the edges", T * sizeof(Noted));
    T_ = T;
  }
  void bulk(unsigned t, std::uint64_t key, const node_t* i, const node_t* j, const double* w,
            const std::uint32_t* c, std::size_t n) {
    counts_.bulk(t, key, i, j, w, c, n);
    noted_[t].batches.push_back({key, n});
  }
  void done(unsigned t) { counts_.done(t); }
  void serial(std::uint64_t key, const node_t* i, const node_t* j, const double* w,
              const std::uint32_t* c, std::size_t n) {
    counts_.serial(key, i, j, w, c, n);
    kept_.add(i, j, n);
  }

  // The sums, with `fd` standing where the scan began (`at`) so that the
  // batches can be parsed again.
  AssortSums sums(std::uint64_t lines, int fd, off_t at) {
    const unsigned T = T_;
    AssortSums s;
    s.m = lines;
    const node_t N = lines ? counts_.max_label() + 1 : 0;
    // Undirected: the degree of v at v; directed: k_out(v) at 2v, k_in(v)
    // at 2v + 1.
    const offset_t* const c = counts_.counts();
    const std::size_t step = directed_ ? 2 : 1, in_at = directed_ ? 1 : 0;
    struct alignas(128) Slot {
      u128 sx = 0, sxx = 0, sy = 0, syy = 0;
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
      s.sxy = products<std::uint8_t>(c, N, T, fd, at);
    else if (kmax <= 0xFFFF)
      s.sxy = products<std::uint16_t>(c, N, T, fd, at);
    else
      s.sxy = products<offset_t>(c, N, T, fd, at);
    if (!directed_) {
      s.sxy *= 2;  // both directions of every edge
      s.m *= 2;    // the ordered ends
    }
    return s;
  }

 private:
  // A batch of lines parsed on a thread: its offset in the mapped bytes
  // and its number of lines, all of them common lines (edge_bulk.h).
  struct Batch {
    std::uint64_t at;
    std::size_t n;
  };
  struct alignas(128) Noted {
    std::vector<Batch> batches;  // in increasing offsets
  };
  // The lines of the calling thread, in blocks (few, unless the file is
  // full of uncommon lines).
  struct Kept {
    static constexpr std::size_t kBlock = std::size_t(1) << 16;
    struct Block {
      node_t I[kBlock], J[kBlock];
    };
    std::vector<std::unique_ptr<Block>> blocks;
    std::size_t fill = kBlock;
    void add(const node_t* i, const node_t* j, std::size_t n) {
      while (n) {
        if (fill == kBlock) {
          grow_or_die([&] {
            blocks.reserve(blocks.size() + 1);
            blocks.emplace_back(new Block);
          }, "the edges", sizeof(Block));
          fill = 0;
        }
        const std::size_t k = std::min(n, kBlock - fill);
        Block& b = *blocks.back();
        std::memcpy(b.I + fill, i, k * sizeof(node_t));
        std::memcpy(b.J + fill, j, k * sizeof(node_t));
        fill += k, i += k, j += k, n -= k;
      }
    }
  };

  // The sum over the lines of x[i] y[j], the degrees copied into arrays of
  // type D first: the kept lines on the calling thread, the batches parsed
  // again on every thread, in groups of batches handed out in turn whose
  // mapped pages are given back once parsed.
  template <class D>
  u128 products(const offset_t* c, node_t N, unsigned T, int fd, off_t at) {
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
    u128 sum = 0;
    for (std::size_t b = 0; b < kept_.blocks.size(); ++b) {
      const std::size_t n = b + 1 == kept_.blocks.size() ? kept_.fill : Kept::kBlock;
      const node_t* I = kept_.blocks[b]->I;
      const node_t* J = kept_.blocks[b]->J;
      for (std::size_t e = 0; e < n; ++e) sum += (std::uint64_t)x[I[e]] * y[J[e]];
    }
    std::vector<Batch> all;
    std::size_t total = 0;
    for (unsigned t = 0; t < T; ++t) total += noted_[t].batches.size();
    grow_or_die([&] { all.reserve(total); }, "the edges", total * sizeof(Batch));
    for (unsigned t = 0; t < T; ++t) {
      all.insert(all.end(), noted_[t].batches.begin(), noted_[t].batches.end());
      std::vector<Batch>().swap(noted_[t].batches);
    }
    if (all.empty()) return sum;
    std::sort(all.begin(), all.end(), [](const Batch& a, const Batch& b) { return a.at < b.at; });
    // The batches' bytes read again by pread into a buffer of each
    // thread: no page of the file is mapped, so there are no faults and no
    // pages to give back.
    const int file = fd;
    struct stat st;
    if (fstat(file, &st) != 0) changed();
    const std::uint64_t size = st.st_size > at ? (std::uint64_t)(st.st_size - at) : 0;
    constexpr std::size_t M = LineReader::kMaxLine, kPad = LineReader::kPadding;
    constexpr std::size_t kBuf = edge_bulk_detail::kBulkBatch * M;
    struct alignas(128) Slot {
      u128 sum = 0;
    };
    std::vector<Slot> slots;
    resize_or_die(slots, T, "the degrees");
    alignas(128) std::atomic<std::size_t> next{0};
    alignas(128) std::atomic<bool> bad{false};
    run_on_threads([&](unsigned t, unsigned) {
      using namespace edge_scan_detail;
      std::unique_ptr<char[]> buf(new char[kBuf + kPad]);
      std::unique_ptr<node_t[]> ends(new node_t[2 * edge_bulk_detail::kBulkBatch]);
      char* const q = buf.get();
      node_t* const I = ends.get();
      node_t* const J = I + edge_bulk_detail::kBulkBatch;
      u128 sum = 0;
      for (;;) {
        const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= all.size()) break;
        // The batch's lines end before the next batch begins, and each
        // is at most M bytes long.
        const std::uint64_t from = all[k].at;
        std::uint64_t to = std::min<std::uint64_t>(size, from + all[k].n * M);
        if (k + 1 < all.size()) to = std::min<std::uint64_t>(to, all[k + 1].at);
        std::size_t got = 0;
        while (from + got < to) {
          const ssize_t r = pread(file, q + got, to - from - got, at + (off_t)(from + got));
          if (r < 0 && errno == EINTR) continue;
          if (r <= 0) break;
          got += (std::size_t)r;
        }
        std::memset(q + got, 0, kPad);
        // The lines parsed first, then their products, the degrees of the
        // ends requested a few lines ahead.
        const std::size_t n = all[k].n;
        std::size_t pos = 0;
        for (std::size_t l = 0; l < n; ++l) {
          double w;
          std::uint32_t code;
          std::size_t len = window_line<false>(q + pos, got - pos, I[l], J[l], w, code);
          if (!len) len = fast_line<false>(q + pos, got - pos, I[l], J[l], w, code);
          // What the first pass parsed here is gone: the file changed.
          if (!len || I[l] >= N || J[l] >= N) [[unlikely]] {
            bad.store(true, std::memory_order_relaxed);
            slots[t].sum = sum;
            return;
          }
          pos += len;
        }
        constexpr std::size_t kAhead = 16;
        std::uint64_t part = 0;  // below 2^64: at most kBulkBatch products below 2^32 (or 2^16)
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
    if (bad.load()) changed();
    for (const Slot& sl : slots) sum += sl.sum;
    return sum;
  }

  [[noreturn]] static void changed() {
    std::fprintf(stderr, "Error reading input: the file changed while it was read -- Exiting!!!\n");
    fatal_exit(STATUS_OPEN);
  }

  bool directed_;
  BulkLabelCounts counts_;
  std::unique_ptr<Noted[]> noted_;
  Kept kept_;
  unsigned T_ = 0;
};

}  // namespace

bool read_assort_sums_bulk(FILE* f, bool directed, AssortSums& s) {
  if (!bulk_readable(f)) return false;
  AssortBulk b(directed);
  if (!b.reserve()) return false;
  const int fd = fileno(f);
  const off_t at = lseek(fd, 0, SEEK_CUR);
  const std::uint64_t lines = scan_edges_bulk<false, false>(f, b);
  if ((directed ? lines : 2 * lines) > MAX_ENTRIES)
    fatal_too_many_entries(directed ? lines : 2 * lines);
  s = b.sums(lines, fd, at);
  return true;
}

// The node coefficients of triad_w, shared with clust_k.
#include "triad_w.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <memory>

#include "fail.h"
#include "lowlevel.h"
#include "pages.h"
#include "parallel_lines.h"
#include "slap.h"
#include "textout.h"
#include "threads.h"

TriadScratch::TriadScratch(node_t N, unsigned threads) : n(N) {
  const std::size_t words = ((std::size_t)N + 63) / 64;
  grow_or_die([&] { w.reset(new double[N ? N : 1]); }, "the clustering scratch",
              (unsigned long long)N * sizeof(double));
  grow_or_die([&] { bits.reset(new std::uint64_t[words ? words : 1]); }, "the clustering scratch",
              (unsigned long long)words * sizeof(std::uint64_t));
  // Shares of at least 32768 nodes (a quarter of a megabyte of w).
  const unsigned T =
      (unsigned)std::max<std::size_t>(1, std::min<std::size_t>(threads, (std::size_t)N >> 15));
  double* pw = w.get();
  std::uint64_t* pb = bits.get();
  auto zero = [&](unsigned t, unsigned Tn) {
    const Share a = share_of(N, t, Tn), b = share_of(words, t, Tn);
    std::fill(pw + a.begin, pw + a.end, 0.0);
    std::fill(pb + b.begin, pb + b.end, std::uint64_t(0));
  };
  if (T > 1)
    run_on_threads(zero, T);
  else
    zero(0, 1);
}

namespace {
// A node is treated as dense when its neighbours are at least this fraction
// (1 / kDenseShare) of all nodes: then about as many entries h close a
// triangle as do not, and a branch on each of them would mostly mispredict.
constexpr std::uint64_t kDenseShare = 16;

// Lists shorter than this are always scanned.
constexpr offset_t kSortedMin = 64;
constexpr std::uint64_t kNotSorted = ~std::uint64_t(0);

// The list of j sorted by label (then position), built on first use.
const std::uint64_t* sorted_list(const node_t* J_slap, const offset_t* r_slap, node_t j,
                                 TriadScratch& s) {
  if (s.sorted_at.empty()) {
    resize_or_die(s.sorted_at, s.n, "the sorted lists");
    std::fill(s.sorted_at.begin(), s.sorted_at.end(), kNotSorted);
  }
  if (s.sorted_at[j] == kNotSorted) {
    const offset_t jb = r_slap[j], kj = r_slap[j + 1] - jb;
    const std::size_t at = s.sorted.size();
    resize_or_die(s.sorted, at + kj, "the sorted lists");
    for (offset_t q = 0; q < kj; ++q) s.sorted[at + q] = (std::uint64_t)J_slap[jb + q] << 32 | q;
    std::sort(s.sorted.begin() + (std::ptrdiff_t)at, s.sorted.end());
    s.sorted_at[j] = at;
  }
  return s.sorted.data() + s.sorted_at[j];
}
}  // namespace

// Kept out of line: every form of the node loop (one thread, several, the
// sampling) then runs the very same instructions, so that even the sign of
// a NaN, which depends on the order of the operands the compiler chose for
// an addition of two NaNs, does not depend on the thread count.
[[gnu::noinline]] double triad_w_node(const node_t* J_slap, const offset_t* r_slap,
                                      const double* W_slap, node_t /*N*/, node_t i,
                                      TriadScratch& s, int& k) {
  const offset_t b = r_slap[i], e = r_slap[i + 1];
  k = (int)(e - b);
  // Below degree 2 the coefficient is 0 whatever T is; a leaf of a hub would
  // otherwise scan the hub's whole list.
  if (k <= 1) return 0.0;
  double* w = s.w.get();

  // w(i, h) for every neighbour h, added in list order from 0.0 exactly as
  // the scan of the list of i adds them, and the strength in the same pass.
  double str = 0.0;
  for (offset_t p = b; p < e; ++p) {
    w[J_slap[p]] += W_slap[p];
    str += W_slap[p];
  }
  // Keep w(i, h) only where h closes a triangle (h != i and w(i, h) > 0);
  // everywhere else the entry reads 0 and adds nothing. Idempotent, so
  // repeated neighbours are harmless. The bit of h says the same in an
  // array small enough to stay in cache while the lists of the neighbours
  // are scanned.
  std::uint64_t* bits = s.bits.get();
  if (s.closing.size() < (std::size_t)k) resize_or_die(s.closing, k, "the clustering scratch");
  std::size_t nclosing = 0;
  for (offset_t p = b; p < e; ++p) {
    const node_t h = J_slap[p];
    const double v = w[h];
    const bool closes = h != i && v > 0;
    w[h] = closes ? v : 0.0;
    const std::uint64_t bit = std::uint64_t(1) << (h & 63);
    if (closes && !(bits[h >> 6] & bit)) {
      bits[h >> 6] |= bit;
      s.closing[nclosing++] = h;
    }
  }

  // T in the order of the literal double loop: entries j of i, then the
  // entries h of j. No contribution is -0.0 (w(i, h) > 0) and T starts at
  // +0.0, so T is never -0.0 and adding +0.0 leaves it unchanged; the dense
  // form relies on that to drop the test without changing a bit.
  double T = 0.0;
  if (nclosing == 0) {
    // Nothing closes a triangle: T stays 0.
  } else if ((std::uint64_t)k * kDenseShare >= s.n) {
    // Room for the longest list of the graph, made once, so that the loop
    // below calls nothing (a call would make T and w_ij leave their
    // registers for the stack in every turn).
    if (s.c.empty()) {
      offset_t longest = 1;
      for (node_t v = 0; v < s.n; ++v) longest = std::max(longest, r_slap[v + 1] - r_slap[v]);
      resize_or_die(s.c, longest, "the clustering scratch");
    }
    double* c = s.c.data();
    for (offset_t p = b; p < e; ++p) {
      const node_t j = J_slap[p];
      const double wij = W_slap[p];
      const offset_t jb = r_slap[j], je = r_slap[j + 1];
      // Gather the contributions of the list of j without branches ...
      std::size_t n = 0;
      for (offset_t q = jb; q < je; ++q) {
        const double v = w[J_slap[q]];
        c[n] = (wij + v) / 2;
        n += v > 0;
      }
      // ... and add them one by one, in list order.
      for (std::size_t t = 0; t < n; ++t) T += c[t];
    }
  } else {
    for (offset_t p = b; p < e; ++p) {
      const node_t j = J_slap[p];
      const double wij = W_slap[p];
      const offset_t jb = r_slap[j], kj = r_slap[j + 1] - jb;
      if (kj >= kSortedMin && nclosing * 2 * (std::bit_width(kj) + 1) < kj) {
        // A long list and few closing nodes: find the positions of each
        // closing node in the sorted list of j, then add in list order.
        const std::uint64_t* sl = sorted_list(J_slap, r_slap, j, s);
        s.found.clear();
        for (std::size_t t = 0; t < nclosing; ++t) {
          const std::uint64_t h = s.closing[t];
          for (const std::uint64_t* x = std::lower_bound(sl, sl + kj, h << 32);
               x < sl + kj && *x >> 32 == h; ++x)
            s.found.push_back(*x << 32 | h);  // position, then label
        }
        std::sort(s.found.begin(), s.found.end());
        for (std::uint64_t f : s.found) T += (wij + w[(node_t)f]) / 2;
      } else {
        for (offset_t q = jb; q < jb + kj; ++q) {
          const node_t h = J_slap[q];
          if (bits[h >> 6] >> (h & 63) & 1) T += (wij + w[h]) / 2;
        }
      }
    }
  }

  for (offset_t p = b; p < e; ++p) {
    w[J_slap[p]] = 0.0;
    bits[J_slap[p] >> 6] = 0;
  }
  return T / ((k - 1) * str);
}

namespace {
// The lists of the neighbours of a node lie anywhere in J_slap; on a large
// sparse graph reaching them costs two cache misses per neighbour (the
// offset, then the list), which is most of the time of the whole loop. Nodes
// ahead of the current one have their neighbours' offsets, and then their
// lists, requested early so that the misses overlap. Only the first entries
// of a node are looked at: a hub's list is long enough to hide its own.
constexpr node_t kAheadOffsets = 8, kAheadLists = 4;
constexpr offset_t kAheadEntries = 32;

// Nodes a thread must have at least for a pass over the nodes to be split
// (waking a thread costs about as much as a few hundred sparse nodes).
constexpr std::size_t kNodesPerThread = 1024;
// Stretches of nodes of the full computation handed out to the threads as
// they free up: small, so that a few hubs at the end do not leave the other
// threads idle.
constexpr std::size_t kStretchFull = 256;
// The edges directed by label where the sum of the squared degrees is at
// most this many times the entries.
constexpr std::uint64_t kLabelOrderShare = 32;
// Nodes of the full computation below which thread 0 does them all, unless
// their work (the entries of their neighbours' lists) is at least
// kParallelWork.
constexpr std::uint64_t kParallelFull = 4096;
constexpr std::uint64_t kParallelWork = std::uint64_t(1) << 21;

// The threads of a pass over n items.
unsigned threads_for(std::size_t n) {
  const unsigned T = thread_count();
  if (T < 2 || n < 2 * kNodesPerThread) return 1;
  return (unsigned)std::min<std::size_t>(T, n / kNodesPerThread);
}

// A counter of its own cache line, for the stretches handed out.
struct alignas(128) Taken {
  std::atomic<std::size_t> next{0};
};

// A per-thread total, on a cache line of its own.
struct alignas(128) PartSum {
  std::uint64_t v = 0;
};

// Marks a node from any thread: every writer stores the same 1.
inline void set_mark(std::uint8_t* mark, node_t v) {
  std::atomic_ref<std::uint8_t>(mark[v]).store(1, std::memory_order_relaxed);
}

// Most wedges of a large sparse graph close nothing: on a random graph
// almost no node has a single contribution, and its T stays exactly +0.0.
// A node can have one only through a triangle i-j-h of distinct nodes,
// through a self-loop of its own (j = i) or through a neighbour with a
// self-loop (h = j). The triangles are listed with every edge directed from
// the lower to the higher (degree, label), which bounds the work by the
// number of edges times the square root of that number and reads short
// lists; the full computation then runs for the marked nodes only. Where
// no node has a large degree (the sum of the squared degrees is a small
// multiple of the entries), the edges are directed by label alone: the
// listing then reads lists as short, and the directed lists are made
// without looking up the degree of every neighbour. Two passes, each on
// every thread (the directed lists with the self-loops and their
// neighbourhoods, then the listing); the marks are a union, the same
// whichever thread sets them.
template <bool ByLabel>
void mark_triangles(const node_t* J_slap, const offset_t* r_slap, node_t N, std::uint8_t* mk) {
  auto above = [r_slap](node_t u, node_t v) {
    if constexpr (ByLabel) {
      (void)r_slap;
      return u < v;
    } else {
      const offset_t du = r_slap[u + 1] - r_slap[u], dv = r_slap[v + 1] - r_slap[v];
      return du < dv || (du == dv && u < v);
    }
  };
  // The directed lists, in one pass: the share of nodes [b, e) of a thread
  // writes the lists of its nodes one after the other from out[r_slap[b]]
  // on (the directed entries of a share are at most its entries), and the
  // span of the list of u into ro[u]. Both arrays are written, never read
  // first, by the thread that will read them most, so that their pages are
  // taken there. Huge pages: the listing reads both at random, and giving
  // back their thousands of small pages at the end took 2.5 ms of the 18
  // of the marks on 5M edges.
  struct Span {
    offset_t begin, end;
  };
  const offset_t K = r_slap[N];
  Pages<Span> ro(N, "the directed lists", PageSize::huge);
  Pages<node_t> out(K, "the directed lists", PageSize::huge);
  const unsigned T = threads_for(N);
  // 1. Directed lists, and the self-loops with their neighbourhoods.
  run_on_threads(
      [&](unsigned t, unsigned Tn) {
        const Share sh = share_of(N, t, Tn);
        offset_t at = r_slap[sh.begin];
        for (node_t u = (node_t)sh.begin; u < (node_t)sh.end; ++u) {
          bool loop = false;
          ro[u].begin = at;
          for (offset_t p = r_slap[u]; p < r_slap[u + 1]; ++p) {
            const node_t v = J_slap[p];
            out[at] = v;
            at += above(u, v);
            loop |= v == u;
          }
          ro[u].end = at;
          if (loop)  // u itself is among its neighbours
            for (offset_t p = r_slap[u]; p < r_slap[u + 1]; ++p) set_mark(mk, J_slap[p]);
        }
      },
      T);
  // 2. u < v < x in that order and u -> v, v -> x, u -> x: a triangle.
  const node_t* O = out.data();
  const Span* R = ro.data();
  Taken taken;
  constexpr std::size_t kStretch = 1024;
  run_on_threads(
      [&](unsigned, unsigned) {
        std::vector<std::uint64_t> bits;
        resize_or_die(bits, ((std::size_t)N + 63) / 64, "the triangle marks");
        for (;;) {
          const std::size_t b = taken.next.fetch_add(kStretch, std::memory_order_relaxed);
          if (b >= N) break;
          const node_t e = (node_t)std::min<std::size_t>(N, b + kStretch);
          for (node_t u = (node_t)b; u < e; ++u) {
            if (N - u > kAheadOffsets) {
              const Span v = R[u + kAheadOffsets];
              for (offset_t p = v.begin; p < std::min(v.end, v.begin + kAheadEntries); ++p)
                PLEXUS_PREFETCH(&R[O[p]]);
            }
            if (N - u > kAheadLists) {
              const Span v = R[u + kAheadLists];
              for (offset_t p = v.begin; p < std::min(v.end, v.begin + kAheadEntries); ++p)
                PLEXUS_PREFETCH(&O[R[O[p]].begin]);
            }
            const Span su = R[u];
            for (offset_t p = su.begin; p < su.end; ++p)
              bits[O[p] >> 6] |= std::uint64_t(1) << (O[p] & 63);
            bool any = false;
            for (offset_t p = su.begin; p < su.end; ++p) {
              const node_t v = O[p];
              for (offset_t q = R[v].begin; q < R[v].end; ++q) {
                const node_t x = O[q];
                if (bits[x >> 6] >> (x & 63) & 1) {
                  set_mark(mk, v);
                  set_mark(mk, x);
                  any = true;
                }
              }
            }
            if (any) set_mark(mk, u);
            for (offset_t p = su.begin; p < su.end; ++p) bits[O[p] >> 6] = 0;
          }
        }
      },
      T);
}

// The nodes that can have a contribution, marked (mark_triangles), the
// edges directed by label where no node has a large degree.
std::vector<std::uint8_t> nodes_with_possible_triangles(const node_t* J_slap,
                                                        const offset_t* r_slap, node_t N) {
  std::vector<std::uint8_t> mark;
  resize_or_die(mark, N, "the triangle marks");
  const unsigned T = threads_for(N);
  std::vector<PartSum> part(T);
  run_on_threads(
      [&](unsigned t, unsigned Tn) {
        const Share sh = share_of(N, t, Tn);
        std::uint64_t q = 0;
        for (node_t i = (node_t)sh.begin; i < (node_t)sh.end; ++i) {
          const std::uint64_t k = r_slap[i + 1] - r_slap[i];
          q += k * k;
        }
        part[t].v = q;
      },
      T);
  std::uint64_t squares = 0;
  for (const PartSum& p : part) squares += p.v;
  if (squares <= kLabelOrderShare * (std::uint64_t)r_slap[N])
    mark_triangles<true>(J_slap, r_slap, N, mark.data());
  else
    mark_triangles<false>(J_slap, r_slap, N, mark.data());
  return mark;
}

// Whether listing the triangles first is likely to pay: the coefficients of
// a spread of sample nodes (computed exactly, as the node loop will again)
// are mostly 0. A NaN counts as a node with contributions.
bool few_nodes_close(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                     node_t N, TriadScratch& s) {
  constexpr node_t kSample = 256;
  if (N < 4 * kSample) return false;
  // Average degree of N / 16 or more: triangles everywhere.
  if ((std::uint64_t)r_slap[N] * 16 >= (std::uint64_t)N * N) return false;
  unsigned tried = 0, closing = 0;
  for (node_t t = 0; t < kSample && closing * 4 <= kSample; ++t) {
    const node_t i = (node_t)((std::uint64_t)t * N / kSample);
    if (r_slap[i + 1] - r_slap[i] < 2) continue;
    int k;
    const double c = triad_w_node(J_slap, r_slap, W_slap, N, i, s, k);
    ++tried;
    closing += !(c == 0);
  }
  return closing * 4 <= tried;
}

}  // namespace

namespace {

// C_i = T / ((k_i - 1) s_i) of a node whose T is +0.0 (0 when k_i <= 1).
inline double without_triangles(const offset_t* r_slap, const double* W_slap, node_t i) {
  const offset_t k = r_slap[i + 1] - r_slap[i];
  return k <= 1 ? 0.0 : 0.0 / ((int)(k - 1) * strength(r_slap, W_slap, (int)i));
}

// Requests the offsets of the neighbours of v, or their lists, early.
#define PLEXUS_AHEAD_OFFSETS(v)                                                     \
  do {                                                                              \
    const offset_t pe_ = std::min(r_slap[(v) + 1], r_slap[v] + kAheadEntries);     \
    for (offset_t p_ = r_slap[v]; p_ < pe_; ++p_) PLEXUS_PREFETCH(&r_slap[J_slap[p_]]); \
  } while (0)
#define PLEXUS_AHEAD_LISTS(v)                                                       \
  do {                                                                              \
    const offset_t pe_ = std::min(r_slap[(v) + 1], r_slap[v] + kAheadEntries);     \
    for (offset_t p_ = r_slap[v]; p_ < pe_; ++p_)                                   \
      PLEXUS_PREFETCH(&J_slap[r_slap[J_slap[p_]]]);                                 \
  } while (0)

// A thread's nodes of the full computation, in node order.
struct alignas(128) FullNodes {
  std::vector<node_t> v;
};

}  // namespace

namespace {

// C_i by the full computation of the n nodes at(0), ..., at(n - 1), on
// thread 0 with scratch s when T is 1, else in stretches to whichever of T
// threads is free, each with scratch of its own (thread 0 with s). The
// stretches are small enough that every thread gets several.
template <class At>
void full_nodes(const node_t* J_slap, const offset_t* r_slap, const double* W_slap, node_t N,
                std::size_t n, At at, TriadScratch& s, unsigned T, double* c) {
  if (T <= 1) {
    for (std::size_t x = 0; x < n; ++x) {
      // (Written out here: in a helper of their own, the compiler would
      // take the prefetches for a call without effect and drop them.)
      if (n - x > kAheadOffsets) PLEXUS_AHEAD_OFFSETS(at(x + kAheadOffsets));
      if (n - x > kAheadLists) PLEXUS_AHEAD_LISTS(at(x + kAheadLists));
      int k;
      c[at(x)] = triad_w_node(J_slap, r_slap, W_slap, N, at(x), s, k);
    }
    return;
  }
  const std::size_t stretch =
      std::max<std::size_t>(1, std::min<std::size_t>(kStretchFull, n / (8 * (std::size_t)T)));
  Taken taken;
  run_on_threads(
      [&](unsigned t, unsigned) {
        std::unique_ptr<TriadScratch> own;
        TriadScratch* sc = &s;
        for (;;) {
          const std::size_t b = taken.next.fetch_add(stretch, std::memory_order_relaxed);
          if (b >= n) break;
          if (!own && t != 0) {
            own = std::make_unique<TriadScratch>(N);
            sc = own.get();
          }
          const std::size_t e = std::min<std::size_t>(n, b + stretch);
          for (std::size_t x = b; x < e; ++x) {
            if (e - x > kAheadOffsets) PLEXUS_AHEAD_OFFSETS(at(x + kAheadOffsets));
            if (e - x > kAheadLists) PLEXUS_AHEAD_LISTS(at(x + kAheadLists));
            int k;
            c[at(x)] = triad_w_node(J_slap, r_slap, W_slap, N, at(x), *sc, k);
          }
        }
      },
      T);
}

}  // namespace

void triad_w_coefficients(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                          node_t N, double* c) {
  if (N == 0) return;
  const unsigned T = threads_for(N);
  // Scratch of thread 0, zeroed on every thread.
  TriadScratch s(N, T);
  const bool all = !few_nodes_close(J_slap, r_slap, W_slap, N, s);

  if (all) {
    // Every node takes the full computation (degree below 2 gives 0 at
    // once). Its work, the entries of the neighbours' lists, is the sum of
    // the squared degrees: a small graph of dense nodes is worth the
    // threads too.
    unsigned Tf = T;
    if (Tf == 1 && thread_count() > 1 && N > 1) {
      std::uint64_t work = 0;
      for (node_t i = 0; i < N && work < kParallelWork; ++i) {
        const std::uint64_t k = r_slap[i + 1] - r_slap[i];
        work += k * k;
      }
      if (work >= kParallelWork) Tf = (unsigned)std::min<std::size_t>(thread_count(), N);
    }
    full_nodes(J_slap, r_slap, W_slap, N, N, [](std::size_t x) { return (node_t)x; }, s, Tf, c);
    return;
  }

  // Few nodes can close a triangle: the marked ones of degree 2 or more
  // take the full computation, the others only their strength. Each thread
  // takes a share of the nodes and keeps its marked ones, in node order,
  // with the entries of their neighbours' lists (the work they will take).
  const std::vector<std::uint8_t> mark = nodes_with_possible_triangles(J_slap, r_slap, N);
  std::vector<FullNodes> part(T);
  std::vector<PartSum> work(T);
  run_on_threads(
      [&](unsigned t, unsigned Tn) {
        const Share sh = share_of(N, t, Tn);
        std::vector<node_t>& mine = part[t].v;
        std::uint64_t entries = 0;
        for (node_t i = (node_t)sh.begin; i < (node_t)sh.end; ++i) {
          if (mark[i] && r_slap[i + 1] - r_slap[i] >= 2) {
            mine.push_back(i);
            for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p)
              entries += r_slap[J_slap[p] + 1] - r_slap[J_slap[p]];
          } else {
            c[i] = without_triangles(r_slap, W_slap, i);
          }
        }
        work[t].v = entries;
      },
      T);
  std::vector<node_t> full;
  std::size_t nfull = 0;
  std::uint64_t entries = 0;
  for (const FullNodes& p : part) nfull += p.v.size();
  for (const PartSum& w : work) entries += w.v;
  resize_or_die(full, nfull, "the clustering nodes");
  nfull = 0;
  for (FullNodes& p : part) {
    std::copy(p.v.begin(), p.v.end(), full.begin() + (std::ptrdiff_t)nfull);
    nfull += p.v.size();
    std::vector<node_t>().swap(p.v);
  }
  const node_t* F = full.data();
  // Thread 0 alone for few marked nodes of little work: scratch for every
  // thread would cost more than these.
  const unsigned Tf =
      nfull >= 2 && (nfull >= kParallelFull || entries >= kParallelWork)
          ? (unsigned)std::min<std::size_t>(thread_count(), nfull)
          : 1;
  full_nodes(J_slap, r_slap, W_slap, N, nfull, [F](std::size_t x) { return F[x]; }, s, Tf, c);
}

#undef PLEXUS_AHEAD_OFFSETS
#undef PLEXUS_AHEAD_LISTS

void triad_w_nodes(const node_t* J_slap, const offset_t* r_slap, const double* W_slap, node_t N,
                   void (*on_node)(void*, node_t, offset_t, double), void* ctx) {
  std::unique_ptr<double[]> c;
  grow_or_die([&] { c.reset(new double[N ? N : 1]); }, "the clustering coefficients",
              (unsigned long long)N * sizeof(double));
  triad_w_coefficients(J_slap, r_slap, W_slap, N, c.get());
  // The count itself: k, an int, turns negative from 2^31 entries on.
  for (node_t i = 0; i < N; ++i) on_node(ctx, i, r_slap[i + 1] - r_slap[i], c[i]);
}

double avg_triad_w(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                   node_t N, int show, FILE* detail) {
  std::unique_ptr<double[]> c;
  grow_or_die([&] { c.reset(new double[N ? N : 1]); }, "the clustering coefficients",
              (unsigned long long)N * sizeof(double));
  const double* C = c.get();
  triad_w_coefficients(J_slap, r_slap, W_slap, N, c.get());
  if (show) {
    // "%d %u %0.14g\n": the label, k_i and C_i.
    if (lines_on_threads(N)) {
      write_lines_on_threads(detail, N, 96, [r_slap, C](std::size_t i, char* p) {
        p = std::to_chars(p, p + 11, (int)i).ptr;
        *p++ = ' ';
        p = std::to_chars(p, p + 10, r_slap[i + 1] - r_slap[i]).ptr;
        *p++ = ' ';
        p = write_g(p, C[i], 14);
        *p++ = '\n';
        return p;
      });
    } else {
      OutBuf o(detail);
      for (node_t i = 0; i < N; ++i) {
        o.put_int((int)i);
        o.put(' ');
        o.put_int(r_slap[i + 1] - r_slap[i]);
        o.put(' ');
        o.put_g(C[i], 14);
        o.put('\n');
      }
    }
  }
  double sum = 0.0;
  for (node_t i = 0; i < N; ++i) sum += C[i];
  return sum / N;
}

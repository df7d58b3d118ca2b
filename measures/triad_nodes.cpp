// The node coefficients of triad_w, shared with clust_k.
#include "triad_w.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "fail.h"
#include "lowlevel.h"
#include "slap.h"
#include "textout.h"
#include "threads.h"

TriadScratch::TriadScratch(node_t N) {
  resize_or_die(w, N, "the clustering scratch");
  resize_or_die(bits, ((std::size_t)N + 63) / 64, "the clustering scratch");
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
    resize_or_die(s.sorted_at, s.w.size(), "the sorted lists");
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

double triad_w_node(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                    node_t /*N*/, node_t i, TriadScratch& s, int& k) {
  const offset_t b = r_slap[i], e = r_slap[i + 1];
  k = (int)(e - b);
  // Below degree 2 the coefficient is 0 whatever T is; a leaf of a hub would
  // otherwise scan the hub's whole list.
  if (k <= 1) return 0.0;
  double* w = s.w.data();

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
  std::uint64_t* bits = s.bits.data();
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
  } else if ((std::uint64_t)k * kDenseShare >= s.w.size()) {
    for (offset_t p = b; p < e; ++p) {
      const node_t j = J_slap[p];
      const double wij = W_slap[p];
      const offset_t jb = r_slap[j], je = r_slap[j + 1];
      if (s.c.size() < je - jb) resize_or_die(s.c, je - jb, "the clustering scratch");
      double* c = s.c.data();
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
// Nodes of the full computation below which one thread does it all, and
// the stretch of nodes a thread takes at a time (small enough that a few
// hubs do not leave the other threads idle at the end).
constexpr std::size_t kParallelMin = 4096;
constexpr std::size_t kStretch = 256;
}  // namespace

namespace {

// Most wedges of a large sparse graph close nothing: on a random graph
// almost no node has a single contribution, and its T stays exactly +0.0.
// A node can have one only through a triangle i-j-h of distinct nodes,
// through a self-loop of its own (j = i) or through a neighbour with a
// self-loop (h = j). The triangles are listed with every edge directed from
// the lower to the higher (degree, label), which bounds the work by the
// number of edges times the square root of that number and reads short
// lists; the full computation then runs for the marked nodes only.
std::vector<std::uint8_t> nodes_with_possible_triangles(const node_t* J_slap,
                                                        const offset_t* r_slap, node_t N) {
  std::vector<std::uint8_t> mark;
  resize_or_die(mark, N, "the triangle marks");
  auto above = [r_slap](node_t u, node_t v) {
    const offset_t du = r_slap[u + 1] - r_slap[u], dv = r_slap[v + 1] - r_slap[v];
    return du < dv || (du == dv && u < v);
  };
  // The directed lists, and the self-loops with their neighbourhoods.
  std::vector<offset_t> ro;
  resize_or_die(ro, (std::size_t)N + 1, "the directed lists");
  ro[0] = 0;
  for (node_t u = 0; u < N; ++u) {
    offset_t up = 0;
    bool loop = false;
    for (offset_t p = r_slap[u]; p < r_slap[u + 1]; ++p) {
      up += above(u, J_slap[p]);
      loop |= J_slap[p] == u;
    }
    ro[u + 1] = ro[u] + up;
    if (loop)  // u itself is among its neighbours
      for (offset_t p = r_slap[u]; p < r_slap[u + 1]; ++p) mark[J_slap[p]] = 1;
  }
  std::vector<node_t> out;
  resize_or_die(out, ro[N], "the directed lists");
  for (node_t u = 0; u < N; ++u) {
    offset_t at = ro[u];
    for (offset_t p = r_slap[u]; p < r_slap[u + 1]; ++p)
      if (above(u, J_slap[p])) out[at++] = J_slap[p];
  }
  // u < v < x in that order and u -> v, v -> x, u -> x: a triangle.
  std::vector<std::uint64_t> bits;
  resize_or_die(bits, ((std::size_t)N + 63) / 64, "the triangle marks");
  const node_t* O = out.data();
  const offset_t* R = ro.data();
  for (node_t u = 0; u < N; ++u) {
    if (N - u > kAheadOffsets) {
      const node_t v = u + kAheadOffsets;
      for (offset_t p = R[v]; p < std::min(R[v + 1], R[v] + kAheadEntries); ++p)
        PLEXUS_PREFETCH(&R[O[p]]);
    }
    if (N - u > kAheadLists) {
      const node_t v = u + kAheadLists;
      for (offset_t p = R[v]; p < std::min(R[v + 1], R[v] + kAheadEntries); ++p)
        PLEXUS_PREFETCH(&O[R[O[p]]]);
    }
    for (offset_t p = R[u]; p < R[u + 1]; ++p) bits[O[p] >> 6] |= std::uint64_t(1) << (O[p] & 63);
    for (offset_t p = R[u]; p < R[u + 1]; ++p) {
      const node_t v = O[p];
      for (offset_t q = R[v]; q < R[v + 1]; ++q) {
        const node_t x = O[q];
        if (bits[x >> 6] >> (x & 63) & 1) mark[u] = mark[v] = mark[x] = 1;
      }
    }
    for (offset_t p = R[u]; p < R[u + 1]; ++p) bits[O[p] >> 6] = 0;
  }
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

void triad_w_nodes(const node_t* J_slap, const offset_t* r_slap, const double* W_slap, node_t N,
                   void (*on_node)(void*, node_t, offset_t, double), void* ctx) {
  TriadScratch s(N);
  // The nodes that take the full computation, in increasing order; the
  // others have T = +0.0 and C_i = 0 / ((k_i - 1) s_i).
  std::vector<node_t> full;
  const bool all = !few_nodes_close(J_slap, r_slap, W_slap, N, s);
  if (!all) {
    std::vector<std::uint8_t> mark = nodes_with_possible_triangles(J_slap, r_slap, N);
    for (node_t i = 0; i < N; ++i)
      if (mark[i] && r_slap[i + 1] - r_slap[i] >= 2) full.push_back(i);
  }
  const std::size_t nfull = all ? N : full.size();
  auto full_node = [&](std::size_t t) { return all ? (node_t)t : full[t]; };

  // With several threads the coefficients of the full computation are
  // computed first, side by side (each thread with scratch of its own,
  // taking stretches of nodes as it frees up), each into its own slot; the
  // loop below then hands them out in node order, so every receiver sees
  // the same doubles in the same order.
  std::vector<double> ready;
  const unsigned T = nfull >= kParallelMin ? thread_count() : 1;
  if (T > 1) {
    resize_or_die(ready, nfull, "the clustering coefficients");
    std::atomic<std::size_t> taken{0};
    run_on_threads(
        [&](unsigned t, unsigned) {
          TriadScratch own(t == 0 ? 0 : N);
          TriadScratch& sc = t == 0 ? s : own;
          for (;;) {
            const std::size_t b = taken.fetch_add(kStretch, std::memory_order_relaxed);
            if (b >= nfull) break;
            const std::size_t e = std::min(nfull, b + kStretch);
            for (std::size_t x = b; x < e; ++x) {
              if (e - x > kAheadOffsets) {
                const node_t v = full_node(x + kAheadOffsets);
                const offset_t pe = std::min(r_slap[v + 1], r_slap[v] + kAheadEntries);
                for (offset_t p = r_slap[v]; p < pe; ++p) PLEXUS_PREFETCH(&r_slap[J_slap[p]]);
              }
              if (e - x > kAheadLists) {
                const node_t v = full_node(x + kAheadLists);
                const offset_t pe = std::min(r_slap[v + 1], r_slap[v] + kAheadEntries);
                for (offset_t p = r_slap[v]; p < pe; ++p)
                  PLEXUS_PREFETCH(&J_slap[r_slap[J_slap[p]]]);
              }
              int k;
              ready[x] = triad_w_node(J_slap, r_slap, W_slap, N, full_node(x), sc, k);
            }
          }
        },
        T);
  }

  std::size_t next = 0;  // the next node of the full computation
  for (node_t i = 0; i < N; ++i) {
    int k;
    double c;
    if (!ready.empty() && next < nfull && full_node(next) == i) {
      k = (int)(r_slap[i + 1] - r_slap[i]);
      c = ready[next++];
    } else if (next < nfull && full_node(next) == i) {
      // (Written out here: in a helper of their own, the compiler would take
      // the prefetches for a call without effect and drop them.)
      if (nfull - next > kAheadOffsets) {
        const node_t v = full_node(next + kAheadOffsets);
        const offset_t e = std::min(r_slap[v + 1], r_slap[v] + kAheadEntries);
        for (offset_t p = r_slap[v]; p < e; ++p) PLEXUS_PREFETCH(&r_slap[J_slap[p]]);
      }
      if (nfull - next > kAheadLists) {
        const node_t v = full_node(next + kAheadLists);
        const offset_t e = std::min(r_slap[v + 1], r_slap[v] + kAheadEntries);
        for (offset_t p = r_slap[v]; p < e; ++p) PLEXUS_PREFETCH(&J_slap[r_slap[J_slap[p]]]);
      }
      c = triad_w_node(J_slap, r_slap, W_slap, N, i, s, k);
      ++next;
    } else {
      k = (int)(r_slap[i + 1] - r_slap[i]);
      c = k <= 1 ? 0.0 : 0.0 / ((k - 1) * strength(r_slap, W_slap, (int)i));
    }
    // The count itself: k, an int, turns negative from 2^31 entries on.
    on_node(ctx, i, r_slap[i + 1] - r_slap[i], c);
  }
}

namespace {
struct MeanOfNodes {
  OutBuf o;
  int show;
  double sum = 0.0;
};

void add_node(void* ctx, node_t i, offset_t k, double c) {
  MeanOfNodes& m = *static_cast<MeanOfNodes*>(ctx);
  if (m.show) {
    m.o.put_int((int)i);
    m.o.put(' ');
    m.o.put_int(k);
    m.o.put(' ');
    m.o.put_g(c, 14);
    m.o.put('\n');
  }
  m.sum += c;
}
}  // namespace

double avg_triad_w(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                   node_t N, int show, FILE* detail) {
  MeanOfNodes m{OutBuf(detail), show};
  triad_w_nodes(J_slap, r_slap, W_slap, N, add_node, &m);
  return m.sum / N;
}


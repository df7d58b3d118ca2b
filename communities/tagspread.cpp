#include "tagspread.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "args.h"
#include "banner.h"
#include "fail.h"
#include "lowlevel.h"
#include "neigh.h"
#include "progress.h"
#include "draws.h"
#include "slap.h"
#include "textout.h"
#include "parallel_lines.h"
#include "threads.h"

int compare_label_freq_reverse(const LabelFreq& a, const LabelFreq& b) {
  // The sign of b.freq - a.freq, without the overflow of the difference.
  return (b.freq > a.freq) - (b.freq < a.freq);
}

NeighLabels::NeighLabels(node_t N) : n_labels(N) {}

namespace {
constexpr node_t kNone = 0xffffffffu;

// The label search proper, for d >= 1, with its draw r already made.
// Counts the labels in the table indexed by label while keeping the
// distinct ones in order of first appearance; `a` and `best` follow the
// number of labels at the running maximum and the first of them to get
// there. The tied labels, taken in order of first appearance, are exactly
// the leading records that a stable sort by decreasing freq leaves, so
// r mod a picks the same label as the sort would. Only the entries touched
// are reset.
inline node_t most_common(const node_t* nb, unsigned d, const node_t* label, NeighLabels& s,
                          std::uint32_t r) {
  if (s.freq.empty()) resize_or_die(s.freq, s.n_labels, "the label counts");
  std::uint32_t* freq = s.freq.data();
  if (s.seen.size() < d) resize_or_die(s.seen, d, "the neighbour labels");
  node_t* seen = s.seen.data();
  unsigned n = 0;
  std::uint32_t max = 0, a = 0;
  node_t best = kNone;
  for (unsigned k = 0; k < d; ++k) {
    node_t l = label[nb[k]];
    std::uint32_t f = ++freq[l];
    seen[n] = l;
    n += f == 1;
    // f grows by one at a time: above the maximum means one above it.
    bool up = f > max;
    a = up ? 1 : a + (f == max);
    best = up ? l : best;
    max = up ? f : max;
  }
  r %= a;
  if (a == 1) {
    for (unsigned k = 0; k < n; ++k) freq[seen[k]] = 0;
    return best;
  }
  // The r-th label (from 0) among those at the maximum, in order of first
  // appearance.
  node_t chosen = kNone;
  for (unsigned k = 0; k < n; ++k) {
    node_t l = seen[k];
    if (freq[l] == max && r-- == 0) chosen = l;
    freq[l] = 0;
  }
  return chosen;
}

// Per-community tallies of the modularity: `inside` counts the entries
// whose two ends are in the community (2 e_g), `ends` the entries of its
// members (a_g). Both are integers below 2^32, so the sums are exact and
// equal to the halves and degrees added up one by one in double precision.
struct Tally {
  std::uint32_t inside;
  std::uint32_t ends;
};

// The modularity from the tallies of communities 0 .. nc-1, added in
// community order. A community without members adds exactly +0.0 (and Q
// is never -0.0), so it is skipped. With `reset` the tallies are zeroed.
double sum_modularity(Tally* t, node_t nc, offset_t K, bool reset) {
  double Q = 0;
  double k = (double)K;
  for (node_t g = 0; g < nc; ++g) {
    if (t[g].ends == 0) continue;
    double x = (double)t[g].ends / k;
    Q += (double)t[g].inside / k - x * x;
    if (reset) t[g] = Tally{0, 0};
  }
  return Q;
}

// Adds the tallies of the partition given by the labels (each below the
// size of t) to t: one pass over the entries.
void add_tallies(const node_t* J_slap, const offset_t* r_slap, node_t N, const node_t* label,
                 Tally* t) {
  constexpr node_t kAhead = 16;  // the tally of the node kAhead ahead is fetched
  for (node_t i = 0; i < N; ++i) {
    if (i + kAhead < N) PLEXUS_PREFETCH_W(t + label[i + kAhead]);
    node_t g = label[i];
    offset_t b = r_slap[i], e = r_slap[i + 1];
    std::uint32_t in = 0;
    for (offset_t p = b; p < e; ++p) in += label[J_slap[p]] == g;
    t[g].ends += e - b;
    t[g].inside += in;
  }
}

// Graphs of at least this many nodes have their tallies counted and their
// synchronous sweeps run on every thread of the run.
constexpr node_t kThreadedNodes = node_t(1) << 14;
bool threaded(node_t N) { return N >= kThreadedNodes && thread_count() > 1; }

// add_tallies on every thread: the entries of each node inside its
// community are counted side by side into a slot per node, then added to
// the tallies in node order. The tallies are integers (sums modulo 2^32),
// so they end as add_tallies leaves them.
void add_tallies_threaded(const node_t* J_slap, const offset_t* r_slap, node_t N,
                          const node_t* label, Tally* t) {
  std::vector<std::uint32_t> inside;
  resize_or_die(inside, N, "the modularity tallies");
  parallel_ranges(N, 4096, [&](std::size_t b, std::size_t e) {
    for (node_t i = (node_t)b; i < (node_t)e; ++i) {
      const node_t g = label[i];
      std::uint32_t in = 0;
      for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p) in += label[J_slap[p]] == g;
      inside[i] = in;
    }
  });
  for (node_t i = 0; i < N; ++i) {
    Tally& x = t[label[i]];
    x.ends += r_slap[i + 1] - r_slap[i];
    x.inside += inside[i];
  }
}

void tallies(const node_t* J_slap, const offset_t* r_slap, node_t N, const node_t* label,
             Tally* t) {
  if (threaded(N))
    add_tallies_threaded(J_slap, r_slap, N, label, t);
  else
    add_tallies(J_slap, r_slap, N, label, t);
}

// Tally changes of the moves of one sweep, applied a few moves late so that
// the two tallies of a move can be fetched meanwhile. Integer additions
// commute, so the tallies end as if every move were applied at once.
class PendingMoves {
 public:
  explicit PendingMoves(Tally* t) : t_(t) {}
  // Node of degree d moves from `from` to `to`; c_from and c_to are its
  // entries into the two communities before the move, self its self-loop
  // entries. Its c_from entries leave 2 c_from - self inside entries behind
  // (a self-loop entry has one end only); its c_to entries bring
  // 2 c_to + self.
  void add(node_t from, node_t to, std::uint32_t c_from, std::uint32_t c_to, std::uint32_t self,
           std::uint32_t d) {
    if (n_ == kLag) {
      apply(ring_[head_]);
    } else {
      ++n_;
    }
    PLEXUS_PREFETCH_W(t_ + from);
    PLEXUS_PREFETCH_W(t_ + to);
    ring_[head_] = Move{from, to, 2 * c_from - self, 2 * c_to + self, d};
    head_ = (head_ + 1) % kLag;
  }
  // Applies the moves still pending.
  void flush() {
    for (unsigned k = 0; k < n_; ++k) apply(ring_[(head_ + kLag - n_ + k) % kLag]);
    n_ = 0;
  }

 private:
  struct Move {
    node_t from, to;
    std::uint32_t out, in, d;
  };
  static constexpr unsigned kLag = 16;
  void apply(const Move& m) {
    t_[m.from].inside -= m.out;
    t_[m.from].ends -= m.d;
    t_[m.to].inside += m.in;
    t_[m.to].ends += m.d;
  }
  Tally* t_;
  Move ring_[kLag];
  unsigned head_ = 0, n_ = 0;
};

// Bit of a visiting-order entry that marks a node without neighbours
// (labels use 31 bits).
constexpr node_t kLonely = 0x80000000u;

// Largest degree whose labels the sweep counts in registers.
constexpr unsigned kSmall = 32;

#if defined(__SSE2__)
inline unsigned popcount32(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0fu;
  return (x * 0x01010101u) >> 24;
}

// The label search for 2 <= d <= 4V on the gathered labels L[0 .. 4V-1]
// (L[k] = kNone for k >= d, never a label), with the draw r. Counts every
// position's label against all positions at once (count[k] = how often
// L[k] occurs), then takes the positions at the maximum. The first
// appearances among them, in position order, are the tied records in order
// of first appearance, as in most_common().
template <unsigned V>
inline node_t most_common_small(const node_t* L, unsigned d, std::uint32_t r) {
  static_assert(V % 2 == 0 && V <= 8, "positions come in 16-bit pairs of vectors, 32 at most");
  __m128i v[V], c[V];
  for (unsigned i = 0; i < V; ++i) {
    v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(L) + i);
    c[i] = _mm_setzero_si128();
  }
  for (unsigned k = 0; k < d; ++k) {
    __m128i b = _mm_set1_epi32((int)L[k]);
    for (unsigned i = 0; i < V; ++i) c[i] = _mm_sub_epi32(c[i], _mm_cmpeq_epi32(b, v[i]));
  }
  // Counts are at most 32: 16-bit lanes, positions in order.
  __m128i p[V / 2];
  for (unsigned i = 0; i < V / 2; ++i) p[i] = _mm_packs_epi32(c[2 * i], c[2 * i + 1]);
  __m128i m = p[0];
  for (unsigned i = 1; i < V / 2; ++i) m = _mm_max_epi16(m, p[i]);
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
  unsigned max = (unsigned)_mm_cvtsi128_si32(m) & 0xffffu;
  __m128i mm = _mm_set1_epi16((short)max);
  // Bit k of `at`: position k has a label at the maximum.
  std::uint32_t at = 0;
  for (unsigned i = 0; i < V / 2; i += 2) {
    __m128i lo = _mm_cmpeq_epi16(p[i], mm);
    __m128i hi = i + 1 < V / 2 ? _mm_cmpeq_epi16(p[i + 1], mm) : _mm_setzero_si128();
    at |= (std::uint32_t)_mm_movemask_epi8(_mm_packs_epi16(lo, hi)) << (8 * i);
  }
  unsigned n_at = popcount32(at);
  if (max == 1) {  // all distinct: every position is a first appearance
    for (r %= n_at; r; --r) at &= at - 1;
    return L[__builtin_ctz(at)];
  }
  if (n_at == max) return L[__builtin_ctz(at)];  // one label at the maximum
  unsigned t = r % (n_at / max);
  node_t found[2 * V];
  unsigned nf = 0;
  for (;; at &= at - 1) {
    node_t l = L[__builtin_ctz(at)];
    bool again = false;
    for (unsigned k = 0; k < nf; ++k) again |= found[k] == l;
    if (again) continue;
    if (nf == t) return l;
    found[nf++] = l;
  }
}

// Gathers the labels of the d <= 4V neighbours and searches them.
template <unsigned V>
inline node_t search_small(const node_t* nb, unsigned d, const node_t* lab, std::uint32_t r) {
  alignas(16) node_t L[4 * V];
  __m128i none = _mm_set1_epi32(-1);
  for (unsigned i = 0; i < V; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(L) + i, none);
  for (unsigned k = 0; k < d; ++k) L[k] = lab[nb[k]];
  return most_common_small<V>(L, d, r);
}
#endif

// The label search for d >= 1 with its draw r: one record needs no count,
// small neighbourhoods are counted in registers, larger ones in the table.
[[gnu::always_inline]] inline node_t search(const node_t* nb, unsigned d, const node_t* lab,
                                            NeighLabels& scratch, std::uint32_t r) {
  if (d == 1) return lab[nb[0]];  // one record: r mod 1 = 0
#if defined(__SSE2__)
  if (d <= 8) return search_small<2>(nb, d, lab, r);
  if (d <= 16) return search_small<4>(nb, d, lab, r);
  if (d <= kSmall) return search_small<8>(nb, d, lab, r);
#endif
  return most_common(nb, d, lab, scratch, r);
}

// Prefetch distance of the sweep, in visits: the offsets of the node
// 3 kAhead visits ahead, its list at 2 kAhead and the labels of its
// neighbours (and its own) at kAhead are requested so that they have
// arrived by the time of the visit.
constexpr node_t kAhead = 8;

// Part of a sweep: the visits order[hi-1] .. order[lo] with the tie-break
// draws of those visits, reading `lab` and writing `out` (the same array
// for asynchronous update). Returns the flips; with Track the tallies t
// follow every change (asynchronous update only). A sweep is its parts
// from hi = N down to lo = 0, in that order.
template <bool Async, bool Track>
std::uint64_t sweep(const node_t* J_slap, const offset_t* r_slap, node_t lo, node_t hi,
                    const node_t* order, const std::uint32_t* draw, node_t* lab, node_t* out,
                    NeighLabels& scratch, Tally* t) {
  std::uint64_t flips = 0;
  PendingMoves moves(t);
  for (node_t j = hi; j-- > lo;) {
    if (j >= 3 * kAhead) {
      PLEXUS_PREFETCH(r_slap + (order[j - 3 * kAhead] & ~kLonely));
      node_t u = order[j - 2 * kAhead] & ~kLonely;
      offset_t b2 = r_slap[u], e2 = r_slap[u + 1];
      if (e2 - b2 > kSmall) e2 = b2 + kSmall;
      PLEXUS_PREFETCH(J_slap + b2);
      if (e2 > b2) PLEXUS_PREFETCH(J_slap + e2 - 1);
      u = order[j - kAhead];
      if (!(u & kLonely)) {
        offset_t b = r_slap[u], e = r_slap[u + 1];
        if (e - b > kSmall) e = b + kSmall;
        for (offset_t p = b; p < e; ++p) PLEXUS_PREFETCH(lab + J_slap[p]);
        PLEXUS_PREFETCH(lab + u);
      }
    }
    node_t v = order[j];
    if (v & kLonely) continue;  // no neighbours: keeps its label
    const node_t* nb = J_slap + r_slap[v];
    unsigned d = r_slap[v + 1] - r_slap[v];
    node_t old = lab[v];
    node_t nl = search(nb, d, lab, scratch, draw[j]);
    if constexpr (!Async) out[v] = nl;
    if (nl == old) continue;
    ++flips;
    if constexpr (Track) {
      std::uint32_t c_from = 0, c_to = 0, self = 0;
      for (unsigned k = 0; k < d; ++k) {
        node_t l = lab[nb[k]];
        c_from += l == old;
        c_to += l == nl;
        self += nb[k] == v;
      }
      moves.add(old, nl, c_from, c_to, self, d);
    }
    if constexpr (Async) lab[v] = nl;
  }
  if constexpr (Track) moves.flush();
  return flips;
}
}  // namespace

node_t get_most_common_label(const node_t* nb, unsigned d, const node_t* label, node_t own,
                             NeighLabels& scratch) {
  if (d == 0) return own;
  return search(nb, d, label, scratch, (std::uint32_t)plexus_rand());
}

double modularity(const node_t* J_slap, const offset_t* r_slap, node_t N, offset_t K,
                  const node_t* label, node_t nc) {
  if (nc == 0) return 0;
  std::vector<Tally> t;
  resize_or_die(t, nc, "the modularity tallies");
  tallies(J_slap, r_slap, N, label, t.data());
  return sum_modularity(t.data(), nc, K, false);
}

std::vector<node_t> propagate_labels(const node_t* J_slap, const offset_t* r_slap, node_t N,
                                     offset_t K, std::int64_t& epochs, int max_epochs,
                                     bool asynchronous, FILE* log) {
  // Step 1: labels (and the array of the next epoch when synchronous) and
  // the visiting order, whose entries carry the mark of the nodes without
  // neighbours.
  std::vector<node_t> cur, nxt, order;
  resize_or_die(cur, N, "the labels");
  resize_or_die(order, N, "the visiting order");
  for (node_t i = 0; i < N; ++i) {
    cur[i] = i;
    order[i] = r_slap[i + 1] == r_slap[i] ? i | kLonely : i;
  }
  // A node without neighbours is never written: it keeps label i in both
  // arrays.
  if (!asynchronous) nxt = cur;
  std::vector<std::uint32_t> draw;
  resize_or_die(draw, N, "the tie-break draws");
  NeighLabels scratch(N);
  // Modularity tallies per label. Asynchronous update keeps them up to date
  // through every change; synchronous update recounts them per epoch.
  std::vector<Tally> tally;
  resize_or_die(tally, N, "the modularity tallies");
  if (asynchronous) tallies(J_slap, r_slap, N, cur.data(), tally.data());

  // Steps 2 to 6. The sweep that changes nothing is neither printed nor
  // counted. The epoch counter is 64-bit: a run without limit that
  // oscillates (SYNC on a single edge) gets past 2^31 epochs in about an
  // hour.
  std::int64_t i = 0;
  std::uint64_t flips = 0;
  // The sweep goes in parts of kPart visits, between which the progress
  // indicator is updated.
  constexpr node_t kPart = node_t(1) << 16;
  Progress bar;
  // For the synchronous sweeps on threads: a scratch table and a count of
  // flips a thread, the counts on cache lines of their own.
  std::vector<NeighLabels> scratches;
  struct alignas(128) Flips {
    std::uint64_t n;
  };
  std::vector<Flips> part_flips;
  // A thread's scratch table takes 4 bytes a label once it meets a node of
  // more than kSmall neighbours: the threads are as many as keep these
  // tables within kScratchBytes, and a graph too large for two keeps the
  // sweep on one thread.
  constexpr std::size_t kScratchBytes = std::size_t(256) << 20;
  const unsigned sweep_threads =
      asynchronous || !threaded(N)
          ? 1
          : (unsigned)std::min<std::size_t>(thread_count(),
                                            std::max<std::size_t>(1, kScratchBytes / (4 * (std::size_t)N)));
  while (i <= max_epochs || max_epochs <= 0) {
    if (i > 0) {
      double Q;
      if (asynchronous) {
        Q = sum_modularity(tally.data(), N, K, false);
      } else {
        tallies(J_slap, r_slap, N, cur.data(), tally.data());
        Q = sum_modularity(tally.data(), N, K, true);
      }
      bar.erase();
      std::fprintf(log, "%lld %g %g\n", (long long)i, Q, (double)flips);
    }
    if (bar.active())
      bar.stage("epoch " + std::to_string(i + 1) + ", nodes visited", N, " in this epoch");
    // The draws of the sweep, in the order of its visits: the order draw,
    // then the tie-break draw of the label search, which a node without
    // neighbours does not make. After this loop order[j] is the node of
    // visit N-1-j; the draws depend on no label, so making them first
    // gives the same sequence as making them visit by visit.
    for (node_t j = N; j-- > 0;) {
      node_t p = (node_t)rand_below(j + 1u);
      node_t v = order[p];
      order[p] = order[j];
      order[j] = v;
      if (!(v & kLonely)) draw[j] = (std::uint32_t)plexus_rand();
    }
    flips = 0;
    if (!asynchronous && sweep_threads > 1) {
      // A synchronous sweep reads only the labels of the previous epoch and
      // writes each node's label once: its parts run side by side, a round
      // of one part a thread, each thread with a scratch table of its own;
      // the flips are whole numbers.
      const unsigned T = sweep_threads;
      if (scratches.size() < T) {
        grow_or_die([&] { scratches.resize(T, NeighLabels(N)); }, "the label counts",
                    (unsigned long long)T * sizeof(NeighLabels));
        resize_or_die(part_flips, T, "the label counts");
      }
      for (node_t hi = N; hi > 0;) {
        const node_t round_lo = hi > T * kPart ? hi - T * kPart : 0;
        run_on_threads([&](unsigned t, unsigned) {
          // Thread t: the visits [h - kPart, h) of the round [round_lo, hi),
          // h = hi - t kPart.
          part_flips[t].n = 0;
          const std::uint64_t off = (std::uint64_t)t * kPart;
          if (off >= (std::uint64_t)(hi - round_lo)) return;
          const node_t h = hi - (node_t)off;
          const node_t l = h - round_lo > kPart ? h - kPart : round_lo;
          part_flips[t].n = sweep<false, false>(J_slap, r_slap, l, h, order.data(), draw.data(),
                                                cur.data(), nxt.data(), scratches[t], nullptr);
        }, T);
        for (unsigned t = 0; t < T; ++t) flips += part_flips[t].n;
        hi = round_lo;
        bar.update(N - round_lo);
      }
    } else
    for (node_t hi = N; hi > 0;) {
      const node_t lo = hi > kPart ? hi - kPart : 0;
      if (asynchronous)
        flips += sweep<true, true>(J_slap, r_slap, lo, hi, order.data(), draw.data(), cur.data(),
                                   cur.data(), scratch, tally.data());
      else
        flips += sweep<false, false>(J_slap, r_slap, lo, hi, order.data(), draw.data(),
                                     cur.data(), nxt.data(), scratch, nullptr);
      hi = lo;
      bar.update(N - lo);
    }
    if (!asynchronous) std::swap(cur, nxt);
    ++i;
    if (flips == 0) break;
  }
  // Step 7.
  epochs = i - 1;
  return cur;
}

node_t normalise_labels(node_t* label, node_t N, int* sizes) {
  // comm[l]: the community of label l, or kNone while l has not been seen;
  // the same numbers as a search over the labels in order of appearance.
  std::vector<node_t> comm;
  resize_or_die(comm, N, "the community numbers");
  std::fill(comm.begin(), comm.end(), kNone);
  node_t nc = 0;
  for (node_t i = 0; i < N; ++i) {
    node_t& c = comm[label[i]];
    if (c == kNone) {
      c = nc;
      sizes[nc++] = 0;
    }
    ++sizes[c];
    label[i] = c;
  }
  return nc;
}

void dump_partition(FILE* out, const node_t* label, const int* sizes, node_t N) {
  (void)sizes;
  if (lines_on_threads(N)) {
    write_lines_on_threads(out, N, 24, [label](std::size_t i, char* p) {
      p = std::to_chars(p, p + 11, (int)i).ptr;
      *p++ = ' ';
      p = std::to_chars(p, p + 11, (int)label[i]).ptr;
      *p++ = '\n';
      return p;
    });
    return;
  }
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int((int)i);
    o.put(' ');
    o.put_int((int)label[i]);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("tagspread", {
      "Find the communities of the graph 'graph_in' with the label propagation algorithm.",
      "",
      "The first parameter chooses the update: SYNC for synchronous update (every node reads "
      "the labels of the previous epoch), ASYNC for asynchronous update (every node reads the "
      "labels as they stand at its visit).",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "If 'max_epochs' is given, the program stops after max_epochs epochs. This helps with "
      "SYNC to leave loops.",
      "",
      "Termination: with random tie-breaking an asynchronous run can flip tied nodes for ever, "
      "and a synchronous run can oscillate for ever. 'max_epochs' is the means to end such "
      "runs.",
      "",
      "The program prints on standard output the line",
      "   ### nc: <communities> Q_max: <modularity> Epochs: <epochs>",
      "and then the partition found when no more label flips are possible (or when max_epochs "
      "is reached), one line per node:",
      "   node_1 comm_1",
      "   node_2 comm_2",
      "   ...",
      "",
      "On standard error it prints one line per epoch:",
      "   epoch_1 Q_1 flips_1",
      "   epoch_2 Q_2 flips_2",
      "   ...",
      "with the epoch number, the modularity of the partition at that epoch and the number of "
      "label flips in it.",
  });
  std::printf("Usage: %s [SYNC|ASYNC] <graph_in> [<max_epochs>]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  seed_from_clock();
  FILE* in = open_input(argv[2]);
  Graph g = read_graph(in, Form::undirected);
  std::fclose(in);
  bool asynchronous = my_strcasecmp(argv[1], "sync") != 0;
  int max_epochs = argc > 3 ? arg_int(argv[3]) : 0;

  std::int64_t epochs = 0;
  std::vector<node_t> labels =
      propagate_labels(g.J_slap.data(), g.r_slap.data(), g.N, g.K, epochs, max_epochs,
                       asynchronous);
  std::vector<int> sizes;
  resize_or_die(sizes, g.N, "the community sizes");
  node_t nc = normalise_labels(labels.data(), g.N, sizes.data());
  double Q = modularity(g.J_slap.data(), g.r_slap.data(), g.N, g.K, labels.data(), nc);
  std::printf("### nc: %d Q_max: %f Epochs: %lld\n", (int)nc, Q, (long long)epochs);
  dump_partition(stdout, labels.data(), sizes.data(), g.N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

#include "brokerload.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>

#include "args.h"
#include "banner.h"
#include "brokerload_chunked.h"
#include "fail.h"
#include "lowlevel.h"
#include "progress.h"
#include "slap.h"
#include "parallel_lines.h"
#include "textout.h"
#include "threads.h"

namespace {

// Per-node search state, kept small so that it stays in the fastest caches:
// the level of a node modulo 128 in one byte (kUnseen for a node not yet
// reached), and its path count and dependency side by side.
//
// Levels modulo 128 suffice: the search only ever compares the level of a
// node with that of a neighbour, and the levels of neighbours differ by at
// most one.
constexpr std::uint8_t kUnseen = 0xFF;
constexpr std::uint8_t kLevelMask = 0x7F;

struct PathData {
  double sigma;  // number of shortest paths from the source (or its mantissa)
  double delta;  // dependency of the source on the node
};

// Shortest-path counts as doubles. Sums of integers are exact below 2^53,
// in any order, so wherever 32-bit counts would be exact these are the same
// numbers, and their quotients the same doubles; above 2^53 they are
// rounded, never wrapped. A count that reaches infinity is reported through
// finite().
struct DoubleCounts {
  using value = double;
  PathData* d;
  value get(node_t v) const { return d[v].sigma; }
  void set_one(node_t v) { d[v].sigma = 1.0; }
  void add(node_t v, value x) { d[v].sigma += x; }
  static bool finite(value x) { return x <= DBL_MAX; }
  static double ratio(value p, value w) { return p / w; }
  void clear(node_t) {}
};

// Counts beyond the double range (2^1024 paths, e.g. a long chain of
// diamonds or a large lattice): a mantissa in [0.5, 1) (0 for no path) and
// a 64-bit binary exponent per node. Quotients come out correctly rounded
// as doubles, and underflow to 0 only below the smallest double.
struct WideCounts {
  struct value {
    double m;
    std::int64_t e;
  };
  PathData* d;
  std::int64_t* e;
  // 2^k * x for k <= 0, flushed to 0 where it falls below every double.
  static double scale_down(double x, std::int64_t k) {
    return k < -1100 ? 0.0 : std::ldexp(x, (int)k);
  }
  value get(node_t v) const { return {d[v].sigma, e[v]}; }
  void set_one(node_t v) {
    d[v].sigma = 0.5;
    e[v] = 1;
  }
  void add(node_t v, value x) {
    double mv = d[v].sigma;
    std::int64_t ev = e[v];
    if (mv == 0.0) {
      d[v].sigma = x.m;
      e[v] = x.e;
      return;
    }
    if (ev >= x.e) {
      mv += scale_down(x.m, x.e - ev);
    } else {
      mv = x.m + scale_down(mv, ev - x.e);
      ev = x.e;
    }
    int k;
    d[v].sigma = std::frexp(mv, &k);
    e[v] = ev + k;
  }
  static bool finite(value) { return true; }
  static double ratio(value p, value w) {
    const double q = p.m / w.m;
    const std::int64_t k = p.e - w.e;
    if (k > 0) return std::ldexp(q, (int)std::min<std::int64_t>(k, 1100));
    return scale_down(q, k);
  }
  void clear(node_t v) { e[v] = 0; }
};

// The general way through a source, for the sources that the chunked
// sweep (brokerload_chunked.cpp) cannot take: those with more recorded
// predecessors than its entries hold, and those whose path counts pass the
// double range. It finds the predecessors again in the reverse pass and
// works with either kind of count. Levels, queue and path data are
// allocated once; between sources every array holds its initial value
// again, reset over the reached nodes only.
//
// Both ways add the same dependency terms in the same order. Their counts
// are the same integers, summed here in queue order and there in list
// order, which matters only once they pass 2^53; which way a source takes
// depends on the graph and the source alone.
struct Sweep {
  const node_t* J;
  const offset_t* r;
  std::uint8_t* level;
  node_t* queue;
  PathData* pd;
  double* result;
  // Nodes whose list is prefetched ahead of its scan.
  static constexpr std::size_t kAhead = 4;
  // Neighbours examined per selection step of the reverse pass.
  static constexpr offset_t kChunk = 256;

  // Level-by-level search from s counting shortest paths: the nodes of one
  // level are scanned in queue order, each one's neighbours in list order;
  // a neighbour met for the first time joins the next level, and every
  // neighbour on the next level receives the scanned node's count. Returns
  // the number of reached nodes; sets ok to false if a count overflowed.
  template <class C>
  std::size_t forward(C& c, node_t s, bool& ok) {
    level[s] = 0;
    c.set_one(s);
    queue[0] = s;
    std::size_t head = 0, tail = 1;
    std::uint8_t next = 0;
    bool fine = true;
    while (head < tail) {
      next = (next + 1) & kLevelMask;  // the level this scan appends
      const std::size_t run_end = tail;
      for (; head < run_end; ++head) {
        const node_t u = queue[head];
        if (head + kAhead < tail) PLEXUS_PREFETCH(J + r[queue[head + kAhead]]);
        const typename C::value su = c.get(u);
        fine &= C::finite(su);
        for (offset_t p = r[u], pe = r[u + 1]; p < pe; ++p) {
          const node_t v = J[p];
          std::uint8_t lv = level[v];
          if (lv == kUnseen) {
            level[v] = lv = next;
            queue[tail++] = v;
          }
          if (lv == next) c.add(v, su);
        }
      }
    }
    ok = fine;
    return tail;
  }

  // Dependencies in reverse order of discovery. The predecessors of w are
  // its neighbours one level closer to the source; walking w's list finds
  // each of them as often as the search met w from it (the lists are
  // symmetric), so every dependency receives the same additions in the same
  // order as from predecessor lists filled during the search: per
  // predecessor, by w in reverse queue order. Position 0 (the source) adds
  // nothing to the result.
  template <class C>
  void backward(const C& c, std::size_t R) {
    node_t sel[kChunk];
    for (std::size_t q = R; q-- > 1;) {
      const node_t w = queue[q];
      if (q > kAhead) PLEXUS_PREFETCH(J + r[queue[q - kAhead]]);
      const std::uint8_t up = (level[w] + kLevelMask) & kLevelMask;
      const typename C::value sw = c.get(w);
      const double coef = pd[w].delta + 1.0;
      for (offset_t p = r[w], pe = r[w + 1]; p < pe;) {
        // Select the predecessors of a stretch of the list without a branch
        // per neighbour, then add into them in list order.
        const offset_t stop = pe - p > kChunk ? p + kChunk : pe;
        unsigned n = 0;
        for (; p < stop; ++p) {
          const node_t v = J[p];
          sel[n] = v;
          n += level[v] == up;
        }
        for (unsigned i = 0; i < n; ++i) {
          const node_t v = sel[i];
          pd[v].delta = coef * C::ratio(c.get(v), sw) + pd[v].delta;
        }
      }
      result[w] += pd[w].delta;
    }
  }

  template <class C>
  void reset(C& c, std::size_t R) {
    for (std::size_t q = 0; q < R; ++q) {
      const node_t v = queue[q];
      level[v] = kUnseen;
      pd[v] = PathData{0.0, 0.0};
      c.clear(v);
    }
  }
};

}  // namespace

namespace {

// The search state of one thread: the chunked sweep (over lists it may
// share with another thread's) and the general sweep's arrays.
struct SourceState {
  ChunkedSweep chunked;
  std::vector<std::uint8_t> level;
  std::vector<node_t> queue;
  std::vector<PathData> pd;
  std::vector<std::int64_t> expo;  // only for sources with huge counts
  Sweep sw;

  SourceState(ChunkedSweep&& c, node_t N, const node_t* J, const offset_t* r)
      : chunked(std::move(c)) {
    resize_or_die(level, N, "the levels");
    resize_or_die(queue, N, "the search queue");
    resize_or_die(pd, N, "the path counts");
    std::fill(level.begin(), level.end(), kUnseen);
    sw = Sweep{J, r, level.data(), queue.data(), pd.data(), nullptr};
  }

  // Adds the dependencies of source s into out (N entries): by the chunked
  // sweep, or where it declines, by the general one.
  void add_source(node_t s, double* out) {
    const ChunkedSweep::Outcome got = chunked.add_source(s, out);
    if (got == ChunkedSweep::Outcome::done) return;
    sw.result = out;
    bool ok = got == ChunkedSweep::Outcome::no_room;
    std::size_t R;
    if (ok) {
      DoubleCounts plain{pd.data()};
      R = sw.forward(plain, s, ok);
      if (ok) sw.backward(plain, R);
      sw.reset(plain, R);
    }
    if (!ok) {
      if (expo.empty()) resize_or_die(expo, level.size(), "the path counts");
      WideCounts wide{pd.data(), expo.data()};
      R = sw.forward(wide, s, ok);
      sw.backward(wide, R);
      sw.reset(wide, R);
    }
  }
};

// The parallel combine. Each thread searches a source into a dependency
// array of its own (it has a few, so that it can go on searching while its
// earlier sources wait to be added) and publishes it in the slot of the
// source. The totals are cut into blocks of nodes; each block has a front,
// the next source (in source order) to be added into it, and a flag held by
// the one thread that adds into it at a time. Any thread that has published
// a source, or waits for an array of its own to come free, adds into every
// block it finds free whatever sources have been published at its front,
// one after the other. Every total thus receives the same terms in the
// same order as with one thread, and a block's totals stay in the cache of
// the thread that adds several sources into it in a row.
//
// The more arrays a thread has, the further it may run ahead of a source
// that is slow to finish (a thread of the run descheduled, a long search):
// up to 64 per thread, within kArrayBytes in all, and at least 1.
constexpr std::size_t kBlockNodes = 2048;  // 16 KB of totals per block
constexpr unsigned kMostArrays = 64;
constexpr std::size_t kArrayBytes = std::size_t(256) << 20;

unsigned arrays_per_thread(node_t N, unsigned T) {
  const std::size_t fit = kArrayBytes / (sizeof(double) * (std::size_t)N * T);
  return (unsigned)std::clamp<std::size_t>(fit, 1, kMostArrays);
}

// A hint to the processor that this thread is spinning on a flag.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class OrderedCombine {
 public:
  // Thrown out of a wait once a thread has failed: the waiting thread stops,
  // and the failed thread's exception ends the run.
  struct Stop {};

  OrderedCombine(node_t N, std::uint64_t sources, unsigned T, unsigned K)
      : N_(N),
        sources_(sources),
        K_(K != 0 ? K : arrays_per_thread(N, T)),
        T_(T),
        blocks_((N + kBlockNodes - 1) / kBlockNodes),
        block_(blocks_),
        slot_((std::size_t)T * K_),
        array_((std::size_t)T * K_) {}

  // Array k of thread t, as free_array handed it out: N doubles, zero.
  double* array(unsigned t, unsigned k) { return array_[t * K_ + k].d.data(); }

  // An array of thread t that has been added entirely, helping with the
  // additions while there is none. Its entries are zero again. The arrays
  // are taken lowest first, and allocated (by the thread itself) the first
  // time: a run whose additions keep up with its searches uses a few.
  // Only the first is needed, so that whether a run has the memory it
  // needs does not depend on how the threads' work interleaves.
  unsigned free_array(unsigned t, double* total) {
    for (unsigned spins = 0;; ++spins) {
      for (unsigned k = 0; k < K_; ++k) {
        Array& a = array_[t * K_ + k];
        if (a.unusable) continue;
        if (a.blocks_left.load(std::memory_order_acquire) == 0) {
          if (a.d.empty()) {
            if (k == 0) {
              resize_or_die(a.d, N_, "the dependencies of a source");
            } else {
              // Arrays beyond the first only let a thread run ahead: where
              // memory runs out, the thread waits for the ones it has.
              try {
                a.d.resize(N_);
              } catch (const std::bad_alloc&) {
                a.unusable = true;
                continue;
              }
            }
          } else if (a.dirty) {
            std::fill(a.d.begin(), a.d.end(), 0.0);
            a.dirty = false;
          }
          return k;
        }
      }
      check();
      help(t, total);
      if (spins > 64) std::this_thread::yield();
      else spin_pause();
    }
  }

  // Publishes array k of thread t as the dependencies of source i, then
  // helps with the additions.
  void publish(unsigned t, unsigned k, std::uint64_t i, double* total) {
    Array& a = array_[t * K_ + k];
    a.dirty = true;
    a.blocks_left.store(blocks_, std::memory_order_relaxed);
    Slot& s = slot_[i % slot_.size()];
    s.array.store(&a, std::memory_order_relaxed);
    s.tag.store(i + 1, std::memory_order_seq_cst);
    help(t, total);
  }

  // Helps until every array of thread t has been added.
  void finish(unsigned t, double* total) {
    for (unsigned spins = 0;; ++spins) {
      bool all = true;
      for (unsigned k = 0; k < K_; ++k)
        all &= array_[t * K_ + k].blocks_left.load(std::memory_order_acquire) == 0;
      if (all) return;
      check();
      help(t, total);
      if (spins > 64) std::this_thread::yield();
      else spin_pause();
    }
  }

  void abandon() { failed_.store(true); }

 private:
  struct alignas(128) Block {
    std::atomic<std::uint64_t> front{0};
    std::atomic<bool> busy{false};
  };
  struct alignas(128) Array {
    std::vector<double> d;
    std::atomic<std::size_t> blocks_left{0};
    bool dirty = false;     // written by its thread only
    bool unusable = false;  // its allocation failed (its thread only)
  };
  // The slot of source i is i modulo the number of arrays: a thread takes
  // a source only once it holds a free array, so fewer sources than arrays
  // are ever in flight, and the slot's previous source has been added.
  struct alignas(128) Slot {
    std::atomic<std::uint64_t> tag{0};  // the source + 1, once published
    // Atomic: a thread that only peeks at a block's front may read the slot
    // while its next source is being published in it.
    std::atomic<Array*> array{nullptr};
  };

  void check() const {
    if (failed_.load(std::memory_order_relaxed)) throw Stop{};
  }

  // The array of source f where it has been published, else null.
  Array* ready(std::uint64_t f) const {
    if (f >= sources_) return nullptr;
    const Slot& s = slot_[f % slot_.size()];
    return s.tag.load(std::memory_order_seq_cst) == f + 1 ? s.array.load(std::memory_order_relaxed)
                                                           : nullptr;
  }

  // Adds, into every block not taken by another thread, the published
  // sources at its front. A thread that finds a block taken leaves it: the
  // holder looks again for published sources once it has let it go.
  void help(unsigned t, double* total) {
    const std::size_t start = (std::size_t)t * blocks_ / T_;
    for (std::size_t j = 0; j < blocks_; ++j) {
      std::size_t b = start + j;
      if (b >= blocks_) b -= blocks_;
      Block& k = block_[b];
      while (ready(k.front.load(std::memory_order_seq_cst)) != nullptr) {
        if (k.busy.exchange(true, std::memory_order_seq_cst)) break;
        const std::size_t begin = b * kBlockNodes;
        const std::size_t end = std::min<std::size_t>(begin + kBlockNodes, N_);
        std::uint64_t f = k.front.load(std::memory_order_relaxed);
        for (Array* a; (a = ready(f)) != nullptr; ++f) {
          const double* const one = a->d.data();
          for (std::size_t v = begin; v < end; ++v) total[v] += one[v];
          a->blocks_left.fetch_sub(1, std::memory_order_release);
        }
        k.front.store(f, std::memory_order_release);
        k.busy.store(false, std::memory_order_seq_cst);
      }
    }
  }

  node_t N_;
  std::uint64_t sources_;
  unsigned K_;  // arrays per thread
  unsigned T_;
  std::size_t blocks_;
  std::vector<Block> block_;
  std::vector<Slot> slot_;
  std::vector<Array> array_;
  alignas(128) std::atomic<bool> failed_{false};
};

}  // namespace

std::vector<double> compute_brokerload(node_t N, const node_t* J_slap, const offset_t* r_slap,
                                       std::uint32_t first, std::uint32_t last,
                                       unsigned arrays_per_thread) {
  std::vector<double> result;
  resize_or_die(result, N, "the dependencies");
  if (first >= N || first > last) return result;
  const node_t stop = last < N - 1 ? last : N - 1;
  const std::size_t sources = (std::size_t)stop - first + 1;
  const unsigned T = (unsigned)std::min<std::size_t>(thread_count(), sources);

  Progress bar;  // on a terminal only: the sources done
  bar.stage("sources", sources);
  if (T <= 1) {
    // One thread: every source's dependencies go straight into the totals.
    SourceState one(ChunkedSweep(N, J_slap, r_slap), N, J_slap, r_slap);
    for (node_t s = first;; ++s) {
      bar.update((std::uint64_t)s - first);
      one.add_source(s, result.data());
      if (s == stop) break;
    }
    return result;
  }

  // Several threads: sources handed out in order, combined in order (see
  // OrderedCombine).
  std::vector<SourceState> states;
  states.reserve(T);
  states.emplace_back(ChunkedSweep(N, J_slap, r_slap), N, J_slap, r_slap);
  for (unsigned t = 1; t < T; ++t)
    states.emplace_back(ChunkedSweep(states[0].chunked, ChunkedSweep::SharedLists{}), N, J_slap,
                        r_slap);
  OrderedCombine combine(N, sources, T, arrays_per_thread);
  std::atomic<std::uint64_t> next{0};
  double* const total = result.data();
  run_on_threads(
      [&](unsigned t, unsigned) {
        try {
          for (;;) {
            const unsigned k = combine.free_array(t, total);
            const std::uint64_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= sources) break;
            if (t == 0) bar.update(i);
            states[t].add_source(first + (node_t)i, combine.array(t, k));
            combine.publish(t, k, i, total);
          }
          combine.finish(t, total);
        } catch (const OrderedCombine::Stop&) {
          return;  // another thread failed; its exception ends the run
        } catch (...) {
          combine.abandon();
          throw;
        }
      },
      T);
  return result;
}

void dump_cB(FILE* out, const double* cB, node_t N) {
  if (lines_on_threads(N)) {
    write_lines_on_threads(out, N, 72, [cB](std::size_t i, char* p) {
      p = write_g(p, cB[i], 6);
      *p++ = '\n';
      return p;
    });
    return;
  }
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_g(cB[i], 6);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("brokerload", {
      "Compute the betweenness dependency of all the nodes of an undirected graph due to the "
      "shortest paths that originate from a set of initial nodes.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "The initial nodes are all the nodes when no 'node_start' is given, the nodes from "
      "'node_start' to the last node when no 'node_end' is given, and the nodes from "
      "'node_start' to 'node_end' otherwise ('node_end' = -1 means the last node). Running "
      "disjoint ranges separately and adding the results node by node gives the result of "
      "their union; with all the nodes the result is the betweenness over ordered pairs.",
      "",
      "The output is the dependency of each node, one per line, in the order of the node "
      "labels 0, 1, 2, ...",
  });
  std::printf("Usage: %s <graph_in> [<node_start> [<node_end>]]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    usage(argv);
    return STATUS_USAGE;
  }
  const int node_start = argc > 2 ? arg_int(argv[2]) : 0;
  const bool end_given = argc > 3;
  const int node_end = end_given ? arg_int(argv[3]) : -1;
  FILE* in = open_input(argv[1]);
  Graph g = read_graph(in, Form::undirected);
  std::fclose(in);
  // -1 (and the default) is the last node; every other value is compared
  // as an unsigned label.
  const std::uint32_t last = node_end == -1 ? g.N - 1 : (std::uint32_t)node_end;
  // A start that names no node gives only zeros: say so, unless an end
  // below the start asks for the empty range on purpose.
  const bool empty_range = end_given && node_end != -1 && last < (std::uint32_t)node_start;
  if (argc > 2 && (std::uint32_t)node_start >= g.N && !empty_range)
    warn_no_node(2, node_start, g.N);
  std::vector<double> cB =
      compute_brokerload(g.N, g.J_slap.data(), g.r_slap.data(), (std::uint32_t)node_start, last);
  dump_cB(stdout, cB.data(), g.N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

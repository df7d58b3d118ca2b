#include "brokerload.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "args.h"
#include "banner.h"
#include "fail.h"
#include "progress.h"
#include "slap.h"
#include "textout.h"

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

// The per-source work of Brandes' algorithm over arrays allocated once:
// levels, queue, path data, and the predecessors recorded by the fast
// search. Between sources every array holds its initial value again, reset
// over the reached nodes only.
//
// Two ways through a source. The fast one (forward_recorded, then
// backward_recorded) records each node's predecessors while it is scanned
// and needs room for all of them; it works with double counts. The general
// one (forward, then backward) finds the predecessors again in the reverse
// pass and works with either kind of count. Both add the same dependency
// terms in the same order; their counts are the same integers (summed in
// another order, which matters only once they pass 2^53), so below that
// they print the same bytes.
struct Sweep {
  const node_t* J;
  const offset_t* r;
  std::uint8_t* level;
  node_t* queue;
  PathData* pd;
  double* result;
  node_t* preds;        // predecessors, node after node in queue order
  offset_t* pred_end;   // preds of queue[q]: pred_end[q] .. pred_end[q + 1] - 1
  std::size_t pred_room;
  // Nodes whose list is prefetched ahead of its scan.
  static constexpr std::size_t kAhead = 4;
  // Neighbours examined per selection step of the reverse pass.
  static constexpr offset_t kChunk = 256;

  enum class Outcome { done, no_room, overflow };

  // Level-by-level search from s: the nodes of one level are scanned in
  // queue order, each one's neighbours in list order, and a neighbour met
  // for the first time joins the next level. The scan of a node also picks
  // out its neighbours on the previous level, its predecessors, in list
  // order, and records them; their counts are final by then, and their sum
  // is the node's count (sums of integers below 2^53 do not depend on the
  // order). Returns the number of reached nodes; `out` says whether the
  // recorded predecessors did not fit or a count overflowed.
  std::size_t forward_recorded(node_t s, Outcome& out) {
    level[s] = 0;
    pd[s].sigma = 1.0;
    queue[0] = s;
    pred_end[0] = 0;
    std::size_t head = 0, tail = 1, pc = 0;
    std::uint8_t here = 0;  // the level of the run being scanned
    out = Outcome::done;
    while (head < tail) {
      const std::uint8_t next = (here + 1) & kLevelMask, prev = (here + kLevelMask) & kLevelMask;
      const std::size_t run_end = tail;
      for (; head < run_end; ++head) {
        const node_t u = queue[head];
        if (head + kAhead < tail) __builtin_prefetch(J + r[queue[head + kAhead]]);
        const offset_t pb = r[u], pe = r[u + 1];
        if (pe - pb >= pred_room - pc) {
          out = Outcome::no_room;
          return tail;
        }
        const std::size_t first_pred = pc;
        for (offset_t p = pb; p < pe; ++p) {
          const node_t v = J[p];
          const std::uint8_t lv = level[v];
          if (lv == kUnseen) {
            level[v] = next;
            queue[tail++] = v;
          }
          preds[pc] = v;  // kept only for a predecessor
          pc += lv == prev;
        }
        if (head > 0) {
          double sigma = 0.0;
          for (std::size_t i = first_pred; i < pc; ++i) sigma += pd[preds[i]].sigma;
          if (!(sigma <= DBL_MAX)) out = Outcome::overflow;
          pd[u].sigma = sigma;
        }
        pred_end[head + 1] = (offset_t)pc;
      }
      here = next;
    }
    return tail;
  }

  // Dependencies in reverse order of discovery, each node adding into its
  // recorded predecessors in list order. Position 0 (the source) adds
  // nothing to the result.
  void backward_recorded(std::size_t R) {
    for (std::size_t q = R; q-- > 1;) {
      const node_t w = queue[q];
      const double sw = pd[w].sigma;
      const double coef = pd[w].delta + 1.0;
      for (offset_t i = pred_end[q], e = pred_end[q + 1]; i < e; ++i) {
        const node_t v = preds[i];
        pd[v].delta = coef * (pd[v].sigma / sw) + pd[v].delta;
      }
      result[w] += pd[w].delta;
    }
  }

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
        if (head + kAhead < tail) __builtin_prefetch(J + r[queue[head + kAhead]]);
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
      if (q > kAhead) __builtin_prefetch(J + r[queue[q - kAhead]]);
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

std::vector<double> compute_brokerload(node_t N, const node_t* J_slap, const offset_t* r_slap,
                                       std::uint32_t first, std::uint32_t last) {
  std::vector<double> result;
  resize_or_die(result, N, "the dependencies");
  if (first >= N || first > last) return result;
  const node_t stop = last < N - 1 ? last : N - 1;

  std::vector<std::uint8_t> level;
  std::vector<node_t> queue, preds;
  std::vector<offset_t> pred_end;
  std::vector<PathData> pd;
  std::vector<std::int64_t> expo;  // only for sources with huge counts
  resize_or_die(level, N, "the levels");
  resize_or_die(queue, N, "the search queue");
  resize_or_die(pd, N, "the path counts");
  std::fill(level.begin(), level.end(), kUnseen);
  // Room for the predecessors of one source: there are at most as many as
  // edges, and nearly always far fewer; beyond four per node a source takes
  // the general way.
  const std::size_t room = std::min<std::size_t>(r_slap[N] / 2, 4 * (std::size_t)N) + 1;
  resize_or_die(preds, room, "the predecessors");
  resize_or_die(pred_end, (std::size_t)N + 1, "the predecessors");
  Sweep sw{J_slap, r_slap, level.data(), queue.data(), pd.data(), result.data(),
           preds.data(), pred_end.data(), room};
  DoubleCounts plain{pd.data()};

  Progress bar;  // on a terminal only: the sources done
  bar.stage("sources", (std::uint64_t)stop - first + 1);
  for (node_t s = first;; ++s) {
    bar.update((std::uint64_t)s - first);
    Sweep::Outcome out;
    std::size_t R = sw.forward_recorded(s, out);
    if (out == Sweep::Outcome::done) {
      sw.backward_recorded(R);
      sw.reset(plain, R);
    } else {
      sw.reset(plain, R);
      bool ok = out == Sweep::Outcome::no_room;
      if (ok) {
        R = sw.forward(plain, s, ok);
        if (ok) sw.backward(plain, R);
        sw.reset(plain, R);
      }
      if (!ok) {
        if (expo.empty()) resize_or_die(expo, N, "the path counts");
        WideCounts wide{pd.data(), expo.data()};
        R = sw.forward(wide, s, ok);
        sw.backward(wide, R);
        sw.reset(wide, R);
      }
    }
    if (s == stop) break;
  }
  return result;
}

void dump_cB(FILE* out, const double* cB, node_t N) {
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
  std::vector<double> cB =
      compute_brokerload(g.N, g.J_slap.data(), g.r_slap.data(), (std::uint32_t)node_start, last);
  dump_cB(stdout, cB.data(), g.N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

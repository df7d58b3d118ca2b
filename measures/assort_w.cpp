#include "assort_w.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "args.h"
#include "banner.h"
#include "fail.h"
#include "lowlevel.h"
#include "neigh.h"
#include "slap.h"
#include "threads.h"

double neigh_degs_wsum(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                       node_t i) {
  double s = 0.0;
  for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p)
    s += (double)(r_slap[J_slap[p] + 1] - r_slap[J_slap[p]]) * W_slap[p];
  return s;
}

namespace {

// Nodes below which one thread computes knn alone.
constexpr node_t kParallelMin = 1 << 14;

// The per-node step as the tree sees it: look the degree up, add in place
// or insert. Used when the tree already holds elements on entry.
void add_to_tree(iltree t, std::uint32_t k, double v) {
  knnsum key{k, 0, 0.0};
  if (knnsum* e = static_cast<knnsum*>(iltree_lookup(t, &key))) {
    e->knn_sum += v;
    e->num_nodes += 1;
  } else {
    knnsum fresh{k, 1, v};
    iltree_insert(t, &fresh);
  }
}

// Inserts the sorted, distinct elements so that the tree comes out balanced:
// the middle one first, then the middles of the two halves, and so on.
void insert_balanced(iltree t, const std::vector<knnsum>& sorted) {
  struct Range {
    std::size_t lo, hi;
  };
  std::vector<Range> queue{{0, sorted.size()}};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    Range r = queue[head];
    if (r.lo >= r.hi) continue;
    std::size_t mid = r.lo + (r.hi - r.lo) / 2;
    iltree_insert(t, &sorted[mid]);
    queue.push_back({r.lo, mid});
    queue.push_back({mid + 1, r.hi});
  }
}

}  // namespace

void compute_assort_w(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                      node_t N, iltree t) {
  const bool fresh_tree = iltree_getmin(t) == nullptr;
  // The degrees of the neighbours are read at random: requested this many
  // entries ahead, their loads overlap.
  constexpr offset_t kAhead = 32;
  const offset_t K = N ? r_slap[N] : 0;
  // knn_i of node i: its neighbours' degrees weighted, over its strength.
  auto knn_of = [&](node_t i) {
    const offset_t b = r_slap[i], e = r_slap[i + 1];
    double nd = 0.0, s = 0.0;
    for (offset_t p = b; p < e; ++p) {
      if (p + kAhead < K) PLEXUS_PREFETCH(&r_slap[J_slap[p + kAhead]]);
      nd += (double)(r_slap[J_slap[p] + 1] - r_slap[J_slap[p]]) * W_slap[p];
      s += W_slap[p];
    }
    return nd / s;
  };
  // With several threads the values are computed first, each node's in its
  // own slot (an array only written there, so that its pages are taken by
  // the threads that fill it), with the largest degree of each share, and
  // then added into their classes in node order below: the same sums as
  // one thread makes.
  std::unique_ptr<double[]> ready;
  offset_t kmax = 0;
  if (fresh_tree && N >= kParallelMin && thread_count() > 1) {
    grow_or_die([&] { ready.reset(new double[N]); }, "the knn values",
                (unsigned long long)N * sizeof(double));
    struct alignas(128) Largest {
      offset_t k = 0;
    };
    std::vector<Largest> largest(thread_count());
    run_on_threads(
        [&](unsigned th, unsigned T) {
          const Share sh = share_of(N, th, T);
          offset_t m = 0;
          for (std::size_t i = sh.begin; i < sh.end; ++i) {
            ready[i] = knn_of((node_t)i);
            m = std::max(m, r_slap[i + 1] - r_slap[i]);
          }
          largest[th].k = m;
        },
        (unsigned)std::min<std::size_t>(thread_count(), N / (kParallelMin / 4)));
    for (const Largest& l : largest) kmax = std::max(kmax, l.k);
  } else {
    for (node_t i = 0; i < N; ++i) kmax = std::max(kmax, r_slap[i + 1] - r_slap[i]);
  }
  // Per degree: the running sum, in node order, and the node count. A sum
  // starts as its first value (as the inserted element does), not as 0.0
  // plus it, so that even a -0.0 comes out the same.
  std::vector<double> sum;
  std::vector<std::int32_t> cnt;
  if (fresh_tree) {
    resize_or_die(sum, (std::size_t)kmax + 1, "the knn sums");
    resize_or_die(cnt, (std::size_t)kmax + 1, "the knn counts");
  }
  for (node_t i = 0; i < N; ++i) {
    const double v = ready ? ready[i] : knn_of(i);
    const offset_t k = r_slap[i + 1] - r_slap[i];
    if (!fresh_tree) {
      add_to_tree(t, k, v);
    } else if (cnt[k]++ == 0) {
      sum[k] = v;
    } else {
      sum[k] += v;
    }
  }
  if (!fresh_tree) return;
  std::vector<knnsum> classes;
  for (offset_t k = 0; k <= kmax; ++k)
    if (cnt[k]) classes.push_back({k, cnt[k], sum[k]});
  insert_balanced(t, classes);
}

void print_knn_nobin(iltree t) { iltree_view_pre(t); }

void aggregate_knn(void* elem, void* bins) {
  const knnsum* e = static_cast<const knnsum*>(elem);
  knn_bins* tab = static_cast<knn_bins*>(bins);
  std::size_t b = (std::size_t)(std::lower_bound(tab->upper.begin(), tab->upper.end(),
                                                 (double)e->deg) -
                                tab->upper.begin());
  if (b == tab->upper.size()) b = tab->upper.size() - 1;
  tab->count[b] += e->num_nodes;
  tab->sum[b] += e->knn_sum;
}

namespace {

// Assigns every element and prints the non-empty bins in order. An upper
// edge beyond the int range (only a huge factor gets there) is printed as
// the whole number it is rather than wrapped.
void print_bins(iltree t, knn_bins& tab) {
  tab.B = (std::uint32_t)tab.upper.size();
  tab.count.assign(tab.B, 0.0);
  tab.sum.assign(tab.B, 0.0);
  iltree_map_args(t, aggregate_knn, &tab);
  FILE* out = iltree_get_fileout(t);
  for (std::uint32_t b = 0; b < tab.B; ++b) {
    if (tab.count[b] == 0) continue;
    double v = tab.sum[b] / tab.count[b];
    if (tab.upper[b] <= INT_MAX)
      std::fprintf(out, "%d %2.8g\n", (int)tab.upper[b], v);
    else
      std::fprintf(out, "%.0f %2.8g\n", tab.upper[b], v);
  }
}

}  // namespace

void print_knn_lin(iltree t, int B) {
  if (!t || B <= 0) return;
  const knnsum* lo = static_cast<const knnsum*>(iltree_getmin(t));
  const knnsum* hi = static_cast<const knnsum*>(iltree_getmax(t));
  if (!lo || !hi) return;
  const std::uint32_t kmin = lo->deg, span = hi->deg - lo->deg;
  const std::uint32_t step = span / (std::uint32_t)B + 1;
  // Bin b holds the degrees above kmin + b step up to kmin + (b+1) step; the
  // largest degree falls into bin ceil(span / step) - 1 (bin 0 when span is
  // 0), and the bins after it stay empty.
  std::uint64_t used = std::max<std::uint64_t>(1, ((std::uint64_t)span + step - 1) / step);
  used = std::min<std::uint64_t>(used, (std::uint64_t)B);
  knn_bins tab;
  resize_or_die(tab.upper, used, "the bin table");
  for (std::uint64_t b = 0; b < used; ++b) tab.upper[b] = (double)(kmin + (b + 1) * step);
  print_bins(t, tab);
}

void print_knn_exp(iltree t, double x) {
  if (!t || !(x > 1)) return;
  const knnsum* lo = static_cast<const knnsum*>(iltree_getmin(t));
  const knnsum* hi = static_cast<const knnsum*>(iltree_getmax(t));
  if (!lo || !hi) return;
  const double kmax = hi->deg;
  const double B = std::ceil(std::log(kmax) / std::log(x)) + 1;
  // upper[0] = kmin + 2, then the widths 2x, 2x^2, ...: upper[b] =
  // ceil(upper[b-1] + w). Generation stops after the first edge that
  // reaches the largest degree: the bins after it stay empty.
  knn_bins tab;
  tab.upper.push_back((double)(lo->deg + 2));
  double w = 2;
  for (double b = 1; b < B && tab.upper.back() < kmax; ++b) {
    w = w * x;
    tab.upper.push_back(std::ceil(tab.upper.back() + w));
  }
  print_bins(t, tab);
}

void usage(char** argv) {
  print_banner("assort_w", {
      "Compute the average nearest-neighbour degree function knn(k) of the weighted graph "
      "given as input, in the definition of Barrat et al.",
      "",
      "The input file 'graph_in' is an edge list, one weighted edge per line:",
      "   I_1 J_1 W_1",
      "   I_2 J_2 W_2",
      "   ...",
      "   I_K J_K W_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "With no second parameter, or with NO, the output is the weighted knn(k) for each "
      "degree of the graph, one line per degree:",
      "   k knn(k)",
      "",
      "With LIN, the values are grouped into 'bin_param' bins of equal width; with EXP, "
      "they are grouped into bins whose width grows exponentially with exponent "
      "'bin_param' (logarithmic binning). Each line then holds the upper edge of a bin "
      "and the value for the nodes in the bin.",
  });
  std::printf("Usage: %s <graph_in> [<NO|LIN|EXP> <bin_param>]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
namespace {
// Releases the tree on every way out of the run.
struct TreeOwner {
  iltree t;
  ~TreeOwner() { iltree_destroy(t); }
};
}  // namespace

static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  // The tree record with its operations, printing to standard output.
  TreeOwner tree{knntree_init(nullptr, stdout)};

  enum class Binning { none, lin, exp } binning = Binning::none;
  int B = 0;
  double x = 0;
  if (argc > 2 && my_strcasecmp(argv[2], "lin") == 0) {
    if (argc < 4) {
      std::fputs("you must provide a number of bins for linear binning\n", stderr);
      return STATUS_NO_BIN_COUNT;
    }
    B = arg_int(argv[3]);
    if (B <= 0) {
      std::fputs("the number of bins for linear binning must be a positive integer\n", stderr);
      return STATUS_NO_BIN_COUNT;
    }
    binning = Binning::lin;
  } else if (argc > 2 && my_strcasecmp(argv[2], "exp") == 0) {
    if (argc < 4) {
      std::fputs("you must provide an exponent for exponential binning\n", stderr);
      return STATUS_NO_BIN_FACTOR;
    }
    x = arg_real(argv[3]);
    if (!(x > 1)) {
      std::fputs("the exponent for exponential binning must be a number larger than 1\n",
                 stderr);
      return STATUS_NO_BIN_FACTOR;
    }
    binning = Binning::exp;
  }

  Graph g = read_graph(in, Form::undirected, true);
  std::fclose(in);
  compute_assort_w(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N, tree.t);
  switch (binning) {
    case Binning::lin:
      print_knn_lin(tree.t, B);
      break;
    case Binning::exp:
      print_knn_exp(tree.t, x);
      break;
    case Binning::none:
      print_knn_nobin(tree.t);
      break;
  }
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

#include "triad_w.h"

#include <string_view>

#include "banner.h"
#include "fail.h"
#include "slap.h"
#include "textout.h"

TriadScratch::TriadScratch(node_t N) { resize_or_die(w, N, "the clustering scratch"); }

namespace {
// A node is treated as dense when its neighbours are at least this fraction
// (1 / kDenseShare) of all nodes: then about as many entries h close a
// triangle as do not, and a branch on each of them would mostly mispredict.
constexpr std::uint64_t kDenseShare = 16;
}  // namespace

double triad_w_node(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                    node_t /*N*/, node_t i, TriadScratch& s, int& k) {
  const offset_t b = r_slap[i], e = r_slap[i + 1];
  k = (int)(e - b);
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
  // repeated neighbours are harmless.
  for (offset_t p = b; p < e; ++p) {
    node_t h = J_slap[p];
    double v = w[h];
    w[h] = (h != i && v > 0) ? v : 0.0;
  }

  // T in the order of the literal double loop: entries j of i, then the
  // entries h of j. Every contribution is positive or NaN and T starts at
  // +0.0, so T is never -0.0 and adding +0.0 leaves it unchanged; the dense
  // form relies on that to skip the test without changing a bit.
  double T = 0.0;
  if ((std::uint64_t)k * kDenseShare >= s.w.size()) {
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
      for (offset_t q = r_slap[j]; q < r_slap[j + 1]; ++q) {
        const double v = w[J_slap[q]];
        if (v > 0) T += (wij + v) / 2;
      }
    }
  }

  for (offset_t p = b; p < e; ++p) w[J_slap[p]] = 0.0;
  if (k <= 1) return 0.0;
  return T / ((k - 1) * str);
}

double avg_triad_w(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                   node_t N, int show, FILE* detail) {
  TriadScratch s(N);
  OutBuf o(detail);
  double sum = 0.0;
  for (node_t i = 0; i < N; ++i) {
    int k;
    double c = triad_w_node(J_slap, r_slap, W_slap, N, i, s, k);
    if (show) {
      o.put_int((int)i);
      o.put(' ');
      o.put_int(k);
      o.put(' ');
      o.put_g(c, 14);
      o.put('\n');
    }
    sum += c;
  }
  return sum / N;
}

void usage(char** argv) {
  print_banner("triad_w", {
      "Compute the weighted clustering coefficient of a graph, in the definition of "
      "Barrat et al.",
      "",
      "The input file 'graph_in' is an edge list, one weighted edge per line:",
      "   I_1 J_1 W_1",
      "   I_2 J_2 W_2",
      "   ...",
      "   I_K J_K W_K",
      "where W is the weight of the edge (1 when missing). If 'graph_in' is \"-\", the "
      "edge list is read from standard input.",
      "",
      "The output is one line with the weighted clustering coefficient of the graph, the "
      "mean of the coefficients of all its nodes.",
      "",
      "With SHOW as second argument, the label, the degree and the clustering coefficient "
      "of every node are printed on standard error, one line per node:",
      "   node_1 k_1 c_1",
      "   node_2 k_2 c_2",
      "   ...",
      "A node of degree below 2 has coefficient zero.",
  });
  std::printf("Usage: %s <graph_in> [SHOW]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Usage: %s <filein> [SHOW]\n", argv[0]);
    return STATUS_USAGE;
  }
  int show = argc > 2;
  FILE* in = std::string_view(argv[1]) == "-" ? stdin : openfile_or_exit(argv[1], "r", STATUS_OPEN);
  Graph g = read_graph(in, Form::undirected, true);
  std::fclose(in);
  double c = avg_triad_w(g.J_slap.data(), g.r_slap.data(), g.W_slap.data(), g.N, show);
  std::printf("%2.8lf\n", c);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

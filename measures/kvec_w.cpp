#include "kvec_w.h"

#include <algorithm>
#include <memory>

#include "banner.h"
#include "edge_scan.h"
#include "fail.h"
#include "slap.h"
#include "textout.h"

void print_kvec_w(FILE* out, const offset_t* r_slap, const double* W_slap, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int((int)(r_slap[i + 1] - r_slap[i]));
    o.put(' ');
    o.put_g(strength(r_slap, W_slap, (int)i), 18);
    o.put('\n');
  }
}

namespace {
// Second endpoints and weights in file order, in blocks that are released
// as soon as they have been added.
struct Pending {
  static constexpr std::size_t kBlock = std::size_t(1) << 20;
  struct Block {
    node_t j[kBlock];
    double w[kBlock];
  };
  std::vector<std::unique_ptr<Block>> blocks;
  std::size_t fill = kBlock;
  void push(node_t j, double w) {
    if (fill == kBlock) {
      try {
        blocks.emplace_back(new Block);
      } catch (const std::bad_alloc&) {
        fatal_nomem("the edge list", sizeof(Block));
      }
      fill = 0;
    }
    blocks.back()->j[fill] = j;
    blocks.back()->w[fill] = w;
    ++fill;
  }
};
}  // namespace

node_t read_degrees_strengths(FILE* f, std::vector<offset_t>& deg, std::vector<double>& str) {
  std::vector<offset_t> d;
  std::vector<double> s;
  Pending second;
  node_t maxl = 0;
  auto grow = [&](node_t v) {
    std::size_t want = std::max<std::size_t>((std::size_t)v + 1, 2 * d.size());
    resize_or_die(d, want, "the degree sequence");
    resize_or_die(s, want, "the strengths");
  };
  std::uint64_t edges = scan_edges<true>(f, [&](node_t i, node_t j, double w) {
    node_t m = std::max(i, j);
    if (m >= d.size()) grow(m);
    ++d[i];
    ++d[j];
    s[i] += w;  // the entries of i that come first in its list
    second.push(j, w);
    maxl = std::max(maxl, m);
  });
  if (2 * edges > MAX_ENTRIES) fatal_too_many_entries(2 * edges);
  // The reversed entries follow, in file order.
  for (std::size_t b = 0; b < second.blocks.size(); ++b) {
    const Pending::Block& blk = *second.blocks[b];
    std::size_t n = b + 1 == second.blocks.size() ? second.fill : Pending::kBlock;
    for (std::size_t e = 0; e < n; ++e) s[blk.j[e]] += blk.w[e];
    second.blocks[b].reset();
  }
  node_t N = edges ? maxl + 1 : 0;
  d.resize(N);
  s.resize(N);
  deg = std::move(d);
  str = std::move(s);
  return N;
}

void print_degrees_strengths(FILE* out, const offset_t* deg, const double* str, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int((int)deg[i]);
    o.put(' ');
    o.put_g(str[i], 18);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("kvec_w", {
      "Compute the degree and the strength sequence of a weighted graph.",
      "",
      "The input file 'graph_in' is an edge list, one weighted edge per line:",
      "   I_1 J_1 W_1",
      "   I_2 J_2 W_2",
      "   ...",
      "   I_K J_K W_K",
      "A missing weight counts as 1. If 'graph_in' is \"-\", the edge list is read from "
      "standard input.",
      "",
      "The output has one line per node, in the order of the node labels:",
      "   k_i s_i",
      "the degree k_i of the node and its strength s_i, the sum of the weights of its "
      "incident edges.",
  });
  std::printf("Usage: %s <graph_in>\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = std::string_view(argv[1]) == "-" ? stdin : openfile_or_exit(argv[1], "r", STATUS_OPEN);
  std::vector<offset_t> deg;
  std::vector<double> str;
  node_t N = read_degrees_strengths(in, deg, str);
  std::fclose(in);
  print_degrees_strengths(stdout, deg.data(), str.data(), N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

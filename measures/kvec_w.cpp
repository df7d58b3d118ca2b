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
// The edges as read, in blocks so that growth never copies and each block
// can be released once it has been added.
struct EdgeBlocks {
  static constexpr std::size_t kBlock = std::size_t(1) << 19;
  struct Block {
    node_t i[kBlock];
    node_t j[kBlock];
    double w[kBlock];
  };
  std::vector<std::unique_ptr<Block>> blocks;
  std::size_t fill = kBlock;
  void push(node_t i, node_t j, double w) {
    if (fill == kBlock) {
      try {
        blocks.emplace_back(new Block);
      } catch (const std::bad_alloc&) {
        fatal_nomem("the edge list", sizeof(Block));
      }
      fill = 0;
    }
    Block& b = *blocks.back();
    b.i[fill] = i;
    b.j[fill] = j;
    b.w[fill] = w;
    ++fill;
  }
  std::size_t size_of(std::size_t b) const { return b + 1 == blocks.size() ? fill : kBlock; }
};
}  // namespace

node_t read_degrees_strengths(FILE* f, std::vector<offset_t>& deg, std::vector<double>& str) {
  EdgeBlocks edges;
  node_t maxl = 0;
  std::uint64_t m = scan_edges<true>(f, [&](node_t i, node_t j, double w) {
    edges.push(i, j, w);
    maxl = std::max(maxl, std::max(i, j));
  });
  if (2 * m > MAX_ENTRIES) fatal_too_many_entries(2 * m);
  const node_t N = m ? maxl + 1 : 0;
  std::vector<offset_t> d;
  std::vector<double> s;
  resize_or_die(d, N, "the degree sequence");
  resize_or_die(s, N, "the strengths");
  // The counts and sums are made in tight passes over the stored edges
  // rather than inside the parsing loop, so that their cache misses overlap.
  // The list of node v holds first the entries of the edges that name v
  // first, then those of the edges that name it second, each in file order:
  // one pass adds the former, a second pass the latter, which gives every
  // strength in list order.
  offset_t* dp = d.data();
  double* sp = s.data();
  for (std::size_t b = 0; b < edges.blocks.size(); ++b) {
    const EdgeBlocks::Block& blk = *edges.blocks[b];
    const std::size_t n = edges.size_of(b);
    for (std::size_t e = 0; e < n; ++e) {
      ++dp[blk.i[e]];
      ++dp[blk.j[e]];
      sp[blk.i[e]] += blk.w[e];
    }
  }
  for (std::size_t b = 0; b < edges.blocks.size(); ++b) {
    const EdgeBlocks::Block& blk = *edges.blocks[b];
    const std::size_t n = edges.size_of(b);
    for (std::size_t e = 0; e < n; ++e) sp[blk.j[e]] += blk.w[e];
    edges.blocks[b].reset();
  }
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

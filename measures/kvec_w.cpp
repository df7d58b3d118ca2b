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
// Second endpoints and weights in file order, in blocks so that growth never
// copies and each block can be released once it has been added.
struct Pending {
  static constexpr std::size_t kBlock = std::size_t(1) << 19;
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
    Block& b = *blocks.back();
    b.j[fill] = j;
    b.w[fill] = w;
    ++fill;
  }
  std::size_t size_of(std::size_t b) const { return b + 1 == blocks.size() ? fill : kBlock; }
};

// Counters and forward sums, updated a batch of edges at a time: the batch's
// entries are prefetched first, so that their cache misses overlap instead
// of stalling one after the other. Within a batch the updates keep file
// order, so every sum is added in list order.
struct Accumulator {
  static constexpr std::size_t kBatch = 64;
  std::vector<offset_t> d;
  std::vector<double> s;
  node_t bi[kBatch], bj[kBatch];
  double bw[kBatch];
  std::size_t n = 0;
  std::size_t size = 0;
  node_t maxl = 0;

  void add(node_t i, node_t j, double w) {
    bi[n] = i;
    bj[n] = j;
    bw[n] = w;
    if (++n == kBatch) drain();
  }
  void drain() {
    node_t mx = 0;
    for (std::size_t k = 0; k < n; ++k) mx = std::max(mx, std::max(bi[k], bj[k]));
    if (n && mx >= size) {
      size = std::max<std::size_t>((std::size_t)mx + 1, 2 * size);
      resize_or_die(d, size, "the degree sequence");
      resize_or_die(s, size, "the strengths");
    }
    if (n) maxl = std::max(maxl, mx);
    offset_t* dp = d.data();
    double* sp = s.data();
    for (std::size_t k = 0; k < n; ++k) {
      __builtin_prefetch(dp + bi[k], 1);
      __builtin_prefetch(dp + bj[k], 1);
      __builtin_prefetch(sp + bi[k], 1);
    }
    for (std::size_t k = 0; k < n; ++k) {
      ++dp[bi[k]];
      ++dp[bj[k]];
      sp[bi[k]] += bw[k];
    }
    n = 0;
  }
};
}  // namespace

node_t read_degrees_strengths(FILE* f, std::vector<offset_t>& deg, std::vector<double>& str) {
  Pending second;
  Accumulator acc;
  std::uint64_t m = scan_edges<true>(f, [&](node_t i, node_t j, double w) {
    acc.add(i, j, w);
    second.push(j, w);
  });
  acc.drain();
  if (2 * m > MAX_ENTRIES) fatal_too_many_entries(2 * m);
  const node_t N = m ? acc.maxl + 1 : 0;
  // The list of node v holds first the entries of the edges that name v
  // first, then those of the edges that name it second, each in file order:
  // the forward weights were added while reading, the reversed ones follow.
  double* sp = acc.s.data();
  constexpr std::size_t kAhead = 16;
  for (std::size_t b = 0; b < second.blocks.size(); ++b) {
    const Pending::Block& blk = *second.blocks[b];
    const std::size_t n = second.size_of(b);
    for (std::size_t e = 0; e < n; ++e) {
      if (e + kAhead < n) __builtin_prefetch(sp + blk.j[e + kAhead], 1);
      sp[blk.j[e]] += blk.w[e];
    }
    second.blocks[b].reset();
  }
  acc.d.resize(N);
  acc.s.resize(N);
  deg = std::move(acc.d);
  str = std::move(acc.s);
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
  FILE* in = open_input(argv[1]);
  std::vector<offset_t> deg;
  std::vector<double> str;
  node_t N = read_degrees_strengths(in, deg, str);
  std::fclose(in);
  print_degrees_strengths(stdout, deg.data(), str.data(), N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

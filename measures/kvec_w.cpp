#include "kvec_w.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "banner.h"
#include "edge_scan.h"
#include "fail.h"
#include "lowlevel.h"
#include "slap.h"
#include "textout.h"

void print_kvec_w(FILE* out, const offset_t* r_slap, const double* W_slap, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int(r_slap[i + 1] - r_slap[i]);
    o.put(' ');
    o.put_g(strength(r_slap, W_slap, (int)i), 18);
    o.put('\n');
  }
}

namespace {

// The list of node v holds first the entries of the edges that name v
// first, then those of the edges that name it second, each in file order.
// Summing in that order without building the lists: while reading, every
// edge leaves a forward entry (weight for its first end) and a backward
// entry (weight for its second end) in the streams of the nodes' ranges of
// 2^15 labels; afterwards each range takes its forward stream, then its
// backward stream, in order. One range of degrees and strengths stays in
// the nearest caches while its entries are added, where adding in file
// order would jump across all N strengths.
constexpr unsigned kRangeBits = 15;
constexpr node_t kRangeMask = (node_t(1) << kRangeBits) - 1;

// Memory for the chunks, taken from large regions in order. The regions
// are written through once, so they come in huge pages (a fault per 2 MB
// instead of per 4 KB).
class ChunkArena {
 public:
  ChunkArena() = default;
  ChunkArena(const ChunkArena&) = delete;
  ChunkArena& operator=(const ChunkArena&) = delete;
  ~ChunkArena() {
    for (char* r : regions_) huge_pages_unmap(r, kRegion);
  }
  char* take(std::size_t bytes) {
    if (bytes > left_) {
      regions_.reserve(regions_.size() + 1);  // may throw before the region exists
      cur_ = (char*)huge_pages_map(kRegion);
      if (!cur_) fatal_nomem("the edge list", kRegion);
      regions_.push_back(cur_);
      left_ = kRegion;
    }
    char* p = cur_;
    cur_ += bytes;
    left_ -= bytes;
    return p;
  }

 private:
  static constexpr std::size_t kRegion = std::size_t(32) << 20;
  std::vector<char*> regions_;
  char* cur_ = nullptr;
  std::size_t left_ = 0;
};

// The entries bound for one range: label offsets within the range and
// weights, in chunks of 64 entries at first, doubling up to 8192, so that
// a sparse range costs little.
struct EntryStream {
  struct Chunk {
    std::uint16_t* off;
    double* w;
    std::size_t cap;
  };
  static constexpr std::size_t kFirst = 64, kLargest = 8192;
  std::uint16_t* off = nullptr;  // next free slot of the last chunk
  std::uint16_t* end = nullptr;
  double* w = nullptr;
  std::vector<Chunk> chunks;

  void push(std::uint16_t o, double x, ChunkArena& arena) {
    if (off == end) next_chunk(arena);
    *off++ = o;
    *w++ = x;
  }
  void next_chunk(ChunkArena& arena) {
    const std::size_t cap = chunks.empty() ? kFirst : std::min(2 * chunks.back().cap, kLargest);
    char* m = arena.take(cap * (sizeof(std::uint16_t) + sizeof(double)));
    Chunk c{(std::uint16_t*)m, (double*)(m + cap * sizeof(std::uint16_t)), cap};
    chunks.push_back(c);
    off = c.off;
    end = c.off + cap;
    w = c.w;
  }
  // Adds every entry to the range's degrees and strengths, in order.
  void add_to(offset_t* d, double* s) const {
    for (const Chunk& c : chunks) {
      const std::size_t n = &c == &chunks.back() ? (std::size_t)(off - c.off) : c.cap;
      for (std::size_t x = 0; x < n; ++x) {
        ++d[c.off[x]];
        s[c.off[x]] += c.w[x];
      }
    }
  }
};

}  // namespace

node_t read_degrees_strengths(FILE* f, std::vector<offset_t>& deg, std::vector<double>& str) {
  ChunkArena arena;
  std::vector<EntryStream> forward, backward;
  node_t maxl = 0;
  std::uint64_t m = scan_edge_batches<true>(
      f, [&](const node_t* i, const node_t* j, const double* w, std::size_t n) {
        const node_t mx = batch_max_label(i, j, n, maxl);
        if ((std::size_t)(mx >> kRangeBits) >= forward.size()) {
          forward.resize((std::size_t)(mx >> kRangeBits) + 1);
          backward.resize(forward.size());
        }
        maxl = mx;
        EntryStream* const fw = forward.data();
        EntryStream* const bw = backward.data();
        for (std::size_t k = 0; k < n; ++k) {
          fw[i[k] >> kRangeBits].push((std::uint16_t)(i[k] & kRangeMask), w[k], arena);
          bw[j[k] >> kRangeBits].push((std::uint16_t)(j[k] & kRangeMask), w[k], arena);
        }
      });
  if (2 * m > MAX_ENTRIES) fatal_too_many_entries(2 * m);
  const node_t N = m ? maxl + 1 : 0;
  std::vector<offset_t> d;
  std::vector<double> s;
  resize_or_die(d, N, "the degree sequence");
  resize_or_die(s, N, "the strengths");
  for (std::size_t r = 0; r < forward.size(); ++r) {
    offset_t* const dr = d.data() + (r << kRangeBits);
    double* const sr = s.data() + (r << kRangeBits);
    forward[r].add_to(dr, sr);
    backward[r].add_to(dr, sr);
  }
  deg = std::move(d);
  str = std::move(s);
  return N;
}

void print_degrees_strengths(FILE* out, const offset_t* deg, const double* str, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int(deg[i]);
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

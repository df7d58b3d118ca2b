/*
 * Counts the arcs that end at and start from every node of a directed edge list and writes both
 * numbers per node, the in-degree first. The counting is done by BulkLabelCounts when the input
 * allows it, by ParallelLineCounts with more than one thread, and otherwise by two RangeCounts,
 * one for a column. The bulk counts hold the out-degree of v at 2v and the in-degree at 2v + 1,
 * the reverse of the printed order, so code that reads them must swap the two.
 */
#include "kvec_io.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "banner.h"
#include "edge_scan.h"
#include "fail.h"
#include "kvec_bulk.h"
#include "parallel_lines.h"
#include "line_store.h"
#include "range_counts.h"
#include "textout.h"
#include "threads.h"

namespace {
// The two digits of 0 .. 99.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// With several threads: the tails and the heads counted on all of them
// (line_store.h).
node_t read_degrees_io_parallel(FILE* f, std::vector<offset_t>& kin, std::vector<offset_t>& kout) {
  ParallelLineCounts counts(LineCount::arcs, false);
  std::uint64_t arcs = scan_edge_batches<false>(
      f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
        counts.add(i, j, n);
      });
  // An arc is one entry in each column, so the limit is held against arcs itself, not its double
  // as for undirected edges.
  if (arcs > MAX_ENTRIES) fatal_too_many_entries(arcs);
  std::vector<offset_t> a, b;
  offset_t* in = nullptr;
  offset_t* out = nullptr;
  // The first callback sizes the arrays and sets `in` and `out`, through which the second stores
  // the two counts of label v; it has to run first, as both pointers start out null.
  const node_t N = (node_t)counts.finish(
      [&](std::uint64_t L) {
        resize_or_die(a, L, "the degree sequence");
        resize_or_die(b, L, "the degree sequence");
        in = a.data();
        out = b.data();
      },
      [&](std::size_t v, offset_t tails, offset_t heads) {
        out[v] = tails;
        in[v] = heads;
      });
  kin = std::move(a);
  kout = std::move(b);
  return N;
}
}  // namespace

namespace {
// A file read on every thread, counted by the threads that parse it (the
// tails and the heads apart). False when it is not one.
bool read_degrees_io_bulk(FILE* f, BulkLabelCounts& counts, node_t& N) {
  // Both tests come before the scan, so that after false the caller can still read the arcs
  // another way.
  if (!bulk_readable(f) || !counts.reserve()) return false;
  const std::uint64_t arcs = scan_edges_bulk<false, false>(f, counts);
  if (arcs > MAX_ENTRIES) fatal_too_many_entries(arcs);
  N = arcs ? counts.max_label() + 1 : 0;
  return true;
}
}  // namespace

node_t read_degrees_io(FILE* f, std::vector<offset_t>& kin, std::vector<offset_t>& kout) {
  {
    BulkLabelCounts counts(true);
    node_t N;
    if (read_degrees_io_bulk(f, counts, N)) {
      std::vector<offset_t> a, b;
      resize_or_die(a, N, "the degree sequence");
      resize_or_die(b, N, "the degree sequence");
      const offset_t* c = counts.counts();
      // Takes the interleaved counts apart: for the single arc "0 1" the places 0 to 3 hold 1, 0,
      // 0, 1, giving kout = 1, 0 and kin = 0, 1.
      for (node_t v = 0; v < N; ++v) {
        b[v] = c[2 * (std::size_t)v];
        a[v] = c[2 * (std::size_t)v + 1];
      }
      kin = std::move(a);
      kout = std::move(b);
      return N;
    }
  }
  if (thread_count() > 1) return read_degrees_io_parallel(f, kin, kout);
  // On one thread each column is counted as it is read, on its own, by
  // label range as kvec counts.
  RangeCounts in_counts, out_counts;
  node_t maxl = 0;
  std::uint64_t arcs = scan_edge_batches<false>(
      f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
        // The maximum runs over both columns and both counters cover it, so a label seen in one
        // column only still gets a 0 in the other: the arc "0 5" alone gives N = 6 and two arrays
        // of 6.
        maxl = batch_max_label(i, j, n, maxl);
        in_counts.cover(maxl);
        out_counts.cover(maxl);
        out_counts.add_labels(i, n);
        in_counts.add_labels(j, n);
      });
  if (arcs > MAX_ENTRIES) fatal_too_many_entries(arcs);
  node_t N = arcs ? maxl + 1 : 0;
  in_counts.finish(kin, N);
  out_counts.finish(kout, N);
  return N;
}

void print_degrees_io(FILE* out, const offset_t* kin, const offset_t* kout, node_t N) {
  if (lines_on_threads(N)) {
    // 22 bytes a line: two numbers of at most 10 digits, the space and the newline.
    write_lines_on_threads(out, N, 22, [kin, kout](std::size_t i, char* p) {
      p = std::to_chars(p, p + 10, kin[i]).ptr;
      *p++ = ' ';
      p = std::to_chars(p, p + 10, kout[i]).ptr;
      *p++ = '\n';
      return p;
    });
    return;
  }
  OutBuf o(out);
  // Lines of two degrees below 100, the common ones, are written from a
  // table of digit pairs into a local block, handed over a block at a time;
  // others go number by number.
  const char* const kPairs = kDigitPairs;
  constexpr std::size_t kBlock = 1 << 14, kLine = 6;  // "99 99\n"
  char block[kBlock];
  std::size_t n = 0;
  for (node_t i = 0; i < N; ++i) {
    const offset_t a = kin[i], b = kout[i];
    if (a < 100 && b < 100) {
      // Flushed only when a whole line might not fit: at n = 16378 the last 6 bytes of the block
      // are still free for "99 99\n".
      if (n > kBlock - kLine) {
        o.put(std::string_view(block, n));
        n = 0;
      }
      // The tens digit is written in any case, but n moves past it only from 10 on: 7 puts '0' and
      // then '7' over it, 42 puts '4' and '2'.
      block[n] = kPairs[2 * a];
      n += a >= 10;
      block[n++] = kPairs[2 * a + 1];
      block[n++] = ' ';
      block[n] = kPairs[2 * b];
      n += b >= 10;
      block[n++] = kPairs[2 * b + 1];
      block[n++] = '\n';
      continue;
    }
    // The lines waiting in the block precede this one, so they go out first; n = 0 keeps them from
    // being written again.
    o.put(std::string_view(block, n));
    n = 0;
    o.put_int(a);
    o.put(' ');
    o.put_int(b);
    o.put('\n');
  }
  o.put(std::string_view(block, n));
}

void usage(char** argv) {
  print_banner("kvec_io", {
      "Compute the in-degree and the out-degree of every node of a directed graph.",
      "",
      "The input file 'graph_in' is an edge list, one arc I -> J per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "The output is one line per node, in the order of the node labels 0, 1, 2, ...:",
      "   k_in k_out",
      "the number of arcs that end at the node and the number that start from it; a "
      "self-loop counts once in each.",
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
  {
    BulkLabelCounts counts(true);
    node_t N;
    if (read_degrees_io_bulk(in, counts, N)) {
      std::fclose(in);
      const offset_t* c = counts.counts();
      if (lines_on_threads(N)) {
        // "k_in k_out", from the pairs (out, in) of the counts; two degrees
        // below 100, the common case, from the table of digit pairs.
        write_lines_on_threads(stdout, N, 22, [c](std::size_t i, char* p) {
          const offset_t in = c[2 * i + 1], out = c[2 * i];
          if (in < 100 && out < 100) {
            *p = kDigitPairs[2 * in];
            p += in >= 10;
            *p++ = kDigitPairs[2 * in + 1];
            *p++ = ' ';
            *p = kDigitPairs[2 * out];
            p += out >= 10;
            *p++ = kDigitPairs[2 * out + 1];
            *p++ = '\n';
            return p;
          }
          p = std::to_chars(p, p + 10, in).ptr;
          *p++ = ' ';
          p = std::to_chars(p, p + 10, out).ptr;
          *p++ = '\n';
          return p;
        });
        return STATUS_OK;
      }
      // Without threads for the output the pairs are split into two arrays, the form
      // print_degrees_io takes.
      std::vector<offset_t> kin, kout;
      resize_or_die(kin, N, "the degree sequence");
      resize_or_die(kout, N, "the degree sequence");
      for (node_t v = 0; v < N; ++v) {
        kout[v] = c[2 * (std::size_t)v];
        kin[v] = c[2 * (std::size_t)v + 1];
      }
      print_degrees_io(stdout, kin.data(), kout.data(), N);
      return STATUS_OK;
    }
  }
  std::vector<offset_t> kin, kout;
  // Reached when the bulk reader declined; read_degrees_io asks it once more before it turns to
  // the other ways of counting.
  node_t N = read_degrees_io(in, kin, kout);
  std::fclose(in);
  print_degrees_io(stdout, kin.data(), kout.data(), N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

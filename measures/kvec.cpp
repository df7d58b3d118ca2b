/*
 * Counts how often every node label occurs as an end of an edge and writes the counts in label
 * order. Both run and read_degrees first try BulkLabelCounts, whose counts are printed directly or
 * copied out; when that is refused, read_degrees scans the edges in batches into RangeCounts. The
 * refusal comes before any edge is scanned, so the second way still counts them all.
 */
#include "kvec.h"

#include <algorithm>
#include <charconv>

#include "banner.h"
#include "edge_scan.h"
#include "fail.h"
#include "kvec_bulk.h"
#include "threads.h"
#include "range_counts.h"
#include "parallel_lines.h"
#include "textout.h"

// Needs N + 1 offsets: with r_slap 0, 2, 5 and N = 2 the lines are 2 and 3.
void print_kvec(FILE* out, const offset_t* r_slap, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int(r_slap[i + 1] - r_slap[i]);
    o.put('\n');
  }
}

namespace {
// A file read on every thread, counted by the threads that parse it.
// False when it is not one (the caller reads as before).
bool read_degrees_bulk(FILE* f, BulkLabelCounts& counts, node_t& N) {
  if (!bulk_readable(f) || !counts.reserve()) return false;
  const std::uint64_t edges = scan_edges_bulk<false, false>(f, counts);
  if (2 * edges > MAX_ENTRIES) fatal_too_many_entries(2 * edges);
  // max_label() is 0 both for no edges and for the single line "0 0"; the edge count tells N = 0
  // from N = 1.
  N = edges ? counts.max_label() + 1 : 0;
  return true;
}
}  // namespace

node_t read_degrees(FILE* f, std::vector<offset_t>& deg) {
  {
    BulkLabelCounts counts(false);
    node_t N;
    if (read_degrees_bulk(f, counts, N)) {
      std::vector<offset_t> d;
      resize_or_die(d, N, "the degree sequence");
      // Copied because the mapping behind counts() goes away with `counts` at the end of this
      // block.
      std::copy(counts.counts(), counts.counts() + N, d.begin());
      deg = std::move(d);
      return N;
    }
  }
  // Counted by label range (range_counts.h): the counters in use stay in
  // the nearest caches at any N.
  RangeCounts counts;
  node_t maxl = 0;
  std::uint64_t edges = scan_edge_batches<false>(
      f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
        maxl = batch_max_label(i, j, n, maxl);
        // The counters must reach the largest label of the batch before its labels are added.
        counts.cover(maxl);
        counts.add_edges(i, j, n);
      });
  if (2 * edges > MAX_ENTRIES) fatal_too_many_entries(2 * edges);
  node_t N = edges ? maxl + 1 : 0;
  counts.finish(deg, N);
  return N;
}

void print_degrees(FILE* out, const offset_t* deg, node_t N) {
  if (lines_on_threads(N)) {
    // 12 bytes hold the longest line: to_chars may fill 11 and the newline takes the last.
    write_lines_on_threads(out, N, 12, [deg](std::size_t i, char* p) {
      p = std::to_chars(p, p + 11, deg[i]).ptr;
      *p++ = '\n';
      return p;
    });
    return;
  }
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int(deg[i]);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("kvec", {
      "Compute the degree sequence of a graph.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "The output is the degree of each node, one per line, in the order of the node labels "
      "0, 1, 2, ...",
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
    BulkLabelCounts counts(false);
    node_t N;
    if (read_degrees_bulk(in, counts, N)) {
      std::fclose(in);
      // Printed inside the block, while the counts are still mapped; no vector is filled.
      print_degrees(stdout, counts.counts(), N);
      return STATUS_OK;
    }
  }
  std::vector<offset_t> deg;
  node_t N = read_degrees(in, deg);
  std::fclose(in);
  print_degrees(stdout, deg.data(), N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

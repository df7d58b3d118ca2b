// edgeprep on every thread of the run: the delimited reader, the drop of
// loops and repeats, and the writers. Each gives the bytes of the plain
// loops on one thread; the plain loops run below a size where threads pay.
#pragma once
#include <cstddef>
#include <cstdio>

#include "edgeprep.h"

// How the lines of a delimited list are read, as decided from its first
// lines before any share is cut.
struct DelimLayout {
  char sep;                  // ' ' for runs of blanks
  const char* header_line;   // the start of the header line, or null
  long wcol;                 // the weight column, or -1
  std::size_t need;          // fields a line must have
};

// Inputs of fewer bytes (and runs on one thread) take the plain reader. The
// tests lower it to send small inputs through the threads.
extern std::size_t prep_parallel_min_bytes;

// Reads the lines of `text` as read_delimited does after its first lines,
// on every thread: the same edges, names in the same order, the same
// counts. False, with `g` untouched, when the plain reader must run
// instead: one thread, a small input, or a line the plain reader rejects
// (it then names the first one, in file order).
bool read_delimited_parallel(const char* text, std::size_t n, const DelimLayout& lay, PrepGraph& g);

// The loops dropped (on request) and the repeats counted and merged (on
// request) as clean_graph's plain loop does, on every thread. False, with
// nothing done, when the plain loop must run.
bool drop_loops_and_repeats_parallel(PrepGraph& g, const PrepOptions& opt, PrepReport& r);

// A count of the loops and repeats that runs on half of the run's threads
// while the writers use the other half: for options that change neither
// the nodes nor the edges, whose report alone needs the counts. Null when
// the count must run before (clean_graph then runs it). The memory it
// needs is taken from the reader's region, which holds it for sure, so
// that nothing can fail once the output has begun.
struct LaterCount;
LaterCount* count_later(PrepGraph& g, const PrepOptions& opt);
// Waits for the count and adds it to the report.
void finish_count(LaterCount* later, PrepReport& r);
void set_writer_threads(unsigned n);

// write_edges and write_map, the lines formatted on every thread and
// written in order. False, with nothing written, for the plain loops.
bool write_edges_parallel(FILE* out, const PrepGraph& g);
bool write_map_parallel(FILE* out, const PrepGraph& g);

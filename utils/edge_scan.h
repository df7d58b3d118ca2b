// The edge-list line rules, as one inlined loop that every edge reader and
// the streaming programs share.
//
// A line whose first byte is '#' is a comment. Any other line is data: its
// first token is the label I, its second the label J (atoi values, which
// must lie in 0 .. 2^31 - 1); a missing token is fatal. In the weighted
// format a third token, converted like atof, is the weight (1.0 when absent).
// Further tokens are ignored.
#pragma once
#include <cstdint>
#include <cstdio>

#include "fail.h"
#include "textin.h"
#include "types.h"

// The checks below report this header and their own line.
#define PLEXUS_EDGE_SCAN_SRC "../utils/edge_scan.h"

// Calls on_edge(i, j, w) for every data line of `f`, in input order, and
// returns the number of data lines. Without Weighted, w is always 1.0.
template <bool Weighted, class OnEdge>
std::uint64_t scan_edges(FILE* f, OnEdge&& on_edge) {
  LineReader in(f);
  Line line;
  std::uint64_t count = 0;
  while (in.next(line)) {
    if (*line.begin == '#') continue;
    Tokens tk(line);
    const char *a, *ae, *b, *be;
    if (!tk.next(a, ae)) fatal_input_line(PLEXUS_EDGE_SCAN_SRC, __LINE__);
    if (!tk.next(b, be)) fatal_input_line(PLEXUS_EDGE_SCAN_SRC, __LINE__);
    node_t i = parse_label_token(a, ae, in.line_number());
    node_t j = parse_label_token(b, be, in.line_number());
    double w = 1.0;
    if constexpr (Weighted) {
      const char *c, *ce;
      if (tk.next(c, ce)) w = parse_double_token(c, ce);
    }
    on_edge(i, j, w);
    ++count;
  }
  return count;
}

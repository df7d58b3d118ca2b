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
#include <cstring>

#include "fail.h"
#include "textin.h"
#include "types.h"

// The checks below report this header and their own line.
#define PLEXUS_EDGE_SCAN_SRC "../utils/edge_scan.h"

namespace edge_scan_detail {

// Up to ten plain digits at p (below lim) as a label; false when the text
// is anything else (the general path then decides).
inline bool plain_label(const char*& p, const char* lim, std::uint32_t& out) {
  const char* q = p;
  std::uint64_t v = 0;
  while (q < lim && is_digit(*q) && q - p < 11) v = v * 10 + (std::uint64_t)(*q++ - '0');
  if (q == p || q - p > 10 || v > 2147483647u) return false;
  out = (std::uint32_t)v;
  p = q;
  return true;
}

inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal "ddd[.ddd]" with at most 15 significant digits: the
// mantissa and the power of ten are exact doubles, so one division gives the
// correctly rounded value, the same double strtod gives. False otherwise.
inline bool plain_weight(const char*& p, const char* lim, double& out) {
  const char* q = p;
  std::uint64_t m = 0;
  int digits = 0, frac = 0;
  while (q < lim && is_digit(*q)) {
    m = m * 10 + (std::uint64_t)(*q++ - '0');
    if (m) ++digits;
    if (digits > 15) return false;
  }
  if (q == p) return false;
  if (q < lim && *q == '.') {
    ++q;
    while (q < lim && is_digit(*q)) {
      m = m * 10 + (std::uint64_t)(*q++ - '0');
      if (m) ++digits;
      if (digits > 15 || ++frac > 22) return false;
    }
  }
  out = (double)m / kPow10[frac];
  p = q;
  return true;
}

// The common line "I J\n" (or "I J W\n" when Weighted), plain digits
// separated by blanks, parsed in one pass. Returns the line's length with
// its newline, or 0 when the line needs the general rules.
template <bool Weighted>
inline std::size_t fast_line(const char* p, std::size_t avail, node_t& i, node_t& j, double& w) {
  const char* const start = p;
  const char* const lim = p + (avail < LineReader::kMaxLine ? avail : LineReader::kMaxLine);
  if (!plain_label(p, lim, i) || p == lim || *p != ' ') return 0;
  while (p < lim && *p == ' ') ++p;
  if (!plain_label(p, lim, j) || p == lim) return 0;
  if (*p == '\n') return (std::size_t)(p - start) + 1;
  if (*p != ' ') return 0;
  if constexpr (Weighted) {
    while (p < lim && *p == ' ') ++p;
    if (p == lim || !plain_weight(p, lim, w) || p == lim) return 0;
    if (*p == '\n') return (std::size_t)(p - start) + 1;
    if (*p != ' ') return 0;
  }
  // Further tokens are ignored: find the end of the line.
  const void* nl = std::memchr(p, '\n', (std::size_t)(lim - p));
  if (!nl) return 0;
  return (std::size_t)((const char*)nl - start) + 1;
}

}  // namespace edge_scan_detail

// Calls on_edge(i, j, w) for every data line of `f`, in input order, and
// returns the number of data lines. Without Weighted, w is always 1.0.
template <bool Weighted, class OnEdge>
std::uint64_t scan_edges(FILE* f, OnEdge&& on_edge) {
  LineReader in(f);
  Line line;
  std::uint64_t count = 0;
  while (in.ensure()) {
    node_t i, j;
    double w = 1.0;
    std::size_t n = edge_scan_detail::fast_line<Weighted>(in.data(), in.avail(), i, j, w);
    if (n) {
      in.consume_line(n);
      on_edge(i, j, w);
      ++count;
      continue;
    }
    // General rules: comments, other blanks, signs, tabs, CR, long lines...
    in.next(line);
    if (*line.begin == '#') continue;
    Tokens tk(line);
    const char *a, *ae, *b, *be;
    if (!tk.next(a, ae)) fatal_input_line(PLEXUS_EDGE_SCAN_SRC, __LINE__);
    if (!tk.next(b, be)) fatal_input_line(PLEXUS_EDGE_SCAN_SRC, __LINE__);
    i = parse_label_token(a, ae, in.line_number());
    j = parse_label_token(b, be, in.line_number());
    w = 1.0;
    if constexpr (Weighted) {
      const char *c, *ce;
      if (tk.next(c, ce)) w = parse_double_token(c, ce);
    }
    on_edge(i, j, w);
    ++count;
  }
  return count;
}

// The general line rules of the edge readers: every line that the fast
// paths of edge_scan.h do not take comes here. The checks whose source
// lines the malformed-line message names stand at the top, above anything
// that may change, and the scanner's tuned code is elsewhere.
#pragma once
#include <cstdint>

#include "fail.h"
#include "textin.h"
#include "types.h"
#include "warn.h"
#include "weight_code.h"

// The checks below report this header and their own line.
#define PLEXUS_EDGE_RULES_SRC "../utils/edge_rules.h"

namespace edge_scan_detail {

// Reads the next line of `in` (there is one) by the general rules. False for
// a comment line; otherwise the line's labels, weight and weight code, and
// true. `data_lines` is the number of data lines before this one.
template <bool Weighted>
[[gnu::noinline]] bool general_line(LineReader& in, std::uint64_t data_lines, node_t& i, node_t& j,
                                    double& w, std::uint32_t& code) {
  Line line{};
  in.next(line);
  if (*line.begin == '#') return skip_comment(in, line);
  Tokens tk(line);
  const char *a, *ae, *b, *be;
  if (!tk.next(a, ae)) ::fatal_malformed_line(PLEXUS_EDGE_RULES_SRC, __LINE__, in, line, 0, LineFormat::edges);
  if (!tk.next(b, be)) ::fatal_malformed_line(PLEXUS_EDGE_RULES_SRC, __LINE__, in, line, 1, LineFormat::edges);
  i = parse_label_token(a, ae, in.line_number());
  j = parse_label_token(b, be, in.line_number());
  w = 1.0;
  code = kWeightOne;
  // Plain digits from the first byte on cannot be warned about: only other
  // lines take the full look.
  bool plain = plain_digits(a, ae) & plain_digits(b, be) & (a == line.begin) & (line.end[-1] == '\n');
  if constexpr (Weighted) {
    const char *c, *ce;
    if (tk.next(c, ce)) {
      w = parse_double_token(c, ce);
      code = kWeightEscape;
      plain = plain && plain_decimal(c, ce);
    }
  }
  // The line is read; say so when a person would hardly mean it so.
  if (!plain) [[unlikely]]
    if (input_warnings_on()) check_edge_line(in, line, data_lines == 0, Weighted, i, j, w);
  return true;
}

}  // namespace edge_scan_detail

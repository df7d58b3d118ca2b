// Warnings about input that the readers and the argument conversions take
// as the line rules say, but that a person would hardly mean so: a word
// where a label should be, a '%' line taken for data, a weight that is not
// a number, an argument that does not fit an int... The run goes on
// exactly as without them; each prints one line on standard error:
//
//   PROG: warning: input line L: REASON
//   PROG: warning: argument K: REASON
//
// Of the input lines, the first kWarnLines are shown and the rest counted;
// when the reader reaches the end of its input, one line
// "PROG: warning: N more lines like these" gives their number. Only the
// first input read in a run warns (reachsets reads its file once per
// component). Outside a program (no program name set: the library run in
// process) nothing is printed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "textin.h"
#include "types.h"

inline constexpr int kWarnLines = 5;

// True while input-line warnings can be printed: in a program, before the
// end of its first input.
bool input_warnings_on();

// The warning of input line `input_line` (one per line: a second one for
// the same line is dropped).
void warn_input_line(unsigned long long input_line, const std::string& reason);

// The end of an input: the count of the warnings held back, if any; later
// inputs of the run give none.
void warn_input_done();

// The warning of argument `k` (argv[k]); never held back.
void warn_argument(int k, const std::string& reason);

// The command line, so that a conversion can tell which argument it reads
// (run_main sets it). argument_index(s) is the k with argv[k] == s, or 0.
void set_warn_arguments(int argc, char** argv);
int argument_index(const char* s);

// ---- what the readers check ------------------------------------------------

// A comment line of an edge list: false (the line is skipped), with a
// warning when the line is longer than the reader's 255 bytes, so that
// its rest is read as a line of its own.
void warn_cut_comment(const LineReader& in);
inline bool skip_comment(const LineReader& in, const Line& line) {
  if (in.cut_short(line)) [[unlikely]]
    warn_cut_comment(in);
  return false;
}

// A data line that the general edge rules read as the edge i j (and, when
// `weighted`, the weight w): warns when it looks like a comment or a header
// or when a label or the weight is not what it reads as. `first` tells
// that no data line came before it.
void check_edge_line(const LineReader& in, const Line& line, bool first, bool weighted, node_t i,
                     node_t j, double w);

// The integer token [t, e) of `line`, converted as atoi does, with a
// warning when it is not a plain decimal integer or does not fit an int.
// `what` names it ("value", "degree", "node"...); with `first_token` the
// line is also checked for a comment that `format` does not have, or (with
// `first`, no data line before) a header.
int checked_int(const LineReader& in, const Line& line, const char* t, const char* e,
                LineFormat format, const char* what, bool first_token, bool first);
int checked_int_full(const LineReader& in, const Line& line, const char* t, const char* e,
                     LineFormat format, const char* what, bool first_token, bool first);

// The real token [t, e), converted as atof does, with a warning when it is
// not a number (the bare newline included). With `first_token`, as above.
double checked_real(const LineReader& in, const Line& line, const char* t, const char* e,
                    LineFormat format, const char* what, bool first_token, bool first);
double checked_real_full(const LineReader& in, const Line& line, const char* t, const char* e,
                         LineFormat format, const char* what, bool first_token, bool first);

// A token that no warning can concern: plain digits (at most nine, so that
// they fit an int) or a plain decimal, and, as the first token, at the
// very start of its line (no blank before it, no comment mark).
bool plain_int_token(const Line& line, const char* t, const char* e, bool first_token);
bool plain_real_token(const Line& line, const char* t, const char* e, bool first_token);

// True when [t, e) is decimal digits followed by nothing but white space
// (the line end): a token no warning can concern. A false answer only
// means that the full look is needed.
inline bool plain_digits(const char* t, const char* e) {
  const char* p = t;
  while (p < e && is_digit(*p)) ++p;
  if (p == t) return false;
  while (p < e && is_c_space(*p)) ++p;
  return p == e;
}

// The same for a real: digits, an optional fraction and an optional
// exponent of one or two digits, with an optional sign in front, in at most
// 32 bytes (so that it lies well inside the range of a double).
inline bool plain_decimal(const char* t, const char* e) {
  if (e - t > 32) return false;
  const char* p = t;
  if (p < e && *p == '-') ++p;
  const char* d = p;
  while (p < e && is_digit(*p)) ++p;
  if (p < e && *p == '.') {
    ++p;
    while (p < e && is_digit(*p)) ++p;
  }
  if (p == d || (p == d + 1 && *d == '.')) return false;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '-' || *p == '+')) ++p;
    const char* x = p;
    while (p < e && is_digit(*p)) ++p;
    if (p == x || p - x > 2) return false;
  }
  while (p < e && is_c_space(*p)) ++p;
  return p == e;
}

// ---- what the arguments check ------------------------------------------------

// Argument `s`, converted by atoi (int) or atof (real): warns when it is
// not a plain number or lies outside the type it is read into. Called by
// arg_int and arg_real with the value they give.
void check_int_argument(const char* s, int value);
void check_real_argument(const char* s);

// A node argument (argument k, the value as converted) that names no node
// of a graph of N nodes.
void warn_no_node(int k, int node, node_t N);

// The token as it may be shown in a warning: without its line end, control
// bytes escaped, at most 40 bytes.
std::string shown_token(const char* t, const char* e);

// ---- the quick paths of the checked conversions -----------------------------

inline bool plain_int_token(const Line& line, const char* t, const char* e, bool first_token) {
  if (first_token && t != line.begin) return false;
  const char* p = t;
  while (p < e && is_digit(*p)) ++p;
  if (p == t || p - t > 9) return false;
  while (p < e && is_c_space(*p)) ++p;
  return p == e;
}

inline bool plain_real_token(const Line& line, const char* t, const char* e, bool first_token) {
  return (!first_token || t == line.begin) && plain_decimal(t, e);
}

inline int checked_int(const LineReader& in, const Line& line, const char* t, const char* e,
                       LineFormat format, const char* what, bool first_token, bool first) {
  if (plain_int_token(line, t, e, first_token)) return atoi_token(t, e);
  return checked_int_full(in, line, t, e, format, what, first_token, first);
}

inline double checked_real(const LineReader& in, const Line& line, const char* t, const char* e,
                           LineFormat format, const char* what, bool first_token, bool first) {
  if (plain_real_token(line, t, e, first_token)) return parse_double_token(t, e);
  return checked_real_full(in, line, t, e, format, what, first_token, first);
}

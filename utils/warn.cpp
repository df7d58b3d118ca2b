/*
 * Judges tokens that have already been converted: it compares what the text looks like with the
 * value it gave, and prints a line on standard error when a person would be surprised. A token is
 * first classed as a Form by int_form or real_form; the checks turn that class, or the look of the
 * whole line, into a reason ending in the value read, and hand it to warn_input_line or
 * warn_argument. Counts, the end-of-input flag and the command line share one process-wide
 * WarnState, used without a lock. The argument checks are silent until set_warn_arguments has
 * stored argv.
 */
#include "warn.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fail.h"

namespace {

struct WarnState {
  int shown = 0;                    // input-line warnings printed
  unsigned long long held = 0;      // and held back
  unsigned long long last_line = 0; // the input line of the last one
  bool done = false;                // the first input has ended
  int argc = 0;
  // Borrowed, not copied: the array and its strings must outlive every argument check.
  char** argv = nullptr;
};
WarnState& state() {
  static WarnState s;
  return s;
}

// How a token reads as a number.
enum class Form {
  plain,      // what a person writes for a number of that kind
  no_number,  // no number at all: it converts to 0
  not_plain,  // a number followed by other text, which is ignored
  too_big,    // a number that does not fit the type
};

// [t, e) without the line end that the last token of a line carries, and
// any other white space at its end (a tab before the newline).
const char* without_line_end(const char* t, const char* e) {
  while (e > t && is_c_space(e[-1])) --e;
  return e;
}

// The order of the tests decides the class: "-" or "abc" is no_number, "12x" is not_plain,
// "3000000000" is too_big, and "3000000000x" is not_plain because trailing text is looked at
// before the range.
Form int_form(const char* t, const char* e) {
  e = without_line_end(t, e);
  const IntToken v = parse_int_token(t, e);
  const char* d = v.digits_begin;
  // A sign lies inside the digits range, so it is stepped over first; otherwise a lone "-" would
  // count as a number.
  if (d < v.digits_end && (*d == '+' || *d == '-')) ++d;
  if (d == v.digits_end) return Form::no_number;
  if (v.digits_end != e) return Form::not_plain;
  if (v.value < INT_MIN || v.value > INT_MAX) return Form::too_big;
  return Form::plain;
}

Form real_form(const char* t, const char* e) {
  e = without_line_end(t, e);
  while (t < e && is_c_space(*t)) ++t;
  if (t == e) return Form::no_number;
  const char* s = t + (*t == '+');
  double v;
  const auto r = std::from_chars(s, e, v, std::chars_format::general);
  // Both conditions are needed: for "1.5abc" from_chars reports no error but stops at the 'a', so
  // the token goes on to strtod, which finds the same rest and makes it not_plain.
  if (r.ec == std::errc() && r.ptr == e) return Form::plain;
  // Beyond the range of a double, other forms strtod reads (hexadecimal...),
  // or none.
  const std::string copy(t, e);
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an older ERANGE would otherwise be
  // taken for this token's.
  errno = 0;
  const double x = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return Form::no_number;
  if (*end) return Form::not_plain;
  // ERANGE alone is not enough, since strtod may also set it for a result that is too small:
  // "1e999" gives infinity and is too_big, while "1e-400" gives a tiny value or 0 and stays plain.
  return errno == ERANGE && std::isinf(x) ? Form::too_big : Form::plain;
}

std::string quoted(const char* t, const char* e) {
  std::string q(1, '\'');
  q += shown_token(t, e);
  q += '\'';
  return q;
}

std::string int_text(long long v) { return std::to_string(v); }

// %g keeps six significant digits, so 0.1234567 is shown as 0.123457; the text is for messages
// only.
std::string real_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The mark of a data line that a person would take for a comment, or null.
// `rule` receives the comment rule of the format, for the reason.
const char* comment_mark(const Line& line, LineFormat format, const char*& rule) {
  const char* p = line.begin;
  const char* end = line.end;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // A blank line returns before `rule` is set, so callers may read `rule` only after a non-null
  // result.
  if (p == end) return nullptr;
  const bool indented = p != line.begin;
  switch (format) {
    case LineFormat::edges:
    case LineFormat::partition:
      rule = "only '#' as the first character of a line does";
      break;
    case LineFormat::stubs:
      rule = "a stub file has no comments";
      break;
    default:
      rule = "only a first token that begins with '#' does";
      break;
  }
  if (*p == '%') return "'%'";
  if (*p == '/' && p + 1 < end && p[1] == '/') return "'//'";
  // An unindented '#' is a mark only for stubs, the format without comments; in the others it
  // gives null here.
  if (*p == '#' && (indented || format == LineFormat::stubs))
    return indented ? "'#' after a blank" : "'#'";
  return nullptr;
}

// The first data line holds a word where a number should be.
bool looks_like_header(const char* t, const char* e) {
  while (t < e && is_c_space(*t)) ++t;
  // The cast matters: isalpha is undefined for a negative char, which a byte above 0x7f can be.
  return t < e && (std::isalpha((unsigned char)*t) || *t == '"' || *t == '\'' || *t == '_');
}

// The reason for token [t, e) that reads as `read`, or empty.
std::string int_reason(const char* t, const char* e, const char* what, const std::string& read) {
  // An empty result means there is nothing to say. The callers chain on why.empty(), so the first
  // reason found is the one printed.
  switch (int_form(t, e)) {
    case Form::plain: return {};
    case Form::no_number:
      return std::string("the ") + what + " " + quoted(t, e) + " is not a number: " + read;
    case Form::not_plain:
      return std::string("the ") + what + " " + quoted(t, e) + " is not a plain decimal integer: " +
             read;
    case Form::too_big:
      return std::string("the ") + what + " " + quoted(t, e) + " does not fit in an int: " + read;
  }
  return {};
}

// Tokens are split at blanks only, so in "5 \n" the newline becomes a token of its own; this
// recognises such a token.
bool bare_line_end(const char* t, const char* e) { return without_line_end(t, e) == t; }

std::string real_reason(const char* t, const char* e, const char* what, const std::string& read) {
  switch (real_form(t, e)) {
    case Form::plain: return {};
    case Form::too_big:
      return std::string("the ") + what + " " + quoted(t, e) + " is beyond the range of a double: " +
             read;
    case Form::no_number:
      // Tested before the general message, which would quote an empty token here.
      if (bare_line_end(t, e))
        return std::string("a blank at the end of the line: the line end is taken for the ") + what +
               ", " + read;
      return std::string("the ") + what + " " + quoted(t, e) + " is not a number: " + read;
    case Form::not_plain:
      return std::string("the ") + what + " " + quoted(t, e) + " is not a plain number: " + read;
  }
  return {};
}

// The line-level reasons: a comment or a header the format does not have.
std::string line_reason(const Line& line, LineFormat format, bool first, const char* t,
                        const char* e, const std::string& read) {
  const char* rule = "";
  if (const char* mark = comment_mark(line, format, rule))
    return std::string(mark) + " does not begin a comment (" + rule + "): " + read;
  // Both tests are needed: "from" passes, while "3abc" reads as the number 3 and is left to the
  // token checks. A mark is looked for first, so a first line "% from to" is reported as a
  // comment.
  if (first && int_form(t, e) == Form::no_number && looks_like_header(t, e))
    return "the first data line holds words, not numbers (a header?): " + read;
  return {};
}

}  // namespace

std::string shown_token(const char* t, const char* e) {
  e = without_line_end(t, e);
  std::string s;
  // The length is counted after escaping, so a tab counts as two. The loop stops as soon as 40 is
  // passed, which keeps the work small for a long token: 40 characters are shown whole, 41 become
  // the first 40 and "...".
  for (const char* p = t; p < e && s.size() <= 40; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c == '\t') s += "\\t";
    else if (c == '\r') s += "\\r";
    else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else s += (char)c;
  }
  if (s.size() > 40) {
    s.resize(40);
    s += "...";
  }
  return s;
}

bool input_warnings_on() { return program_name() && !state().done; }

void warn_input_line(unsigned long long input_line, const std::string& reason) {
  WarnState& s = state();
  if (!input_warnings_on() || input_line == s.last_line) return;
  s.last_line = input_line;
  if (s.shown < kWarnLines) {
    ++s.shown;
    std::fprintf(stderr, "%s: warning: input line %llu: %s\n", program_name(), input_line,
                 reason.c_str());
  } else {
    // The line number was stored above in this case too, so a held line is also counted once. With
    // 8 bad lines, 5 are printed and 3 held.
    ++s.held;
  }
}

void warn_input_done() {
  WarnState& s = state();
  if (!program_name() || s.done) return;
  // From here on input_warnings_on() is false, and a second call returns above without repeating
  // the count. Argument warnings do not look at this flag.
  s.done = true;
  if (s.held)
    std::fprintf(stderr, "%s: warning: %llu more lines like these\n", program_name(), s.held);
}

void warn_argument(int k, const std::string& reason) {
  if (!program_name()) return;
  std::fprintf(stderr, "%s: warning: argument %d: %s\n", program_name(), k, reason.c_str());
}

void set_warn_arguments(int argc, char** argv) {
  state().argc = argc;
  state().argv = argv;
}

int argument_index(const char* s) {
  const WarnState& st = state();
  for (int k = 1; k < st.argc; ++k)
    if (st.argv[k] == s) return k;
  return 0;
}

namespace {

// The rest of a line cut at 255 bytes, as the next read will see it, is
// read as data: it holds two tokens and no '#' in its first byte. When
// it is malformed instead, the error says why and no warning is needed.
bool rest_read_as_data(const LineReader& in) {
  const char* p = in.data();
  // Takes at most one read's worth of the bytes after the cut, then shortens it to end just after
  // the first newline. It only looks at the buffer and consumes nothing.
  std::size_t n = in.avail() < LineReader::kMaxLine ? in.avail() : LineReader::kMaxLine;
  if (const void* nl = std::memchr(p, '\n', n)) n = (std::size_t)((const char*)nl - p) + 1;
  // The n == 0 test must come first, as there is then no byte at p to look at.
  if (n == 0 || *p == '#') return false;
  Tokens tk(p, p + n);
  const char *a, *ae;
  return tk.next(a, ae) && tk.next(a, ae);
}

}  // namespace

void warn_cut_comment(const LineReader& in) {
  if (!rest_read_as_data(in)) return;
  warn_input_line(in.line_number(),
                  "a comment longer than 255 bytes: its rest is read as a line of its own, as "
                  "data unless it begins with '#'");
}

void check_edge_line(const LineReader& in, const Line& line, bool first, bool weighted, node_t i,
                     node_t j, double w) {
  if (!input_warnings_on()) return;
  Tokens tk(line);
  // Empty ranges at the line's start, so that a token not found is classed as no_number instead of
  // being read through an unset pointer.
  const char *a = line.begin, *ae = line.begin, *b = line.begin, *be = line.begin;
  const char *c = nullptr, *ce = nullptr;
  tk.next(a, ae);
  tk.next(b, be);
  // A null c means that no weight token stands on the line; the weight checks below are then
  // skipped.
  if (weighted && !tk.next(c, ce)) c = nullptr;
  // Most lines here are plain ones in another layout (more blanks, a DOS
  // line end): tell them first, without building any text.
  const char* rule;
  if (!in.cut_short(line) && !comment_mark(line, LineFormat::edges, rule) &&
      int_form(a, ae) == Form::plain &&
      int_form(b, be) == Form::plain && (!c || real_form(c, ce) == Form::plain))
    return;
  std::string read = "read as the edge " + int_text(i) + " " + int_text(j);
  if (weighted) read += " of weight " + real_text(w);
  // A cut line gets this one warning or none; its tokens are not checked further.
  if (in.cut_short(line)) {
    if (!rest_read_as_data(in)) return;
    warn_input_line(in.line_number(), "the line is longer than 255 bytes: its first 255 are " +
                                          read + ", and the rest is read as a line of its own");
    return;
  }
  // From here the first reason found wins, in the order line, first label, second label, weight. A
  // weighted line "1 2 x" passes the first three and is reported for its weight.
  std::string why = line_reason(line, LineFormat::edges, first, a, ae, read);
  if (why.empty()) why = int_reason(a, ae, "label", read);
  if (why.empty()) {
    if (bare_line_end(b, be))
      why = "one label and a blank: the line end is taken for the second label, " + read;
    else
      why = int_reason(b, be, "label", read);
  }
  if (why.empty() && c) why = real_reason(c, ce, "weight", read);
  if (!why.empty()) warn_input_line(in.line_number(), why);
}

int checked_int_full(const LineReader& in, const Line& line, const char* t, const char* e,
                     LineFormat format, const char* what, bool first_token, bool first) {
  // Converted before any check, so the result is the same whether warnings are on or off.
  const int v = atoi_token(t, e);
  if (!input_warnings_on()) return v;
  const char* rule;
  if (int_form(t, e) == Form::plain && !(first_token && comment_mark(line, format, rule))) return v;
  const std::string read = std::string("read as the ") + what + " " + int_text(v);
  std::string why;
  if (first_token) why = line_reason(line, format, first, t, e, read);
  // Must precede int_reason, which has no case of its own for a bare line end and would quote an
  // empty token.
  if (why.empty() && bare_line_end(t, e))
    why = first_token ? "an empty line: " + read
                      : std::string("a blank at the end of the line: the line end is taken for the ") +
                            what + ", " + read;
  if (why.empty()) why = int_reason(t, e, what, read);
  if (!why.empty()) warn_input_line(in.line_number(), why);
  return v;
}

double checked_real_full(const LineReader& in, const Line& line, const char* t, const char* e,
                         LineFormat format, const char* what, bool first_token, bool first) {
  const double v = parse_double_token(t, e);
  if (!input_warnings_on()) return v;
  const char* rule;
  if (real_form(t, e) == Form::plain && !(first_token && comment_mark(line, format, rule)))
    return v;
  const std::string read = std::string("read as the ") + what + " " + real_text(v);
  std::string why;
  if (first_token) why = line_reason(line, format, first, t, e, read);
  // Only the first token is handled here; a bare line end later in the line gets its message from
  // real_reason.
  if (why.empty() && first_token && bare_line_end(t, e))
    why = std::string("an empty line: ") + read;
  if (why.empty()) why = real_reason(t, e, what, read);
  if (!why.empty()) warn_input_line(in.line_number(), why);
  return v;
}

void check_int_argument(const char* s, int value) {
  const int k = argument_index(s);
  if (!k) return;
  const char* e = s + std::strlen(s);
  const std::string read = "read as " + int_text(value);
  switch (int_form(s, e)) {
    case Form::plain: return;
    case Form::no_number: warn_argument(k, quoted(s, e) + " is not a number: " + read); return;
    case Form::not_plain:
      warn_argument(k, quoted(s, e) + " is not a plain decimal integer: " + read);
      return;
    case Form::too_big: warn_argument(k, quoted(s, e) + " does not fit in an int: " + read); return;
  }
}

void check_real_argument(const char* s) {
  const int k = argument_index(s);
  if (!k) return;
  const char* e = s + std::strlen(s);
  // The caller passes no value, so it is converted again for the message; "1e999" is shown as read
  // as inf.
  const std::string read = "read as " + real_text(std::strtod(s, nullptr));
  switch (real_form(s, e)) {
    case Form::plain: return;
    case Form::too_big:
      warn_argument(k, quoted(s, e) + " is beyond the range of a double: " + read);
      return;
    case Form::no_number: warn_argument(k, quoted(s, e) + " is not a number: " + read); return;
    case Form::not_plain: warn_argument(k, quoted(s, e) + " is not a plain number: " + read); return;
  }
}

// Makes no range test itself: the caller has already found that `node` is outside the graph. The
// empty graph has its own text because "0 to N - 1" would end at -1; with N = 5 the range shown is
// 0 to 4.
void warn_no_node(int k, int node, node_t N) {
  if (N == 0)
    warn_argument(k, "node " + int_text(node) + " names no node: the graph has none");
  else
    warn_argument(k, "node " + int_text(node) + " names no node of the graph (its nodes are 0 to " +
                         int_text((long long)N - 1) + ")");
}

/*
 * Counts how often each whole number occurs in a column and prints fractions and tail fractions,
 * per value or per bin. run sends the input through read_value_counts, which splits the values
 * between a range counter for small ones and a sorted list for large ones, then passes the arrays
 * val and cnt to print_kdist or print_kdist_bins. Both printers rely on val being ascending, since
 * they get the tail counts by subtracting what lies below. read_whole_values followed by
 * count_values builds the same pair of arrays by a plain sort.
 */
#include "kdist.h"

#include <algorithm>

#include "banner.h"
#include "fail.h"
#include "range_counts.h"
#include "textin.h"
#include "textout.h"

namespace {
constexpr std::uint64_t kMaxValue = 4294967295u;

// Why the first token [a, ae) of `line` is not a value; ends the run.
[[noreturn]] void bad_value(const LineReader& in, const Line& line, const char* a,
                            const char* ae) {
  // The search covers the whole line, not just the token, so a separator further along also
  // selects the general message ahead of the specific ones below.
  const bool tab = std::find(line.begin, line.end, '\t') != line.end;
  const bool sep = tab || std::find(line.begin, line.end, ',') != line.end ||
                   std::find(line.begin, line.end, ';') != line.end;
  if (sep || *a == '\n' || *a == '\r')  // empty lines and separators: the reader's own words
    fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::sequence);
  // The length test keeps a[1] inside the token. A lone minus sign gets the last message, while
  // 3.5 or 4294967296 gets the one for tokens that begin with a digit.
  if (*a == '-' && ae - a > 1 && is_digit(a[1]))
    fatal_input_line(PLEXUS_SRC, __LINE__, in.line_number(),
                     "a negative value: the values are counts, 0 or more");
  if (is_digit(*a))
    fatal_input_line(PLEXUS_SRC, __LINE__, in.line_number(),
                     "the value is not a whole number from 0 to 4294967295");
  fatal_input_line(PLEXUS_SRC, __LINE__, in.line_number(), "the value is not a number");
}

// The value of a token of digits, optionally followed by "\r" and "\n"
// (the end of the line) or nothing; false for anything else.
bool whole_token(const char* a, const char* ae, std::uint32_t& out) {
  // Stopping after 11 digits keeps v at or below 99999999999, far from the 64-bit limit. A twelfth
  // digit leaves p short of ae, and the token is refused.
  const char* p = a;
  std::uint64_t v = 0;
  while (p < ae && is_digit(*p) && p - a < 11) v = v * 10 + (std::uint64_t)(*p++ - '0');
  if (p == a || v > kMaxValue) return false;
  if (p < ae && *p == '\r') ++p;
  if (p < ae && *p == '\n') ++p;
  if (p != ae) return false;
  out = (std::uint32_t)v;
  return true;
}
// The next value of `in` by the general rules, comments skipped; false at
// the end of the input.
bool next_value(LineReader& in, Line& line, std::uint32_t& value) {
  while (in.next(line)) {
    Tokens tk(line);
    const char *a, *ae;
    if (!tk.next(a, ae)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::sequence);
    // Must come before whole_token, which would refuse the comment and end the run.
    if (*a == '#') continue;
    if (!whole_token(a, ae, value)) bad_value(in, line, a, ae);
    return true;
  }
  return false;
}

// At most this many values: their count, and the count of one value, are
// kept in 32 bits.
constexpr std::uint64_t kMaxCount = 4294967295u;
}  // namespace

std::uint64_t read_whole_values(FILE* f, std::vector<std::uint32_t>& v) {
  LineReader in(f);
  Line line;
  std::uint32_t value;
  while (next_value(in, line, value)) {
    if (v.size() == kMaxCount) fatal_nomem("the values", (kMaxCount + 1) * 4);
    push_back_or_die(v, value, "the values");
  }
  return v.size();
}

void count_values(const std::vector<std::uint32_t>& v, std::vector<std::uint32_t>& val,
                  std::vector<std::uint64_t>& cnt) {
  val.clear();
  cnt.clear();
  std::vector<std::uint32_t> s;
  // Sorting a copy leaves v in input order and brings equal values together, so the run from a to
  // b gives one value and its count: 5 2 2 becomes val 2 5 and cnt 2 1.
  grow_or_die([&] { s = v; }, "the sorted values", (unsigned long long)v.size() * 4);
  std::sort(s.begin(), s.end());
  for (std::size_t a = 0; a < s.size();) {
    std::size_t b = a;
    while (b < s.size() && s[b] == s[a]) ++b;
    push_back_or_die(val, s[a], "the value counts");
    push_back_or_die(cnt, (std::uint64_t)(b - a), "the value counts");
    a = b;
  }
}

std::uint64_t read_value_counts(FILE* f, std::vector<std::uint32_t>& val,
                                std::vector<std::uint64_t>& cnt) {
  LineReader in(f);
  Line line;
  RangeCounts dense;
  std::vector<std::uint32_t> large;  // the values above kDenseValues
  std::uint32_t top = 0;             // the largest value counted in `dense`
  // Tells a column without small values from one whose largest small value is 0, as top is 0 in
  // both cases.
  bool any_dense = false;
  std::uint64_t n = 0;
  constexpr std::size_t kBatch = 512;
  std::uint32_t batch[kBatch];
  std::size_t nb = 0;
  auto flush = [&] {
    if (!nb) return;
    // add raises top before it stores a value, so the counters cover the whole batch before its
    // labels are added.
    dense.cover(top);
    dense.add_labels(batch, nb);
    nb = 0;
  };
  auto add = [&](std::uint32_t x) {
    if (x <= kDenseValues) {
      top = std::max(top, x);
      any_dense = true;
      batch[nb++] = x;
      if (nb == kBatch) flush();
    } else {
      push_back_or_die(large, x, "the values");
    }
  };
  for (;;) {
    // Runs of common lines, digits and a newline, straight from the
    // reader's buffer: a line has at most 11 bytes, and the buffer may be
    // read kPadding bytes past its data.
    if (!in.ensure()) break;
    const char* const start = in.data();
    const char* const end = start + in.avail();
    const char* p = start;
    std::size_t lines = 0;
    while (p < end) {
      const char* q = p;
      std::uint64_t x = 0;
      while (q - p < 11 && is_digit(*q)) x = x * 10 + (std::uint64_t)(*q++ - '0');
      // Stops at a comment, a blank, a carriage return, a number out of range or a line cut off by
      // the end of the data; the test against end also rejects bytes taken from the padding. That
      // line is not consumed, so next_value reads it from its start once no plain line precedes
      // it.
      if (q == p || q >= end || *q != '\n' || x > kMaxValue) break;
      add((std::uint32_t)x);
      ++lines;
      p = q + 1;
    }
    if (lines) {
      in.consume_lines((std::size_t)(p - start), lines);
      n += lines;
    } else {
      // Any other line: the general rules.
      std::uint32_t x;
      if (!next_value(in, line, x)) break;
      add(x);
      ++n;
    }
    if (n > kMaxCount) fatal_nomem("the values", (kMaxCount + 1) * 4);
  }
  // The last batch may be partly full and must reach dense before finish is called.
  flush();
  val.clear();
  cnt.clear();
  if (any_dense) {
    std::vector<offset_t> c;
    dense.finish(c, top + 1);
    for (std::uint32_t k = 0; k <= top; ++k)
      if (c[k]) {
        push_back_or_die(val, k, "the value counts");
        push_back_or_die(cnt, (std::uint64_t)c[k], "the value counts");
      }
  }
  // Values in large all exceed kDenseValues, so appending their sorted runs after the dense ones
  // keeps val ascending.
  std::sort(large.begin(), large.end());
  for (std::size_t a = 0; a < large.size();) {
    std::size_t b = a;
    while (b < large.size() && large[b] == large[a]) ++b;
    push_back_or_die(val, large[a], "the value counts");
    push_back_or_die(cnt, (std::uint64_t)(b - a), "the value counts");
    a = b;
  }
  return n;
}

void print_kdist(FILE* out, const std::vector<std::uint32_t>& val,
                 const std::vector<std::uint64_t>& cnt) {
  std::uint64_t n = 0;
  for (std::uint64_t c : cnt) n += c;
  if (lines_on_threads(val.size())) {
    // The counts of values >= val[t] first (whole numbers, as the loop
    // below leaves them), then the lines on every thread.
    std::vector<std::uint64_t> above;
    // Lines written on several threads cannot share a running subtraction, so the tail counts are
    // worked out beforehand: cnt 2 1 gives above 3 1.
    resize_or_die(above, val.size(), "the value counts");
    std::uint64_t left = n;
    for (std::size_t t = 0; t < val.size(); ++t) {
      above[t] = left;
      left -= cnt[t];
    }
    write_lines_on_threads(out, val.size(), 160, [&](std::size_t t, char* p) {
      // The ranges have room for the longest numbers, 10 digits in 32 bits and 20 in 64 bits, so
      // to_chars cannot run out of space here.
      p = std::to_chars(p, p + 11, val[t]).ptr;
      *p++ = ' ';
      p = std::to_chars(p, p + 21, cnt[t]).ptr;
      *p++ = ' ';
      p = write_g(p, (double)cnt[t] / (double)n, 14);
      *p++ = ' ';
      p = write_g(p, (double)above[t] / (double)n, 14);
      *p++ = '\n';
      return p;
    });
    return;
  }
  OutBuf o(out);
  std::uint64_t atleast = n;  // values >= val[t]
  for (std::size_t t = 0; t < val.size(); ++t) {
    o.put_int(val[t]);
    o.put(' ');
    o.put_int(cnt[t]);
    o.put(' ');
    o.put_g((double)cnt[t] / (double)n, 14);
    o.put(' ');
    o.put_g((double)atleast / (double)n, 14);
    o.put('\n');
    // Subtracted after the line is written, so that the tail fraction includes the value itself:
    // cnt 2 1 prints 1 and then 0.33333333333333.
    atleast -= cnt[t];
  }
}

void print_kdist_bins(FILE* out, const std::vector<std::uint32_t>& val,
                      const std::vector<std::uint64_t>& cnt, const Binning& binning) {
  // The loop condition calls val.back(), which needs at least one value.
  if (val.empty()) return;
  std::uint64_t n = 0;
  for (std::uint64_t c : cnt) n += c;
  OutBuf o(out);
  std::uint64_t atleast = n;
  std::size_t t = 0;
  for (BinWalk b(binning); b.lo() <= val.back(); b.next()) {
    std::uint64_t in_bin = 0;
    // t carries over between bins, which works because values and bins both ascend.
    for (; t < val.size() && val[t] < b.hi(); ++t) in_bin += cnt[t];
    o.put_int(b.lo());
    o.put(' ');
    o.put_int(b.hi());
    o.put(' ');
    o.put_int(in_bin);
    o.put(' ');
    // The product is taken in double because a wide LOG bin times n could overflow 64 bits. With
    // LIN 5, val 1 7 and cnt 3 1, the bin [0,5) has density 3 / (4 * 5) = 0.15 and [5,10) has
    // 0.05.
    o.put_g((double)in_bin / ((double)n * (double)(b.hi() - b.lo())), 14);
    o.put(' ');
    o.put_g((double)atleast / (double)n, 14);
    o.put('\n');
    atleast -= in_bin;
  }
}

void usage(char** argv) {
  print_banner("kdist", {
      "Compute the distribution of a column of whole numbers, such as the degree sequence "
      "that kvec prints.",
      "",
      "The input file 'file_in' holds one value per line, a whole number from 0 to "
      "4294967295; only the first column is read, and a line whose first token begins with "
      "'#' is a comment. If 'file_in' is \"-\", the values are read from standard input.",
      "",
      "The output is one line per distinct value k, in increasing order:",
      "   k n_k P(k) P(K>=k)",
      "the number of values equal to k, their fraction, and the fraction of values of at "
      "least k.",
      "",
      "With LIN w the values are gathered into bins [0,w), [w,2w), ...; with LOG b into the "
      "bin [0,1) and bins [b^j,b^(j+1)), j = 0, 1, ..., with edges taken up to whole "
      "numbers. One line per bin up to the largest value, empty bins included:",
      "   lo hi n_bin p P(K>=lo)",
      "where the bin holds the whole numbers lo to hi-1 and p = n_bin / (n (hi-lo)) is the "
      "density, the mean of P(k) over the bin.",
  });
  std::printf("Usage: %s <file_in> [LIN <w> | LOG <b>]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  // A bad bin argument ends the run here, before the column is read.
  const Binning binning = parse_bins(argc, argv, 2);
  std::vector<std::uint32_t> val;
  std::vector<std::uint64_t> cnt;
  read_value_counts(in, val, cnt);
  std::fclose(in);
  if (binning.kind == BinKind::none)
    print_kdist(stdout, val, cnt);
  else
    print_kdist_bins(stdout, val, cnt, binning);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

#include "kdist.h"

#include <algorithm>

#include "banner.h"
#include "fail.h"
#include "textin.h"
#include "textout.h"

namespace {
constexpr std::uint64_t kMaxValue = 4294967295u;

// Why the first token [a, ae) of `line` is not a value; ends the run.
[[noreturn]] void bad_value(const LineReader& in, const Line& line, const char* a,
                            const char* ae) {
  const bool tab = std::find(line.begin, line.end, '\t') != line.end;
  const bool sep = tab || std::find(line.begin, line.end, ',') != line.end ||
                   std::find(line.begin, line.end, ';') != line.end;
  if (sep || *a == '\n' || *a == '\r')  // empty lines and separators: the reader's own words
    fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::sequence);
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
}  // namespace

std::uint64_t read_whole_values(FILE* f, std::vector<std::uint32_t>& v) {
  LineReader in(f);
  Line line;
  while (in.ensure()) {
    // The common line: digits and its newline.
    const char* p = in.data();
    const char* lim = p + std::min<std::size_t>(in.avail(), 12);
    std::uint64_t x = 0;
    const char* q = p;
    while (q < lim && is_digit(*q)) x = x * 10 + (std::uint64_t)(*q++ - '0');
    if (q > p && q < lim && *q == '\n' && x <= kMaxValue) {
      push_back_or_die(v, (std::uint32_t)x, "the values");
      in.consume_line((std::size_t)(q - p) + 1);
      continue;
    }
    // Any other line: the general rules.
    in.next(line);
    Tokens tk(line);
    const char *a, *ae;
    if (!tk.next(a, ae)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::sequence);
    if (*a == '#') continue;
    std::uint32_t value;
    if (!whole_token(a, ae, value)) bad_value(in, line, a, ae);
    push_back_or_die(v, value, "the values");
  }
  return v.size();
}

void count_values(const std::vector<std::uint32_t>& v, std::vector<std::uint32_t>& val,
                  std::vector<std::uint64_t>& cnt) {
  val.clear();
  cnt.clear();
  if (v.empty()) return;
  const std::uint32_t mx = *std::max_element(v.begin(), v.end());
  if ((std::uint64_t)mx <= 4 * (std::uint64_t)v.size() + 65536) {
    std::vector<std::uint64_t> dense;
    resize_or_die(dense, (std::size_t)mx + 1, "the value counts");
    for (std::uint32_t x : v) ++dense[x];
    for (std::uint64_t k = 0; k <= mx; ++k)
      if (dense[k]) {
        push_back_or_die(val, (std::uint32_t)k, "the value counts");
        push_back_or_die(cnt, dense[k], "the value counts");
      }
    return;
  }
  std::vector<std::uint32_t> s;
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

void print_kdist(FILE* out, const std::vector<std::uint32_t>& val,
                 const std::vector<std::uint64_t>& cnt) {
  std::uint64_t n = 0;
  for (std::uint64_t c : cnt) n += c;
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
    atleast -= cnt[t];
  }
}

void print_kdist_bins(FILE* out, const std::vector<std::uint32_t>& val,
                      const std::vector<std::uint64_t>& cnt, const BinSpec& spec) {
  if (val.empty()) return;
  std::uint64_t n = 0;
  for (std::uint64_t c : cnt) n += c;
  OutBuf o(out);
  std::uint64_t atleast = n;
  std::size_t t = 0;
  for (BinWalk b(spec); b.lo() <= val.back(); b.next()) {
    std::uint64_t in_bin = 0;
    for (; t < val.size() && val[t] < b.hi(); ++t) in_bin += cnt[t];
    o.put_int(b.lo());
    o.put(' ');
    o.put_int(b.hi());
    o.put(' ');
    o.put_int(in_bin);
    o.put(' ');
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
  const BinSpec spec = parse_bins(argc, argv, 2);
  std::vector<std::uint32_t> v;
  read_whole_values(in, v);
  std::fclose(in);
  std::vector<std::uint32_t> val;
  std::vector<std::uint64_t> cnt;
  count_values(v, val, cnt);
  std::vector<std::uint32_t>().swap(v);
  if (spec.kind == BinKind::none)
    print_kdist(stdout, val, cnt);
  else
    print_kdist_bins(stdout, val, cnt, spec);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

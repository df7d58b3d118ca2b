#include "values.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fail.h"
#include "textin.h"
#include "side_scan_parallel.h"  // and warn.h

template <bool On> [[gnu::flatten]] static void read_values_on(FILE* f, std::vector<double>& values) {
  constexpr std::size_t kMaxValues = UINT32_MAX;  // the count is 32-bit unsigned
  std::vector<double> out;
  out.reserve(10);
  LineReader in(f); side_scan::Kept<double, On> kept;
  Line line; auto par = side_scan::rounds<On>(in, side_scan::ValueLines{}, kept.after_at_most(out, kMaxValues, "the values", ((unsigned long long)kMaxValues + 1) * sizeof(double)));
  const char *a, *ae;
  while (par.next(line)) {
    Tokens tk(line);
    if (!tk.next(a, ae)) {
      // Blanks alone (a last line without its newline, a piece of a long
      // line of blanks) are skipped; a NUL byte where the text should be is
      // a malformed line, as in every reader of the library.
      if (std::memchr(line.begin, '\0', (std::size_t)(line.end - line.begin)))
        fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::sequence);
      continue;
    }
    if (*a == '#') continue;
    double v = parse_double_token(a, ae);
    if (!std::isfinite(v)) fatal_nonfinite_value(in.line_number(), a, (std::size_t)(ae - a));
    if (!plain_real_token(line, a, ae, true) && input_warnings_on())
      checked_real_full(in, line, a, ae, LineFormat::sequence, "value", true, kept.none(out));
    if (out.size() + (On ? kept.count : 0) == kMaxValues)
      fatal_nomem("the values", ((unsigned long long)kMaxValues + 1) * sizeof(double));
    push_back_or_die(out, v, "the values");
  }
  kept.merge(out, "the values"); out.shrink_to_fit();
  values = std::move(out);
}

void read_values(FILE* f, std::vector<double>& values) {
  if (thread_count() > 1)
    read_values_on<true>(f, values);
  else
    read_values_on<false>(f, values);
}

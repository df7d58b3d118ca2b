// Seeds: args
//
// taildraw in process: "#@ gamma k_min k_max N", with the program's checks,
// a table of at most kMaxTable entries and at most kMaxDraws values, any
// finite gamma. The table must be ordered and end near 1 (extreme
// exponents included); the values must lie in [k_min, k_max], one a line,
// with the parity of their sum returned; bisection must give the scan's
// index; and where it is cheap the text is compared with a plain
// transcription that scans the table. The generator is seeded from the
// input.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "args.h"
#include "draws.h"
#include "fuzz.h"
#include "rng.h"
#include "taildraw.h"

namespace {
constexpr long long kMaxTable = 200000;
constexpr int kMaxDraws = 2000;
constexpr long long kMaxPlainWork = 200000;   // table entries scanned by the plain loop

int plain_taildraw(const std::vector<double>& table, double gamma, int k_min, int N,
                   std::string& out) {
  const int n = (int)table.size();
  unsigned sum = 0;
  for (int drawn = 0; drawn < N; ++drawn) {
    int idx;
    for (;;) {
      const double u = rand_unit();
      idx = 0;
      while (idx < n - 1 && u > table[idx]) ++idx;
      const double v = rand_unit();
      if (gamma > 0) break;  // the table alone gives the law
      const double y = (double)k_min + u * (double)n;
      const double p = std::pow(y / (std::floor(y) + 1), gamma);
      if (p < v || std::isnan(p)) continue;
      break;
    }
    out += std::to_string(k_min + idx) + "\n";
    sum += (unsigned)(k_min + idx);
  }
  return (int)(sum & 1u);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::vector<std::string> args = fuzz_args(data, size, 4);
  if (args.size() < 4) return 0;
  const double gamma = arg_real(args[0].c_str());
  const int k_min = arg_int(args[1].c_str());
  const int k_max = arg_int(args[2].c_str());
  const int N = arg_int(args[3].c_str());
  if (k_max < k_min || k_min < 1 || !std::isfinite(gamma) || N < 0) return 0;
  const long long n = (long long)k_max - k_min + 1;
  if (n > kMaxTable || N > kMaxDraws) return 0;
  std::vector<double> table((std::size_t)n);
  create_distr(table.data(), gamma, k_min, k_max);
  const bool ordered = table_is_ordered(table.data(), (int)n);
  fuzz_check(ordered && std::fabs(table.back() - 1) < 1e-9, "a sound table");
  const unsigned seed = fuzz_seed(data, size);
  plexus_srand(seed);
  if (ordered)
    for (int q = 0; q < 16; ++q) {
      const double x = q < 2 ? (double)q : rand_unit();
      fuzz_check(find_degree(table.data(), (int)n, x) ==
                     find_degree_bisect(table.data(), (int)n, x),
                 "bisection against the scan");
    }

  MemOut out;
  plexus_srand(seed);
  const int parity = sample_degrees(table.data(), gamma, k_min, k_max, N, out.stream());
  const std::string text = out.text();
  unsigned sum = 0;
  int lines = 0;
  for (std::size_t b = 0; b < text.size();) {
    const std::size_t e = text.find('\n', b);
    fuzz_check(e != std::string::npos, "every value ends its line");
    const long long k = std::stoll(text.substr(b, e - b));
    fuzz_check(k >= k_min && k <= k_max, "values in [k_min, k_max]");
    sum += (unsigned)k;
    ++lines;
    b = e + 1;
  }
  fuzz_check(lines == N, "N values");
  fuzz_check(parity == (int)(sum & 1u), "the parity of the sum");
  if (n * (long long)N <= kMaxPlainWork) {
    std::string plain;
    plexus_srand(seed);
    const int plain_parity = plain_taildraw(table, gamma, k_min, N, plain);
    fuzz_check(plain == text && plain_parity == parity, "taildraw against the plain scan");
  }
  return 0;
}

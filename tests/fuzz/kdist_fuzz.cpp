// Seeds: kvec values bins
//
// kdist in process: a column counted while reading (read_value_counts)
// against the values read one by one and counted by a sort, with the bins
// of a first line "#@ lin w" or "#@ log b" (a comment to the reader),
// checked as the program checks them; then the lines printed (runs with
// more than kMaxBins bins are skipped: their output is as long as that).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz.h"
#include "kdist.h"

namespace {
constexpr double kMaxBins = 100000;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  std::vector<std::string> args = fuzz_args(data, size, 2);
  std::vector<char*> argv = {(char*)"kdist", (char*)"-"};
  for (std::string& a : args) argv.push_back(a.data());
  Binning binning;
  if (run_guarded([&] { binning = parse_bins((int)argv.size(), argv.data(), 2); }) != -1) return 0;
  std::vector<std::uint32_t> v;
  const int st = read_guarded(data, size, [&](FILE* f) { read_whole_values(f, v); });
  std::vector<std::uint32_t> val, val2;
  std::vector<std::uint64_t> cnt, cnt2;
  const int sc = read_guarded(data, size, [&](FILE* f) { read_value_counts(f, val, cnt); });
  fuzz_check(st == sc, "read_value_counts stops where read_whole_values stops");
  if (st != -1) return 0;
  count_values(v, val2, cnt2);
  fuzz_check(val == val2 && cnt == cnt2, "read_value_counts = count_values of read_whole_values");
  std::vector<std::uint32_t> s = v;
  std::sort(s.begin(), s.end());
  std::size_t at = 0;
  for (std::size_t t = 0; t < val.size(); ++t) {
    fuzz_check(at < s.size() && s[at] == val[t], "count_values: the distinct values");
    fuzz_check(cnt[t] >= 1 && at + cnt[t] <= s.size() && s[at + cnt[t] - 1] == val[t],
               "count_values: the counts");
    at += cnt[t];
  }
  fuzz_check(at == s.size(), "count_values: every value counted once");
  if (binning.kind == BinKind::none) {
    print_kdist(fuzz_sink(), val, cnt);
    return 0;
  }
  const double top = val.empty() ? 0 : (double)val.back() + 1;
  const double bins = binning.kind == BinKind::lin ? top / (double)binning.width
                                                : 2 + std::log(top) / std::log(binning.ratio);
  if (bins > kMaxBins) return 0;
  print_kdist_bins(fuzz_sink(), val, cnt, binning);
  return 0;
}

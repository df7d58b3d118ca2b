// Seeds: distr kvec
//
// read_deg_distr against the classic loop: three tokens per line, the
// third ended by a blank or the newline; comments as for read_kvec.
#include <cstdint>
#include <vector>

#include "classic.h"
#include "fail.h"
#include "fuzz.h"
#include "sidefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  std::vector<int> d{1, 2}, s{3}, rd, rs;
  std::vector<double> v{4.0}, rv;
  int n = 0;
  int st = read_guarded(data, size, [&](FILE* f) { n = read_deg_distr(f, d, s, v); });
  bool ok = true;
  for (const std::string& line : classic::lines(data, size)) {
    classic::Tokens tk(line);
    const char* a = tk.next();
    if (a && *a == '#') continue;
    const char* b = a ? tk.next() : nullptr;
    const char* c = b ? tk.next(" \n") : nullptr;
    if (!c) {
      ok = false;
      break;
    }
    rd.push_back(std::atoi(a));
    rs.push_back(std::atoi(b));
    rv.push_back(std::atof(c));
  }
  fuzz_check(ok == (st == -1), "read_deg_distr stops where the classic loop stops");
  fuzz_check(st == -1 || st == STATUS_MALFORMED, "a bad distribution ends with status 7");
  if (st != -1) return 0;
  fuzz_check(n == (int)rd.size() && d == rd && s == rs && classic::same(v, rv),
             "read_deg_distr: the three columns");
  return 0;
}

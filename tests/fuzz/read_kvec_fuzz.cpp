// Seeds: kvec
//
// read_kvec against the classic loop: the first token of every line, a
// line whose first token begins with '#' skipped, no token fatal.
#include <cstdint>
#include <vector>

#include "classic.h"
#include "fail.h"
#include "fuzz.h"
#include "sidefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  std::vector<int> kvec{7}, ref;
  int n = 0;
  int st = read_guarded(data, size, [&](FILE* f) { n = read_kvec(f, kvec); });
  bool ok = true;
  for (const std::string& line : classic::lines(data, size)) {
    classic::Tokens tk(line);
    const char* a = tk.next();
    if (!a) {
      ok = false;
      break;
    }
    if (*a != '#') ref.push_back(std::atoi(a));
  }
  fuzz_check(ok == (st == -1), "read_kvec stops where the classic loop stops");
  fuzz_check(st == -1 || st == STATUS_MALFORMED, "a bad sequence ends with status 7");
  if (st != -1) return 0;
  fuzz_check(n == (int)ref.size(), "read_kvec: count");
  fuzz_check(n ? kvec == ref : kvec == std::vector<int>{7}, "read_kvec: values");
  return 0;
}

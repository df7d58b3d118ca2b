// Seeds: stubs edges
//
// read_stubs against the classic loop: two integers from every line, no
// line skipped.
#include <cstdint>
#include <vector>

#include "classic.h"
#include "fail.h"
#include "fuzz.h"
#include "sidefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  // The 7 must be gone after a successful read, even of an input with no lines, since stubs is
  // compared whole with ref.
  std::vector<int> stubs{7}, ref;
  int n = 0;
  int st = read_guarded(data, size, [&](FILE* f) { n = read_stubs(f, stubs); });
  bool ok = true;
  for (const std::string& line : classic::lines(data, size)) {
    classic::Tokens tk(line);
    const char* a = tk.next();
    const char* b = a ? tk.next() : nullptr;
    // One token or none is fatal, and a '#' has no special meaning: "# 5" yields 0 and 5.
    if (!b) {
      ok = false;
      break;
    }
    ref.push_back(std::atoi(a));
    ref.push_back(std::atoi(b));
  }
  fuzz_check(ok == (st == -1), "read_stubs stops where the classic loop stops");
  fuzz_check(st == -1 || st == STATUS_MALFORMED, "a bad stub file ends with status 7");
  if (st != -1) return 0;
  // n counts integers, not lines: three lines give 6.
  fuzz_check(n == (int)ref.size() && stubs == ref, "read_stubs: values");
  return 0;
}

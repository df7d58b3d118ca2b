// Seeds: partition edges
//
// read_partition against the classic loop, into arrays of 0, 1 and 40
// entries: a node index outside the array is reported and its line not
// stored.
#include <cstdint>
#include <memory>
#include <vector>

#include "classic.h"
#include "fail.h"
#include "fuzz.h"
#include "sidefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  for (unsigned N : {0u, 1u, 40u}) {
    // Exactly N entries, so that a write past them is an overflow report.
    std::unique_ptr<int[]> part(new int[N]);
    std::vector<int> ref(N, -7);
    for (unsigned k = 0; k < N; ++k) part[k] = -7;
    unsigned max = 0, ref_max = 0;
    int st = read_guarded(data, size, [&](FILE* f) { max = read_partition(f, N, part.get()); });
    bool ok = true;
    for (const std::string& line : classic::lines(data, size)) {
      if (line[0] == '#') continue;
      classic::Tokens tk(line);
      const char* a = tk.next();
      const char* b = a ? tk.next() : nullptr;
      if (!b) {
        ok = false;
        break;
      }
      unsigned node = (unsigned)std::atoi(a);
      if (node >= N) continue;
      int group = std::atoi(b);
      ref[node] = group;
      if ((unsigned)group > ref_max) ref_max = (unsigned)group;
    }
    fuzz_check(ok == (st == -1), "read_partition stops where the classic loop stops");
    fuzz_check(st == -1 || st == STATUS_MALFORMED, "a bad partition ends with status 7");
    if (st != -1) continue;
    fuzz_check(max == ref_max && std::equal(ref.begin(), ref.end(), part.get()),
               "read_partition: groups");
  }
  return 0;
}

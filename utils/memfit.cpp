#include "memfit.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>

#include "fail.h"

namespace {
// The first number of a one-line file (a limit of the kernel's), or 0 when
// the file cannot be read or holds no number ("max").
std::uint64_t number_in(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  unsigned long long v = 0;
  if (std::fscanf(f, "%llu", &v) != 1) v = 0;
  std::fclose(f);
  return v;
}

// The address space mapped by this process now, in bytes (0 if unknown).
std::uint64_t mapped_now() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  return bytes_of(pages, page > 0 ? (std::uint64_t)page : 4096);
}
}  // namespace

std::uint64_t bytes_of(std::uint64_t count, std::uint64_t size) {
  if (size != 0 && count > UINT64_MAX / size) return UINT64_MAX;
  return count * size;
}

std::uint64_t bytes_plus(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t memory_ceiling() {
  std::uint64_t most = UINT64_MAX, swap = 0;
  struct sysinfo si;
  if (sysinfo(&si) == 0) {
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    swap = bytes_of(si.totalswap, unit);
    most = bytes_plus(bytes_of(si.totalram, unit), swap);
  }
  // The control group's limit: in the unified hierarchy memory.max, to
  // which the group's swap adds (all of the machine's when swap.max is
  // "max" or absent); in the older memory controller the limit of memory
  // and swap together when swap is accounted, else that of memory. A limit
  // at or above what the machine has changes nothing.
  std::uint64_t group = number_in("/sys/fs/cgroup/memory.max");
  if (group > 0) {
    const std::uint64_t group_swap = number_in("/sys/fs/cgroup/memory.swap.max");
    group = bytes_plus(group, group_swap > 0 && group_swap < swap ? group_swap : swap);
  } else {
    group = number_in("/sys/fs/cgroup/memory/memory.memsw.limit_in_bytes");
    if (group == 0) group = number_in("/sys/fs/cgroup/memory/memory.limit_in_bytes");
  }
  if (group > 0 && group < most) most = group;
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t lim = (std::uint64_t)rl.rlim_cur, used = mapped_now();
    const std::uint64_t left = lim > used ? lim - used : 0;
    if (left < most) most = left;
  }
  return most;
}

void require_memory(const char* what, std::uint64_t bytes) {
  if (bytes > memory_ceiling()) fatal_nomem(what, bytes);
}

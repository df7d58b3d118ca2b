#include "stubs.h"

#include <cstdio>

#include "fail.h"
#include "memfit.h"

std::uint32_t count_stubs(const int* degs, int N) {
  std::uint32_t S = 0;
  for (int i = 0; i < N; ++i) S += (std::uint32_t)degs[i];
  return S;
}

std::uint32_t checked_stub_total(const int* degs, int N) {
  if (N <= 0) return 0;
  // Each degree is below 2^31 and there are fewer than 2^31 of them, so the
  // 64-bit sum cannot wrap.
  std::uint64_t sum = 0;
  for (int i = 0; i < N; ++i) {
    if (degs[i] < 0) {
      std::fprintf(stderr, "Error: node %d has a negative degree (%d) -- Exiting!!!\n", i,
                   degs[i]);
      finish(STATUS_BAD_SEQUENCE);
    }
    sum += (std::uint64_t)degs[i];
  }
  if (sum > UINT32_MAX) {
    std::fprintf(stderr,
                 "Error: the degrees sum to %llu stubs, more than 4294967295 -- Exiting!!!\n",
                 (unsigned long long)sum);
    finish(STATUS_BAD_SEQUENCE);
  }
  const std::uint32_t S = count_stubs(degs, N);
  // The samplers take stubs two at a time until none is left, so an odd total could never reach 0.
  if (S & 1) {
    std::fputs("The sequence is not even!\n", stderr);
    finish(STATUS_BAD_SEQUENCE);
  }
  return S;
}

void alloc_stubs(std::vector<std::uint32_t>& stubs, std::uint32_t S) {
  // A stub array that can never fit is refused before it is zero-filled:
  // under overcommit the kernel would kill the run once the pages are
  // touched, instead of the out-of-memory exit.
  require_memory("the stub array", bytes_of(S, sizeof(std::uint32_t)));
  resize_or_die(stubs, S, "the stub array");
}

// Degrees 2, 0, 2 give the array 0 0 2 2; a node of degree 0 leaves no entry.
void fill_stubs(std::uint32_t* stubs, const int* degs, int N) {
  std::uint32_t* p = stubs;
  for (int i = 0; i < N; ++i)
    for (int k = degs[i]; k > 0; --k) *p++ = (std::uint32_t)i;
}

// A request that can never fit is refused before anything is allocated for
// it: the least memory it needs is compared with the most this process can
// ever have, so that a run that cannot finish ends at once with the
// out-of-memory message (status 6) instead of sampling for minutes first,
// or of being killed by the kernel once it touches its pages.
#pragma once
#include <cstdint>

// The most memory this process can ever have, in bytes: physical memory
// plus swap, no more than the memory limit of its control group (when one
// is set and can be read), and no more than what the address-space limit
// (RLIMIT_AS, when set) leaves beside the address space mapped already.
std::uint64_t memory_ceiling();

// count * size, saturated at 2^64 - 1.
std::uint64_t bytes_of(std::uint64_t count, std::uint64_t size);

// a + b, saturated at 2^64 - 1.
std::uint64_t bytes_plus(std::uint64_t a, std::uint64_t b);

// When `bytes` is above memory_ceiling(): the out-of-memory message naming
// `what` and `bytes` (fatal_nomem) and status 6. Otherwise nothing.
void require_memory(const char* what, std::uint64_t bytes);

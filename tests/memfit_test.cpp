#include "memfit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <cstdint>

#include "harness.h"

namespace {

TEST(Memfit, SizesSaturateInsteadOfWrapping) {
  EXPECT_EQ(bytes_of(1000, 8), 8000u);
  EXPECT_EQ(bytes_of(0, UINT64_MAX), 0u);
  EXPECT_EQ(bytes_of(UINT64_MAX, 0), 0u);
  EXPECT_EQ(bytes_of(1ull << 40, 1ull << 30), UINT64_MAX);   // 2^70
  EXPECT_EQ(bytes_of(2305843009213693952ull, 8), UINT64_MAX);  // 2^61 * 8 = 2^64
  EXPECT_EQ(bytes_of(2305843009213693951ull, 8), UINT64_MAX - 7);
  EXPECT_EQ(bytes_plus(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_EQ(bytes_plus(UINT64_MAX, UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(bytes_plus(3, 4), 7u);
}

// The ceiling never exceeds what the machine has, and follows the
// address-space limit when one is set (less what is mapped already).
TEST(Memfit, CeilingFollowsTheMachineAndTheLimit) {
  struct sysinfo si;
  ASSERT_EQ(sysinfo(&si), 0);
  const std::uint64_t machine =
      ((std::uint64_t)si.totalram + (std::uint64_t)si.totalswap) * (si.mem_unit ? si.mem_unit : 1);
  const std::uint64_t free_run = memory_ceiling();
  EXPECT_LE(free_run, machine);
  EXPECT_GT(free_run, 64ull << 20);  // any machine that runs the tests has that

  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // A soft limit may be lowered and raised again up to the hard one.
  struct rlimit lim = saved;
  lim.rlim_cur = 8ull << 30;
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < lim.rlim_cur) GTEST_SKIP();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
  const std::uint64_t limited = memory_ceiling();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_LT(limited, 8ull << 30);
  EXPECT_GT(limited, 6ull << 30);  // a test process maps far less than 2 GB
  EXPECT_LE(limited, free_run);
}

TEST(Memfit, RequireMemoryRefusesOnlyWhatCanNeverFit) {
  require_memory("one byte", 1);  // returns
  require_memory("nothing", 0);
  EXPECT_EXIT(require_memory("the impossible", UINT64_MAX), ::testing::ExitedWithCode(6),
              "^Cannot allocate memory for the impossible \\(18446744073709551615 bytes\\) "
              "-- Exiting!!!\n$");
}

}  // namespace

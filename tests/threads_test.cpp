// The thread count of a run and the pool: the environment check, the
// affinity mask, the shares, and errors thrown on a worker.
#include "threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fail.h"
#include "pair_draws.h"
#include "harness.h"

namespace {

TEST(Threads, SharesCoverTheItemsInThreadOrder) {
  for (std::size_t n : {0u, 1u, 7u, 15u, 16u, 1000u})
    for (unsigned T : {1u, 2u, 3u, 15u, 64u}) {
      std::size_t at = 0;
      for (unsigned t = 0; t < T; ++t) {
        const Share s = share_of(n, t, T);
        EXPECT_EQ(s.begin, at) << n << " " << T << " " << t;
        EXPECT_LE(s.end - s.begin, n / T + 1);
        EXPECT_GE(s.end - s.begin, n / T);
        at = s.end;
      }
      EXPECT_EQ(at, n);
    }
}

TEST(Threads, EveryPartRunsOnceAndErrorsReachTheCaller) {
  for (unsigned T : {1u, 2u, 5u, 16u}) {
    set_thread_count(T);
    for (int round = 0; round < 3; ++round) {
      std::vector<std::atomic<int>> ran(T);
      unsigned parts = 0;
      run_on_threads([&](unsigned t, unsigned n) {
        ran[t]++;
        if (t == 0) parts = n;
      });
      EXPECT_EQ(parts, T);
      for (unsigned t = 0; t < T; ++t) EXPECT_EQ(ran[t].load(), 1) << T << " " << t;
    }
    // A worker that cannot have its memory: the caller sees bad_alloc once
    // every part has ended, and the pool serves the next job.
    std::atomic<unsigned> ended{0};
    EXPECT_THROW(run_on_threads([&](unsigned t, unsigned n) {
                   ended++;
                   if (t == n - 1) throw std::bad_alloc();
                 }),
                 std::bad_alloc);
    EXPECT_EQ(ended.load(), T);
    // The library's out-of-memory exit inside a part does not end the
    // process: it reaches the caller with what and how much.
    if (T > 1) {
      try {
        run_on_threads([&](unsigned t, unsigned) {
          if (t == 1) fatal_nomem("the test arrays", 12345);
        });
        ADD_FAILURE() << "no exception";
      } catch (const NomemOnWorker& e) {
        EXPECT_STREQ(e.what_for, "the test arrays");
        EXPECT_EQ(e.bytes, 12345u);
      }
    }
    std::atomic<std::size_t> sum{0};
    parallel_ranges(1000, 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) sum += i;
    });
    EXPECT_EQ(sum.load(), 999u * 1000u / 2);
  }
  set_thread_count(0);
}

TEST(Threads, DefaultFollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &saved)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(available_processors(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_GE(available_processors(), 1u);
  // A program under taskset sees the same.
  ShellResult r = run_shell("command -v taskset >/dev/null || exit 77; taskset -c 0 '" + bin("kvec") +
                     "' --version >/dev/null");
  if (r.status != 77) {
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Threads, EnvironmentValuesThatAreNoCountAreRefused) {
  struct Case {
    const char* value;
    bool ok;
  } cases[] = {{"1", true},   {"3", true},    {"1024", true}, {"0", false},  {"1025", false},
               {"-2", false}, {"2x", false},  {"", false},    {" 2", false}, {"99999999999", false}};
  for (const Case& c : cases) {
    setenv("PLEXUS_THREADS", c.value, 1);
    RunResult r = run_prog("kvec", {"-"}, "0 1\n1 2\n");
    if (c.ok) {
      EXPECT_EQ(r.status, 0) << c.value << ": " << r.err;
      EXPECT_EQ(r.out, "1\n2\n1\n") << c.value;
      EXPECT_EQ(r.err, "") << c.value;
    } else {
      EXPECT_EQ(r.status, 1) << c.value;
      EXPECT_EQ(r.out, "") << c.value;
      EXPECT_EQ(r.err, std::string("Error: PLEXUS_THREADS must be a whole number of threads from "
                                   "1 to 1024, not \"") +
                           c.value + "\" -- Exiting!!!\n")
          << c.value;
    }
    unsetenv("PLEXUS_THREADS");
  }
}

// The pairs drawn on threads in segments meet the draws of the plain row
// loop, segments crossing rows anywhere, and leave the generator where the
// plain loop leaves it.
TEST(Threads, PairSegmentsMeetThePlainDraws) {
  for (node_t N : {2u, 3u, 17u, 300u})
    for (std::uint64_t segment : {1ull, 7ull, 64ull, 1000ull})
      for (unsigned T : {1u, 3u, 8u}) {
        plexus_srand(N * 31 + (unsigned)segment);
        std::string want;
        const PlatformRand start = platform_rand_state;
        for (node_t i = 0; i + 1 < N; ++i)
          for (node_t j = i + 1; j < N; ++j)
            if (plexus_rand() % 3 == 0) want += std::to_string(i) + " " + std::to_string(j) + "\n";
        const int after = plexus_rand();
        platform_rand_state = start;
        set_thread_count(T);
        FILE* out = std::tmpfile();
        Progress bar(out);
        draw_pairs_on_threads(N, segment, out, bar,
                              [](const std::uint32_t* d, node_t i, node_t j0, node_t len,
                                 LineBuffer& lines) {
                                for (node_t q = 0; q < len; ++q)
                                  if (d[q] % 3 == 0) lines.put_pair(i, j0 + q);
                              });
        std::fflush(out);
        std::rewind(out);
        std::string got;
        for (int c; (c = std::fgetc(out)) != EOF;) got += (char)c;
        std::fclose(out);
        EXPECT_EQ(got, want) << N << " " << segment << " " << T;
        EXPECT_EQ(plexus_rand(), after) << N << " " << segment << " " << T;
      }
  set_thread_count(0);
}

}  // namespace

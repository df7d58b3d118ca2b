// Threads of a run: how many, and a small pool that runs a job on all of
// them. Work is split statically (thread t always gets the same share for
// the same count) or handed out by index; either way the caller keeps every
// result in a slot of its own and combines the slots in a fixed order, so
// that what a program prints never depends on the thread count.
//
// PLEXUS_THREADS=N (1 to kMaxThreads) sets the count; unset, it is the
// number of processors the process may run on: its affinity mask (so that
// taskset, Slurm and cgroup cpusets are obeyed), lowered to a cgroup v2 CPU
// quota where one is set. With a count of 1 no thread is ever created and
// every job runs inline on the calling thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <functional>

inline constexpr unsigned kMaxThreads = 1024;

// The value PLEXUS_THREADS gives, 0 when it is unset; a value that is not a
// whole decimal number from 1 to kMaxThreads prints a message on standard
// error and ends the run with `status` (STATUS_USAGE in every program but
// taildraw, whose status 1 means an odd sum).
unsigned threads_from_env(int status);

// The processors this process may run on: the affinity mask's count,
// lowered to ceil(quota / period) of a cgroup v2 cpu.max when that is
// readable and set; at least 1.
unsigned available_processors();

// The count of this run: PLEXUS_THREADS, or available_processors(). Read
// once and kept; the first call makes the environment check.
unsigned thread_count();

// Sets the count for the rest of the run (tests, and programs that check
// the environment early). 0 restores the default.
void set_thread_count(unsigned n);

// Runs job(t, T) once on each of T = min(thread_count(), max_threads)
// threads, t = 0 .. T-1, the calling thread being thread 0, and returns
// when all are done. An exception thrown by a job (std::bad_alloc) is
// caught on its thread and, once every job has ended, the first one (by
// thread index) is thrown again on the calling thread, so that the run ends
// through the one out-of-memory path as a single-threaded run would. Jobs
// must not end the process themselves. Not reentrant: a job does not call
// run_on_threads.
void run_on_threads(const std::function<void(unsigned t, unsigned T)>& job,
                    unsigned max_threads = kMaxThreads);

// Whether the calling thread is running a part of a job of the pool (a
// worker, or the calling thread during its own part). The library's out-of-memory exit throws NomemOnWorker
// there instead of ending the process; run_on_threads carries it to the
// calling thread, and run_main reports it with the same message and status
// as a run on one thread.
bool on_worker_thread();
struct NomemOnWorker : std::bad_alloc {
  NomemOnWorker(const char* w, unsigned long long b) : what_for(w), bytes(b) {}
  const char* what_for;
  unsigned long long bytes;
};

// Any other fatal exit on a part of a job (its message already printed):
// the status, carried to the calling thread in the same way.
struct FatalOnWorker : std::exception {
  explicit FatalOnWorker(int s) : status(s) {}
  int status;
};

// The share of thread t of T in n items: [begin, end), contiguous, in
// thread order, sizes differing by at most one.
struct Share {
  std::size_t begin, end;
};
inline Share share_of(std::size_t n, unsigned t, unsigned T) {
  const std::size_t q = n / T, r = n % T;
  const std::size_t b = t * q + (t < r ? t : r);
  return {b, b + q + (t < r ? 1 : 0)};
}

// body(begin, end) over [0, n) in static contiguous shares, one per thread;
// with fewer than `grain` items per thread fewer threads are used.
void parallel_ranges(std::size_t n, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t)>& body);

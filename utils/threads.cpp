#include "threads.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fail.h"

unsigned threads_from_env(int status) {
  const char* env = std::getenv("PLEXUS_THREADS");
  if (!env) return 0;
  unsigned long v = 0;
  const char* p = env;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (unsigned long)(*p - '0');
    if (v > kMaxThreads) break;
  }
  if (p == env || *p != '\0' || v < 1 || v > kMaxThreads) {
    std::fprintf(stderr,
                 "Error: PLEXUS_THREADS must be a whole number of threads from 1 to %u, not "
                 "\"%s\" -- Exiting!!!\n",
                 kMaxThreads, env);
    fatal_exit(status);
  }
  return (unsigned)v;
}

namespace {

// ceil(quota / period) of the cgroup v2 "cpu.max" of this process's group,
// 0 when there is none or it says "max". Only the unified hierarchy's file
// is read: one small read, no walk up the tree.
unsigned cgroup_quota() {
  FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (!f) return 0;
  char line[4096];
  char path[4096] = "";
  while (std::fgets(line, sizeof line, f)) {
    // "0::/path" is the unified hierarchy.
    if (line[0] == '0' && line[1] == ':' && line[2] == ':') {
      std::size_t n = 0;
      for (const char* q = line + 3; *q && *q != '\n' && n + 1 < sizeof path; ++q) path[n++] = *q;
      path[n] = '\0';
      break;
    }
  }
  std::fclose(f);
  if (path[0] != '/') return 0;
  std::string name = std::string("/sys/fs/cgroup") + path + "/cpu.max";
  f = std::fopen(name.c_str(), "r");
  if (!f) return 0;
  char quota[64] = "";
  unsigned long long period = 0;
  const int got = std::fscanf(f, "%63s %llu", quota, &period);
  std::fclose(f);
  if (got != 2 || period == 0 || quota[0] < '0' || quota[0] > '9') return 0;
  const unsigned long long q = std::strtoull(quota, nullptr, 10);
  if (q == 0) return 0;
  const unsigned long long n = (q + period - 1) / period;
  return n > kMaxThreads ? kMaxThreads : (unsigned)n;
}

unsigned chosen = 0;  // 0: not decided yet
// Set on the pool's threads, and on the calling thread while it runs its
// part of a job.
thread_local bool worker_thread = false;

// The pool: T - 1 workers that sleep until a job is posted, run their part
// and report back. One job at a time; the calling thread runs part 0.
class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    go_.notify_all();
    for (std::thread& w : workers_) w.join();
  }

  void run(const std::function<void(unsigned, unsigned)>& job, unsigned T) {
    // With fewer threads than asked for (the system would not start more,
    // e.g. under an address-space limit), the job runs on those there are.
    T = std::min(T, grow(T - 1) + 1);
    if (T == 1) {
      job(0, 1);
      return;
    }
    std::vector<std::exception_ptr> errors(T);
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &job;
      errors_ = errors.data();
      parts_ = T;
      pending_ = T - 1;
      ++generation_;
    }
    go_.notify_all();
    // The calling thread's part fails as a worker's does, so that no part
    // ends the process while others still run.
    worker_thread = true;
    try {
      job(0, T);
    } catch (...) {
      errors[0] = std::current_exception();
    }
    worker_thread = false;
    {
      std::unique_lock<std::mutex> lock(m_);
      done_.wait(lock, [this] { return pending_ == 0; });
      job_ = nullptr;
    }
    for (std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
  }

 private:
  // Starts workers until there are n, or until the system refuses one;
  // returns how many there are.
  unsigned grow(unsigned n) {
    while (workers_.size() < n && !refused_) {
      const unsigned index = (unsigned)workers_.size() + 1;
      try {
        workers_.emplace_back([this, index] { serve(index); });
      } catch (const std::system_error&) {
        refused_ = true;
      } catch (const std::bad_alloc&) {
        refused_ = true;
      }
    }
    return (unsigned)std::min<std::size_t>(workers_.size(), n);
  }

  void serve(unsigned index) {
    worker_thread = true;
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(unsigned, unsigned)>* job;
      std::exception_ptr* errors;
      unsigned parts;
      {
        std::unique_lock<std::mutex> lock(m_);
        go_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        job = job_;
        errors = errors_;
        parts = parts_;
      }
      // A worker beyond this job's count sits it out (but still saw it).
      if (index < parts) {
        try {
          (*job)(index, parts);
        } catch (...) {
          errors[index] = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_);
        if (--pending_ == 0) done_.notify_one();
      }
    }
  }

  std::mutex m_;
  std::condition_variable go_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(unsigned, unsigned)>* job_ = nullptr;
  std::exception_ptr* errors_ = nullptr;
  unsigned parts_ = 0;
  unsigned pending_ = 0;
  std::uint64_t generation_ = 0;
  bool quit_ = false;
  bool refused_ = false;  // the system would not start another thread
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

bool on_worker_thread() { return worker_thread; }

unsigned available_processors() {
  unsigned n = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = (unsigned)CPU_COUNT(&set);
  if (n == 0) n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  const unsigned quota = cgroup_quota();
  if (quota > 0 && quota < n) n = quota;
  return std::min(n, kMaxThreads);
}

unsigned thread_count() {
  if (chosen == 0) {
    const unsigned env = threads_from_env(STATUS_USAGE);
    chosen = env ? env : available_processors();
  }
  return chosen;
}

void set_thread_count(unsigned n) { chosen = n; }

void run_on_threads(const std::function<void(unsigned, unsigned)>& job, unsigned max_threads) {
  const unsigned T = std::max(1u, std::min(thread_count(), max_threads));
  if (T == 1) {
    job(0, 1);
    return;
  }
  pool().run(job, T);
}

void parallel_ranges(std::size_t n, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  if (grain == 0) grain = 1;
  const std::size_t most = (n + grain - 1) / grain;
  const unsigned cap = most < kMaxThreads ? (unsigned)most : kMaxThreads;
  run_on_threads(
      [&](unsigned t, unsigned T) {
        const Share s = share_of(n, t, T);
        if (s.begin < s.end) body(s.begin, s.end);
      },
      cap);
}

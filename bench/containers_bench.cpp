// Containers under the load of the generators: the pair tree against
// std::set<long double> doing the same work, and draws from a large
// cumulative distribution.
//
// The pair-tree cases each run in a child process of their own, so that
// the peak resident memory reported (peak_MB, from the child's rusage, minus
// that of a child doing nothing) is the container's alone; the time is the
// child's own measurement of its work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "cum_distr.h"
#include "iltree_double.h"
#include "pair_set.h"
#include "rng.h"

namespace {

constexpr long long kOps = 10000000;
constexpr long long kNodes = 2000000;  // codes drawn among kNodes (kNodes - 1) / 2 pairs

// A random pair code as fixnet draws it: two labels in 1..kNodes, distinct,
// the code (i - 2)(i - 1)/2 + j in double precision.
inline long double draw_code(PlatformRand& g) {
  for (;;) {
    unsigned i = (unsigned)g.next() % (unsigned)kNodes + 1;
    unsigned j = (unsigned)g.next() % (unsigned)kNodes + 1;
    if (i == j) continue;
    if (i < j) std::swap(i, j);
    return (long double)((double)(i - 2) * (double)(i - 1) / 2 + (double)j);
  }
}

// The work: kOps draws, each looked up and inserted when absent (the
// generators' pattern), then kOps lookups of fresh draws, then the edge
// list printed in ascending order to /dev/null, then release.
struct Work {
  virtual ~Work() = default;
  virtual bool lookup(long double q) = 0;
  virtual void insert(long double q) = 0;
  virtual void dump(FILE* f) = 0;
  virtual void release() = 0;
};

struct PairTree : Work {
  iltree t = nullptr;
  FILE* out = nullptr;
  explicit PairTree(FILE* f) : t(iltree_double_init(nullptr, f)), out(f) {}
  bool lookup(long double q) override { return iltree_lookup(t, &q) != nullptr; }
  void insert(long double q) override { iltree_insert(t, &q); }
  void dump(FILE*) override { iltree_double_dump_edges(t); }
  void release() override { iltree_destroy(t); }
};

struct StdSet : Work {
  std::set<long double>* s = new std::set<long double>;
  bool lookup(long double q) override { return s->count(q) != 0; }
  void insert(long double q) override { s->insert(q); }
  void dump(FILE* f) override {  // the same decoding and the same buffered output
    std::vector<char> buf(1 << 16);
    char* w = buf.data();
    char* lim = w + buf.size() - 32;
    for (long double q : *s) {
      int a, b;
      pair_code_labels(q, &a, &b);
      w = std::to_chars(w, w + 12, a).ptr;
      *w++ = ' ';
      w = std::to_chars(w, w + 12, b).ptr;
      *w++ = '\n';
      if (w >= lim) {
        std::fwrite(buf.data(), 1, (std::size_t)(w - buf.data()), f);
        w = buf.data();
      }
    }
    std::fwrite(buf.data(), 1, (std::size_t)(w - buf.data()), f);
  }
  void release() override { delete s; }
};

double run_work(int which) {
  FILE* f = std::fopen("/dev/null", "w");
  auto t0 = std::chrono::steady_clock::now();
  long long hits = 0;
  if (which > 0) {
    Work* w = which == 1 ? (Work*)new PairTree(f) : (Work*)new StdSet;
    PlatformRand g(12345);
    for (long long k = 0; k < kOps; ++k) {
      long double q = draw_code(g);
      if (!w->lookup(q)) w->insert(q);
    }
    for (long long k = 0; k < kOps; ++k) hits += w->lookup(draw_code(g));
    w->dump(f);
    w->release();
    delete w;
  }
  auto t1 = std::chrono::steady_clock::now();
  std::fclose(f);
  benchmark::DoNotOptimize(hits);
  return std::chrono::duration<double>(t1 - t0).count();
}

// Runs run_work(which) in a child; returns its time, sets peak_kb.
double in_child(int which, long& peak_kb) {
  int fd[2];
  if (pipe(fd) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    double t = run_work(which);
    if (write(fd[1], &t, sizeof t) != sizeof t) _exit(1);
    _exit(0);
  }
  close(fd[1]);
  double t = -1;
  if (read(fd[0], &t, sizeof t) != sizeof t) t = -1;
  close(fd[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  peak_kb = ru.ru_maxrss;
  return t;
}

void BM_PairCodes(benchmark::State& state) {
  int which = (int)state.range(0);
  long base_kb = 0, peak_kb = 0;
  in_child(0, base_kb);
  for (auto _ : state) {
    double t = in_child(which, peak_kb);
    if (t < 0) {
      state.SkipWithError("child failed");
      return;
    }
    state.SetIterationTime(t);
  }
  state.SetLabel(which == 1 ? "iltree_double" : "std::set<long double>");
  state.counters["peak_MB"] = (double)(peak_kb - base_kb) / 1024.0;
  // About kOps distinct codes are stored (repeats among the draws are rare).
  state.counters["peak_B_per_code"] = (double)(peak_kb - base_kb) * 1024.0 / (double)kOps;
}
BENCHMARK(BM_PairCodes)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// kOps distinct codes inserted into a pair set as fixnet makes them (the
// generators look each code up first), timed; the set's own count of its
// bytes per code at the end.
void BM_PairSetInsert(benchmark::State& state) {
  double bytes_per_code = 0;
  for (auto _ : state) {
    PlatformRand g(99);
    std::vector<std::uint64_t> codes(kOps);
    for (auto& c : codes) {
      unsigned i = (unsigned)g.next() % (unsigned)kNodes + 2, j = (unsigned)g.next() % (i - 1) + 1;
      c = pair_code_1based(i, j);
    }
    pair_set* s = pair_set_create();
    auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t c : codes) {
      const long double q = (long double)c;
      if (!pair_set_find(s, q, nullptr)) pair_set_insert(s, q);
    }
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    bytes_per_code = (double)pair_set_bytes(s) / (double)pair_set_size(s);
    pair_set_destroy(s);
  }
  state.counters["bytes_per_code"] = bytes_per_code;
}
BENCHMARK(BM_PairSetInsert)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// kOps draws from a record of n entries with weights 1 to 100 (the record
// is built outside the timing; the search index that the first draw builds
// is part of the time).
void BM_CumDistrSample(benchmark::State& state) {
  const std::uint32_t n = (std::uint32_t)state.range(0);
  long long sum = 0;
  double seconds = 0;
  for (auto _ : state) {
    cum_distr* d = cum_distr_init(n);
    PlatformRand g(7);
    for (std::uint32_t i = 0; i < n; ++i)
      cum_distr_add(d, (int)i, (long double)(1 + g.next() % 100));
    plexus_srand(1);
    auto t0 = std::chrono::steady_clock::now();
    for (long long k = 0; k < kOps; ++k) sum += cum_distr_sample(d);
    auto t1 = std::chrono::steady_clock::now();
    double t = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(t);
    seconds += t;
    cum_distr_destroy(d);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_draw"] = seconds * 1e9 / ((double)kOps * (double)state.iterations());
}
BENCHMARK(BM_CumDistrSample)
    ->Arg(10000000)
    ->Arg(1000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A record growing between draws, as in preferential attachment: each new
// node draws 3 targets, then adds 3 entries.
void BM_CumDistrGrowing(benchmark::State& state) {
  const std::uint32_t n = (std::uint32_t)state.range(0);
  long long sum = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    cum_distr* d = cum_distr_init(3 * n);
    plexus_srand(3);
    for (int i = 0; i < 4; ++i) cum_distr_add(d, i, 1.0L);
    for (std::uint32_t t = 4; t < n; ++t) {
      for (int k = 0; k < 3; ++k) sum += cum_distr_sample(d);
      for (int k = 0; k < 3; ++k) cum_distr_add(d, (int)t, 1.0L + (t % 7));
    }
    cum_distr_destroy(d);
    auto t1 = std::chrono::steady_clock::now();
    double t = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(t);
    seconds += t;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_draw"] = seconds * 1e9 / (3.0 * n * (double)state.iterations());
}
BENCHMARK(BM_CumDistrGrowing)
    ->Arg(3000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

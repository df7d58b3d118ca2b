// Deterministic input generator for the benchmarks.
//
//   gen gnm N M seed [weighted] [directed] [simple]
//       M uniform random pairs of labels below N, never a self-loop. With
//       `simple` no pair repeats (unordered pairs, or ordered ones with
//       `directed`); without it repeated pairs occur as they fall.
//   gen ba N m seed [weighted]
//       Grown scale-free graph: a clique on m+1 nodes, then every new node
//       links to m distinct earlier nodes drawn proportionally to degree.
//       Simple.
//   gen star N
//       Centre 0 and the N leaves 1 .. N.
//   gen dense N k seed [weighted]
//       Simple random graph with N*k/2 edges (average degree k).
//
// Lines are "I J" or, with `weighted`, "I J W" where W is "%.4f" of a
// uniform value in [0.1, 10]. The output depends only on the arguments: the
// generator is splitmix64 and nothing else is random.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SplitMix64 {
  std::uint64_t s;
  explicit SplitMix64(std::uint64_t seed) : s(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform below n (n > 0), by the multiply-shift map of 64 random bits.
  std::uint64_t below(std::uint64_t n) {
    return (std::uint64_t)(((unsigned __int128)next() * n) >> 64);
  }
};

class Writer {
 public:
  Writer() : buf_(1 << 20) {}
  ~Writer() { flush(); }
  void edge(std::uint64_t i, std::uint64_t j) {
    room();
    num(i);
    buf_[n_++] = ' ';
    num(j);
    buf_[n_++] = '\n';
  }
  // The weight is units / 10000, printed with four decimals.
  void edge_w(std::uint64_t i, std::uint64_t j, std::uint64_t units) {
    room();
    num(i);
    buf_[n_++] = ' ';
    num(j);
    buf_[n_++] = ' ';
    num(units / 10000);
    buf_[n_++] = '.';
    std::uint64_t f = units % 10000;
    buf_[n_++] = (char)('0' + f / 1000);
    buf_[n_++] = (char)('0' + f / 100 % 10);
    buf_[n_++] = (char)('0' + f / 10 % 10);
    buf_[n_++] = (char)('0' + f % 10);
    buf_[n_++] = '\n';
  }
  void flush() {
    if (n_ && std::fwrite(buf_.data(), 1, n_, stdout) != n_) {
      std::perror("gen: write");
      std::exit(5);
    }
    n_ = 0;
  }

 private:
  void room() {
    if (n_ + 80 > buf_.size()) flush();
  }
  void num(std::uint64_t v) {
    char tmp[24];
    int k = 0;
    do {
      tmp[k++] = (char)('0' + v % 10);
      v /= 10;
    } while (v);
    while (k) buf_[n_++] = tmp[--k];
  }
  std::vector<char> buf_;
  std::size_t n_ = 0;
};

// Set of 64-bit keys (never ~0) with open addressing, for the simple modes.
class KeySet {
 public:
  explicit KeySet(std::uint64_t expected) {
    std::uint64_t cap = 16;
    while (cap < 2 * expected + 16) cap <<= 1;
    slots_.assign(cap, kEmpty);
    mask_ = cap - 1;
  }
  // True when `key` was not in the set (it is now).
  bool insert(std::uint64_t key) {
    std::uint64_t h = key * 0x9e3779b97f4a7c15ULL;
    for (std::uint64_t p = (h ^ (h >> 29)) & mask_;; p = (p + 1) & mask_) {
      if (slots_[p] == key) return false;
      if (slots_[p] == kEmpty) {
        slots_[p] = key;
        return true;
      }
    }
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
  std::vector<std::uint64_t> slots_;
  std::uint64_t mask_;
};

std::uint64_t weight_units(SplitMix64& rng) { return 1000 + rng.below(99001); }

[[noreturn]] void usage() {
  std::fputs(
      "usage: gen gnm N M seed [weighted] [directed] [simple]\n"
      "       gen ba N m seed [weighted]\n"
      "       gen star N\n"
      "       gen dense N k seed [weighted]\n",
      stderr);
  std::exit(1);
}

std::uint64_t number(const char* s) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (!*s || *end) {
    std::fprintf(stderr, "gen: not a number: %s\n", s);
    std::exit(1);
  }
  return v;
}

struct Flags {
  bool weighted = false, directed = false, simple = false;
};

Flags flags(int argc, char** argv, int from) {
  Flags f;
  for (int a = from; a < argc; ++a) {
    std::string_view s(argv[a]);
    if (s == "weighted") f.weighted = true;
    else if (s == "directed") f.directed = true;
    else if (s == "simple") f.simple = true;
    else {
      std::fprintf(stderr, "gen: unknown flag %s\n", argv[a]);
      std::exit(1);
    }
  }
  return f;
}

// Labels are the integers 0 .. 2^31 - 1.
constexpr std::uint64_t kMaxNodes = std::uint64_t(1) << 31;

void gnm(std::uint64_t N, std::uint64_t M, std::uint64_t seed, Flags f) {
  if (N > kMaxNodes) {
    std::fputs("gen: at most 2^31 nodes\n", stderr);
    std::exit(1);
  }
  if (N < 2 && M > 0) {
    std::fputs("gen: gnm needs N >= 2\n", stderr);
    std::exit(1);
  }
  std::uint64_t pairs = f.directed ? N * (N - 1) : N * (N - 1) / 2;
  if (f.simple && M > pairs) {
    std::fputs("gen: more edges than pairs\n", stderr);
    std::exit(1);
  }
  SplitMix64 rng(seed);
  Writer w;
  std::vector<KeySet> seen;
  if (f.simple) seen.emplace_back(M);
  for (std::uint64_t e = 0; e < M;) {
    std::uint64_t i = rng.below(N), j = rng.below(N);
    if (i == j) continue;
    if (f.simple) {
      std::uint64_t a = i, b = j;
      if (!f.directed && a < b) std::swap(a, b);
      if (!seen[0].insert(a * N + b)) continue;
    }
    if (f.weighted) w.edge_w(i, j, weight_units(rng));
    else w.edge(i, j);
    ++e;
  }
}

void ba(std::uint64_t N, std::uint64_t m, std::uint64_t seed, bool weighted) {
  if (m == 0 || N < m + 1 || N > kMaxNodes) {
    std::fputs("gen: ba needs m >= 1 and N >= m+1\n", stderr);
    std::exit(1);
  }
  SplitMix64 rng(seed);
  Writer w;
  std::vector<std::uint64_t> ends;  // every edge end once: degree-proportional draws
  ends.reserve(2 * (m * (m + 1) / 2 + (N - m - 1) * m));
  auto put = [&](std::uint64_t i, std::uint64_t j) {
    if (weighted) w.edge_w(i, j, weight_units(rng));
    else w.edge(i, j);
    ends.push_back(i);
    ends.push_back(j);
  };
  for (std::uint64_t i = 1; i <= m; ++i)
    for (std::uint64_t j = 0; j < i; ++j) put(i, j);
  std::vector<std::uint64_t> picked;
  for (std::uint64_t t = m + 1; t < N; ++t) {
    picked.clear();
    std::size_t drawn_from = ends.size();  // draw among the ends before node t
    while (picked.size() < m) {
      std::uint64_t v = ends[rng.below(drawn_from)];
      bool dup = false;
      for (std::uint64_t p : picked) dup |= p == v;
      if (!dup) picked.push_back(v);
    }
    for (std::uint64_t v : picked) put(t, v);
  }
}

void star(std::uint64_t N) {
  if (N >= kMaxNodes) {
    std::fputs("gen: at most 2^31 - 1 leaves\n", stderr);
    std::exit(1);
  }
  Writer w;
  for (std::uint64_t i = 1; i <= N; ++i) w.edge(0, i);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  std::string_view mode(argv[1]);
  if (mode == "gnm" && argc >= 5) {
    gnm(number(argv[2]), number(argv[3]), number(argv[4]), flags(argc, argv, 5));
  } else if (mode == "ba" && argc >= 5) {
    ba(number(argv[2]), number(argv[3]), number(argv[4]), flags(argc, argv, 5).weighted);
  } else if (mode == "star" && argc == 3) {
    star(number(argv[2]));
  } else if (mode == "dense" && argc >= 5) {
    Flags f = flags(argc, argv, 5);
    f.simple = true;
    std::uint64_t N = number(argv[2]);
    gnm(N, N * number(argv[3]) / 2, number(argv[4]), f);
  } else {
    usage();
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror("gen: write");
    return 5;
  }
  return 0;
}

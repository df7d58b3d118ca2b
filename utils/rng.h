// The platform's pseudo-random generator, rand() and srand() of the C
// library on this platform (glibc: the additive feedback generator of
// random(), degree 31, separation 3), written out so that a seed gives the
// same sequence on every platform and a draw costs a few instructions.
// rand() and srand() may be mixed with it: they are not touched.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int PLEXUS_RAND_MAX = 2147483647;

class PlatformRand {
 public:
  explicit PlatformRand(unsigned seed = 1) { seed_with(seed); }

  // srand(seed)
  void seed_with(unsigned seed) {
    if (seed == 0) seed = 1;
    std::int32_t word = (std::int32_t)seed;
    r_[0] = word;
    for (int i = 1; i < kDeg; ++i) {
      // r[i] = (16807 * r[i-1]) % 2147483647 without overflow (Schrage)
      std::int64_t hi = word / 127773;
      std::int64_t lo = word % 127773;
      std::int64_t w = 16807 * lo - 2836 * hi;
      if (w < 0) w += 2147483647;
      word = (std::int32_t)w;
      r_[i] = word;
    }
    f_ = kSep;
    b_ = 0;
    for (int i = 0; i < 10 * kDeg; ++i) next();
  }

  // The values that the next n calls of next() will return (n <= 31),
  // without drawing them: the new word of step j is the sum of the word f
  // positions ahead and of the word three behind it, itself written at
  // step j - 3 once j >= 3. Lets a consumer fetch early what coming draws
  // will touch.
  void peek(int* out, int n) const {
    std::uint32_t sum[kDeg];
    int f = f_, b = b_;
    for (int j = 0; j < n; ++j) {
      sum[j] = (std::uint32_t)r_[f] + (j < kSep ? (std::uint32_t)r_[b] : sum[j - kSep]);
      out[j] = (int)(sum[j] >> 1);
      if (++f == kDeg) f = 0;
      if (++b == kDeg) b = 0;
    }
  }

  // The values of the next n calls of next(), in order, written to out; the
  // generator ends where n calls of next() would leave it. The ring is laid
  // out flat (oldest word first), so that each new word is the sum of the
  // words 31 and 3 places back in one array, without wrapping indices.
  void fill(int* out, std::size_t n) {
    constexpr std::size_t kChunk = 2048;
    std::uint32_t lin[kDeg + kChunk];
    for (int k = 0; k < kDeg; ++k) lin[k] = (std::uint32_t)r_[(f_ + k) % kDeg];
    while (n > 0) {
      const std::size_t m = n < kChunk ? n : kChunk;
      // The three latest words stay in registers (x1 the oldest of them),
      // so that no word is read back from a store still in flight.
      std::uint32_t x1 = lin[kDeg - 3], x2 = lin[kDeg - 2], x3 = lin[kDeg - 1];
      std::size_t t = 0;
      for (; t + 3 <= m; t += 3) {
        x1 += lin[t];
        x2 += lin[t + 1];
        x3 += lin[t + 2];
        lin[t + kDeg] = x1;
        lin[t + kDeg + 1] = x2;
        lin[t + kDeg + 2] = x3;
        out[t] = (int)(x1 >> 1);
        out[t + 1] = (int)(x2 >> 1);
        out[t + 2] = (int)(x3 >> 1);
      }
      for (; t < m; ++t) {
        const std::uint32_t v = lin[t] + lin[t + kDeg - kSep];
        lin[t + kDeg] = v;
        out[t] = (int)(v >> 1);
      }
      for (int k = 0; k < kDeg; ++k) lin[k] = lin[m + k];
      out += m;
      n -= m;
    }
    for (int k = 0; k < kDeg; ++k) r_[k] = (std::int32_t)lin[k];
    f_ = 0;
    b_ = kDeg - kSep;
  }

  // The same draws as unsigned values.
  void fill(std::uint32_t* out, std::size_t n) { fill(reinterpret_cast<int*>(out), n); }

  // Moves the generator k draws ahead, where k calls of next() would leave
  // it, in O(31^2 log k) steps. The words of the generator obey
  // o[n] = o[n-31] + o[n-3] (mod 2^32), a linear recurrence: o[n+k] is the
  // combination of the 31 words of the state whose coefficients are those
  // of x^k reduced modulo x^31 - x^28 - 1, found by squaring. Lets several
  // threads each draw their own stretch of one sequence.
  void discard(std::uint64_t k) {
    if (k < 4 * kDeg) {
      while (k--) next();
      return;
    }
    using Poly = std::uint32_t[kDeg];
    // a = a * b mod (x^31 - x^28 - 1): x^d = x^(d-3) + x^(d-31) for d >= 31.
    auto mul = [](std::uint32_t* a, const std::uint32_t* b) {
      std::uint32_t t[2 * kDeg - 1] = {};
      for (int i = 0; i < kDeg; ++i)
        if (a[i])
          for (int j = 0; j < kDeg; ++j) t[i + j] += a[i] * b[j];
      for (int d = 2 * kDeg - 2; d >= kDeg; --d) {
        t[d - kSep] += t[d];
        t[d - kDeg] += t[d];
      }
      for (int i = 0; i < kDeg; ++i) a[i] = t[i];
    };
    Poly result = {1}, base = {0, 1};  // 1 and x
    for (std::uint64_t e = k; e; e >>= 1) {
      if (e & 1) mul(result, base);
      if (e > 1) mul(base, base);
    }
    // The state words, oldest first, and the 31 words from draw k on: the
    // first from x^k, each next one from the previous polynomial times x.
    std::uint32_t s[kDeg], out[kDeg];
    for (int j = 0; j < kDeg; ++j) s[j] = (std::uint32_t)r_[(f_ + j) % kDeg];
    for (int m = 0; m < kDeg; ++m) {
      std::uint32_t w = 0;
      for (int i = 0; i < kDeg; ++i) w += result[i] * s[i];
      out[m] = w;
      // times x: the top coefficient moves to x^28 and x^0.
      const std::uint32_t top = result[kDeg - 1];
      for (int i = kDeg - 1; i > 0; --i) result[i] = result[i - 1];
      result[0] = top;
      result[kDeg - kSep] += top;
    }
    for (int j = 0; j < kDeg; ++j) r_[j] = (std::int32_t)out[j];
    f_ = 0;
    b_ = kDeg - kSep;
  }

  // rand(): 0 .. PLEXUS_RAND_MAX
  int next() {
    std::uint32_t v = (std::uint32_t)r_[f_] + (std::uint32_t)r_[b_];
    r_[f_] = (std::int32_t)v;
    if (++f_ == kDeg) f_ = 0;
    if (++b_ == kDeg) b_ = 0;
    return (int)(v >> 1);
  }

 private:
  static constexpr int kDeg = 31;
  static constexpr int kSep = 3;
  std::int32_t r_[kDeg];
  int f_, b_;
};

// The process-wide generator that the programs draw from, as rand() is for
// a C program: seeded once per run.
inline PlatformRand platform_rand_state;
inline void plexus_srand(unsigned seed) { platform_rand_state.seed_with(seed); }
inline int plexus_rand() { return platform_rand_state.next(); }
// The next n draws of plexus_rand (n <= 31), without drawing them.
inline void plexus_rand_peek(int* out, int n) { platform_rand_state.peek(out, n); }

// The platform's pseudo-random generator, rand() and srand() of the C
// library on this platform (glibc: the additive feedback generator of
// random(), degree 31, separation 3), written out so that a seed gives the
// same sequence on every platform and a draw costs a few instructions.
// rand() and srand() may be mixed with it: they are not touched.
#pragma once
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

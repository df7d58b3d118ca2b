// Draws of the platform generator made a block at a time, for loops that
// consume billions of them. DrawBlock takes over the state of a
// PlatformRand, yields exactly the values its next() would return, in the
// same order, and hands the state back, so that the generator goes on as
// if every draw had been made one by one.
//
// Why: next() keeps the 31 words of the additive feedback generator in a
// ring with two wrapping indices, and the wrap of each index is a chain of
// dependent instructions that bounds a draw at a few nanoseconds. Here the
// words are laid out in order in a linear buffer instead, so that
// x[n] = x[n-31] + x[n-3] needs no index arithmetic, and the three words
// last made stay in registers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "rng.h"

class DrawBlock {
 public:
  // The state of `src` is read from its bytes: the 31 words of the ring,
  // then the index f of the word 31 draws back and the index b of the word
  // 3 draws back (b = f + 28 mod 31). The checks below and the tests that
  // compare DrawBlock with next() guard that layout.
  explicit DrawBlock(const PlatformRand& src) {
    Ring ring;
    std::memcpy(&ring, &src, sizeof ring);
    for (int i = 0; i < kDeg; ++i) w_[i] = (std::uint32_t)ring.r[(ring.f + i) % kDeg];
    f_ = ring.f;
  }

  // Writes the state after the draws made back into `dst`.
  void store(PlatformRand& dst) const {
    Ring ring;
    ring.f = f_;
    ring.b = (f_ + kDeg - kSep) % kDeg;
    for (int i = 0; i < kDeg; ++i) ring.r[(f_ + i) % kDeg] = (std::int32_t)w_[i];
    std::memcpy((void*)&dst, &ring, sizeof ring);
  }

  // out[0 .. n-1] = the next n draws (0 .. PLEXUS_RAND_MAX each).
  void fill(std::uint32_t* out, std::size_t n) {
    f_ = (int)((f_ + n) % kDeg);  // where next() would have left its index
    while (n > 0) {
      const std::size_t c = n < kChunk ? n : kChunk;
      std::uint32_t* x = w_;  // x[0 .. 30]: the last 31 words, oldest first
      std::uint32_t a = x[kDeg - 3], b = x[kDeg - 2], d = x[kDeg - 1];
      std::size_t k = 0;
      for (; k + 3 <= c; k += 3) {
        a += x[k];
        b += x[k + 1];
        d += x[k + 2];
        x[kDeg + k] = a;
        x[kDeg + k + 1] = b;
        x[kDeg + k + 2] = d;
        out[k] = a >> 1;
        out[k + 1] = b >> 1;
        out[k + 2] = d >> 1;
      }
      for (; k < c; ++k) {
        x[kDeg + k] = x[k] + x[kDeg + k - 3];
        out[k] = x[kDeg + k] >> 1;
      }
      std::memmove(x, x + c, kDeg * sizeof(std::uint32_t));
      out += c;
      n -= c;
    }
  }

 private:
  static constexpr int kDeg = 31;
  static constexpr int kSep = 3;
  static constexpr std::size_t kChunk = 4096;
  struct Ring {
    std::int32_t r[kDeg];
    int f, b;
  };
  static_assert(std::is_trivially_copyable_v<PlatformRand> &&
                std::is_standard_layout_v<PlatformRand>);
  static_assert(sizeof(PlatformRand) == sizeof(Ring), "PlatformRand is the ring and its two indices");

  std::uint32_t w_[kDeg + kChunk];
  int f_;
};

// Node labels packed to the bits that the largest label needs, in place of
// the 32-bit array that held them.
//
// A search that jumps from list to list at random waits on memory once
// per list it enters; the fewer bytes the lists take, the more of them are
// found in cache. Labels below 2^20 take 20 bits instead of 32: the lists
// of a graph with a million nodes and five million arcs shrink from 20 to
// 12.5 MB.
//
// Value p occupies bits [p * bits, (p + 1) * bits) of a little-endian bit
// string; it is read with one unaligned 4-byte load, so at most 24 bits a
// value are packed (a value then lies within the 4 bytes that start at the
// byte holding its first bit), and 4 bytes after the last value's first
// byte must lie inside the array.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "types.h"

inline constexpr unsigned kMaxPackedBits = 24;

// The bits that labels 0 .. N - 1 need: at least 1.
inline unsigned label_bits(node_t N) {
  unsigned bits = 1;
  while (bits < 32 && ((std::uint64_t)(N - 1) >> bits) != 0) ++bits;
  return N <= 1 ? 1 : bits;
}

inline std::uint32_t load_le32(const unsigned char* p) {
  return (std::uint32_t)p[0] | (std::uint32_t)p[1] << 8 | (std::uint32_t)p[2] << 16 |
         (std::uint32_t)p[3] << 24;
}

inline void store_le32(unsigned char* p, std::uint32_t x) {
  p[0] = (unsigned char)x;
  p[1] = (unsigned char)(x >> 8);
  p[2] = (unsigned char)(x >> 16);
  p[3] = (unsigned char)(x >> 24);
}

// Read access to values packed by pack_labels.
class PackedLabels {
 public:
  PackedLabels(const void* bytes, unsigned bits)
      : b_(static_cast<const unsigned char*>(bytes)), bits_(bits), mask_((1u << bits) - 1) {}
  node_t operator[](std::size_t p) const {
    const std::uint64_t bit = (std::uint64_t)p * bits_;
    return (load_le32(b_ + (bit >> 3)) >> (bit & 7)) & mask_;
  }
  // The first byte of value p, for prefetching.
  const unsigned char* at(std::size_t p) const {
    return b_ + (((std::uint64_t)p * bits_) >> 3);
  }

 private:
  const unsigned char* b_;
  unsigned bits_;
  node_t mask_;
};

// Whether n values of `bits` bits can be packed into the n 32-bit slots
// that hold them: at most kMaxPackedBits bits, and 4 bytes after the
// packed bytes for the last word written and the last load.
inline bool labels_fit_packed(std::size_t n, unsigned bits) {
  return bits >= 1 && bits <= kMaxPackedBits && n > 0 &&
         ((std::uint64_t)n * bits + 7) / 8 + 4 <= 4 * (std::uint64_t)n;
}

// Packs the values of v (each below 2^bits) in place, from the first to
// the last, and returns the reader; v keeps its size, and its bytes beyond
// the packed values are left as they were. The caller has checked
// labels_fit_packed(v.size(), bits). The 4-byte words written while value
// p is packed end at or before byte p * 3 + 3 < 4 * (p + 1), within the
// values already read.
inline PackedLabels pack_labels(std::vector<node_t>& v, unsigned bits) {
  unsigned char* out = reinterpret_cast<unsigned char*>(v.data());
  const node_t* in = v.data();
  const std::size_t n = v.size();
  std::uint64_t acc = 0;  // bits not yet written, the oldest lowest
  unsigned held = 0;
  std::size_t o = 0;
  for (std::size_t p = 0; p < n; ++p) {
    acc |= (std::uint64_t)in[p] << held;
    held += bits;
    if (held >= 32) {
      store_le32(out + o, (std::uint32_t)acc);
      o += 4;
      acc >>= 32;
      held -= 32;
    }
  }
  // The last bits, in the word that follows (inside the array: see
  // labels_fit_packed).
  if (held) store_le32(out + o, (std::uint32_t)acc);
  return PackedLabels(out, bits);
}

// Flat open-addressing tables for the front door: node names to dense
// indices, and node pairs to the first edge that joined them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "lowlevel.h"

// 64-bit hash of a byte string: eight bytes at a time, each word mixed in
// with one multiplication (wyhash's folding), the tail read in one load.
inline std::uint64_t hash_bytes(const char* p, std::size_t n) {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ull;
  const std::size_t total = n;
  std::uint64_t h = 0x243f6a8885a308d3ull ^ (n * kMul);
  auto fold = [](std::uint64_t a, std::uint64_t b) {
    unsigned __int128 m = (unsigned __int128)a * b;
    return (std::uint64_t)m ^ (std::uint64_t)(m >> 64);
  };
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = fold(h ^ w, kMul);
    p += 8;
    n -= 8;
  }
  if (n) {
    // The n last bytes as a little-endian word, read with whole loads (a
    // copy of n bytes into a word would stall the load that follows it).
    std::uint64_t w;
    if (total >= 8) {
      std::memcpy(&w, p + n - 8, 8);
      w >>= 8 * (8 - n);
    } else if (n >= 4) {
      std::uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      w = lo | ((std::uint64_t)hi << (8 * (n - 4)));
    } else {
      const unsigned char* u = (const unsigned char*)p;
      w = u[0] | ((std::uint64_t)u[n / 2] << (8 * (n / 2))) | ((std::uint64_t)u[n - 1] << (8 * (n - 1)));
    }
    h = fold(h ^ w ^ 0xa0761d6478bd642full, kMul);
  }
  return fold(h, 0xe7037ed1a0b428dbull);
}

inline std::uint64_t hash_pair(std::uint32_t a, std::uint32_t b) {
  unsigned __int128 m = (unsigned __int128)(((std::uint64_t)a << 32) | b) * 0x9e3779b97f4a7c15ull;
  return (std::uint64_t)m ^ (std::uint64_t)(m >> 64);
}

// Names to indices 0, 1, 2, ... in order of first insertion. Each name is
// copied once into an arena (its length in two bytes, or 0xffff and eight
// bytes, then its bytes), so that the table does not depend on the input
// buffer and the names it compares lie close together. A slot holds the
// upper half of the hash, the index plus one (0: empty) and the name's
// offset in the arena: a probe reads the name only when the hashes agree.
// The load stays below a half, which keeps probe runs short.
//
// Lookups of many names at once (the edge-list reader) go in three steps
// so that the cache misses of a batch overlap: prefetch() the slots of
// every name, candidate() (a slot with the same hash, its name prefetched),
// then confirm() the candidate or intern_hashed() in input order.
class NameTable {
 public:
  NameTable() { rebuild(1024); }

  std::uint32_t intern(std::string_view name, bool* inserted = nullptr) {
    return intern_hashed(name, hash_bytes(name.data(), name.size()), inserted);
  }
  // The index of `name` (whose hash is h); a new index (the current size)
  // when it is new.
  std::uint32_t intern_hashed(std::string_view name, std::uint64_t h, bool* inserted = nullptr) {
    const std::uint32_t tag = (std::uint32_t)(h >> 32);
    std::size_t i = (std::size_t)h & mask_;
    for (;;) {
      const Slot& s = slot_[i];
      if (s.idx1 == 0) break;
      if (s.tag == tag && same(s.off, name)) {
        if (inserted) *inserted = false;
        return s.idx1 - 1;
      }
      i = (i + 1) & mask_;
    }
    const std::uint32_t idx = (std::uint32_t)count_++;
    slot_[i] = {tag, idx + 1, store(name)};
    if (inserted) *inserted = true;
    if (2 * count_ > slot_.size()) rebuild(2 * slot_.size());
    return idx;
  }
  void prefetch(std::uint64_t h) const { PLEXUS_PREFETCH(&slot_[(std::size_t)h & mask_]); }
  // The first slot of the probe run whose hash agrees with h, or -1; its
  // name is prefetched. Only a hint: confirm() decides.
  std::int64_t candidate(std::uint64_t h) const {
    const std::uint32_t tag = (std::uint32_t)(h >> 32);
    for (std::size_t i = (std::size_t)h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slot_[i];
      if (s.idx1 == 0) return -1;
      if (s.tag == tag) {
        PLEXUS_PREFETCH(arena_.data() + s.off);
        return (std::int64_t)i;
      }
    }
  }
  // True, with the index in *idx, when the slot of a candidate holds `name`.
  bool confirm(std::int64_t c, std::string_view name, std::uint32_t* idx) const {
    if (c < 0 || (std::size_t)c >= slot_.size()) return false;
    const Slot& s = slot_[(std::size_t)c];
    if (s.idx1 == 0 || !same(s.off, name)) return false;
    *idx = s.idx1 - 1;
    return true;
  }
  // The index of `name`, or -1 when it was never inserted.
  std::int64_t find(std::string_view name) const {
    const std::uint64_t h = hash_bytes(name.data(), name.size());
    const std::uint32_t tag = (std::uint32_t)(h >> 32);
    for (std::size_t i = (std::size_t)h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slot_[i];
      if (s.idx1 == 0) return -1;
      if (s.tag == tag && same(s.off, name)) return s.idx1 - 1;
    }
  }
  std::size_t size() const { return count_; }
  // A table rebuilt between candidate() and confirm() moves its slots, so
  // the reader takes its candidates again after a change of generation.
  std::size_t generation() const { return slot_.size(); }

 private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t idx1;
    std::uint64_t off;
  };
  std::uint64_t store(std::string_view name) {
    const std::uint64_t off = arena_.size();
    if (name.size() < 0xffff) {
      const std::uint16_t n = (std::uint16_t)name.size();
      arena_.insert(arena_.end(), (const char*)&n, (const char*)&n + 2);
    } else {
      const std::uint16_t mark = 0xffff;
      const std::uint64_t n = name.size();
      arena_.insert(arena_.end(), (const char*)&mark, (const char*)&mark + 2);
      arena_.insert(arena_.end(), (const char*)&n, (const char*)&n + 8);
    }
    arena_.insert(arena_.end(), name.begin(), name.end());
    return off;
  }
  std::string_view stored(std::uint64_t off) const {
    const char* p = arena_.data() + off;
    std::uint16_t n;
    std::memcpy(&n, p, 2);
    if (n != 0xffff) return {p + 2, n};
    std::uint64_t big;
    std::memcpy(&big, p + 2, 8);
    return {p + 10, (std::size_t)big};
  }
  bool same(std::uint64_t off, std::string_view name) const {
    const std::string_view k = stored(off);
    return k.size() == name.size() && same_bytes(k.data(), name.data(), name.size());
  }
  // memcmp(a, b, n) == 0; names of 4 to 16 bytes (most of them) with two
  // whole loads each, which stay within the n bytes.
  static bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::uint64_t a0, a1, b0, b1;
      std::memcpy(&a0, a, 8);
      std::memcpy(&b0, b, 8);
      std::memcpy(&a1, a + n - 8, 8);
      std::memcpy(&b1, b + n - 8, 8);
      return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 4 && n < 8) {
      std::uint32_t a0, a1, b0, b1;
      std::memcpy(&a0, a, 4);
      std::memcpy(&b0, b, 4);
      std::memcpy(&a1, a + n - 4, 4);
      std::memcpy(&b1, b + n - 4, 4);
      return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return std::memcmp(a, b, n) == 0;
  }
  void rebuild(std::size_t cap) {
    std::vector<Slot> old = std::move(slot_);
    slot_.assign(cap, Slot{0, 0, 0});
    mask_ = cap - 1;
    for (const Slot& s : old) {
      if (!s.idx1) continue;
      const std::string_view k = stored(s.off);
      std::size_t i = (std::size_t)hash_bytes(k.data(), k.size()) & mask_;
      while (slot_[i].idx1) i = (i + 1) & mask_;
      slot_[i] = s;
    }
  }
  std::vector<Slot> slot_;
  std::vector<char> arena_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
};

// Node pairs (a, b) to a value (the first edge of the pair), in a table of
// fixed size: the number of pairs is known before the first insertion.
class PairTable {
 public:
  // Room for `expected` pairs at a load of at most 2/3: the table is the
  // largest array of edgeprep, and linear probing stays short there.
  explicit PairTable(std::size_t expected) {
    std::size_t cap = 1024;
    while (cap < expected + expected / 2 + 2) cap *= 2;
    key_.assign(cap, kEmpty);
    val_.assign(cap, 0);
    mask_ = cap - 1;
  }
  void prefetch(std::uint64_t h) const {
    PLEXUS_PREFETCH(&key_[(std::size_t)h & mask_]);
    PLEXUS_PREFETCH(&val_[(std::size_t)h & mask_]);
  }
  // The value stored for (a, b), or stores `v` for it and returns v; h is
  // hash_pair(a, b).
  std::uint32_t find_or_insert(std::uint32_t a, std::uint32_t b, std::uint32_t v) {
    return find_or_insert(a, b, v, hash_pair(a, b));
  }
  std::uint32_t find_or_insert(std::uint32_t a, std::uint32_t b, std::uint32_t v, std::uint64_t h) {
    const std::uint64_t k = ((std::uint64_t)a << 32) | b;
    for (std::size_t i = (std::size_t)h & mask_;; i = (i + 1) & mask_) {
      if (key_[i] == k) return val_[i];
      if (key_[i] == kEmpty) {
        key_[i] = k;
        val_[i] = v;
        return v;
      }
    }
  }

 private:
  // No pair of two labels below 2^32 - 1 has this key.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
  std::vector<std::uint64_t> key_;
  std::vector<std::uint32_t> val_;
  std::size_t mask_;
};

// Flat open-addressing tables for the front door: node names to dense
// indices, and node pairs to the first edge that joined them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// 64-bit hash of a byte string: eight bytes at a time, each word mixed in
// with one multiplication (wyhash's folding), the tail read in one load.
inline std::uint64_t hash_bytes(const char* p, std::size_t n) {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ull;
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
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = fold(h ^ w ^ 0xa0761d6478bd642full, kMul);
  }
  return fold(h, 0xe7037ed1a0b428dbull);
}

inline std::uint64_t hash_pair(std::uint32_t a, std::uint32_t b) {
  unsigned __int128 m = (unsigned __int128)(((std::uint64_t)a << 32) | b) * 0x9e3779b97f4a7c15ull;
  return (std::uint64_t)m ^ (std::uint64_t)(m >> 64);
}

// Names to indices 0, 1, 2, ... in order of first insertion. The table
// keeps views of the names, so their bytes must outlive it. Slots hold the
// index plus one (0: empty) beside the upper half of the hash, so that a
// probe compares bytes only when the hashes agree; the load stays below a
// half, which keeps probe runs short.
class NameTable {
 public:
  NameTable() { rebuild(1024); }

  // The index of `name`; a new index (the current size) when it is new.
  std::uint32_t intern(std::string_view name, bool* inserted = nullptr) {
    const std::uint64_t h = hash_bytes(name.data(), name.size());
    const std::uint32_t tag = (std::uint32_t)(h >> 32);
    std::size_t i = (std::size_t)h & mask_;
    for (;;) {
      const std::uint32_t s = slot_[i];
      if (s == 0) break;
      if (tag_[i] == tag) {
        const std::string_view& k = keys_[s - 1];
        if (k.size() == name.size() && std::memcmp(k.data(), name.data(), name.size()) == 0) {
          if (inserted) *inserted = false;
          return s - 1;
        }
      }
      i = (i + 1) & mask_;
    }
    const std::uint32_t idx = (std::uint32_t)keys_.size();
    keys_.push_back(name);
    slot_[i] = idx + 1;
    tag_[i] = tag;
    if (inserted) *inserted = true;
    if (2 * keys_.size() > slot_.size()) rebuild(2 * slot_.size());
    return idx;
  }
  // The index of `name`, or -1 when it was never inserted.
  std::int64_t find(std::string_view name) const {
    const std::uint64_t h = hash_bytes(name.data(), name.size());
    const std::uint32_t tag = (std::uint32_t)(h >> 32);
    for (std::size_t i = (std::size_t)h & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t s = slot_[i];
      if (s == 0) return -1;
      if (tag_[i] == tag && keys_[s - 1] == name) return s - 1;
    }
  }
  std::size_t size() const { return keys_.size(); }
  std::string_view key(std::uint32_t i) const { return keys_[i]; }
  // Room for n names without growing again.
  void reserve(std::size_t n) {
    std::size_t want = slot_.size();
    while (want < 2 * n + 2) want *= 2;
    if (want > slot_.size()) rebuild(want);
    keys_.reserve(n);
  }

 private:
  void rebuild(std::size_t cap) {
    slot_.assign(cap, 0);
    tag_.assign(cap, 0);
    mask_ = cap - 1;
    for (std::uint32_t k = 0; k < keys_.size(); ++k) {
      const std::uint64_t h = hash_bytes(keys_[k].data(), keys_[k].size());
      std::size_t i = (std::size_t)h & mask_;
      while (slot_[i]) i = (i + 1) & mask_;
      slot_[i] = k + 1;
      tag_[i] = (std::uint32_t)(h >> 32);
    }
  }
  std::vector<std::string_view> keys_;
  std::vector<std::uint32_t> slot_;
  std::vector<std::uint32_t> tag_;
  std::size_t mask_ = 0;
};

// Node pairs (a, b) to a value (the first edge of the pair). Same layout
// as NameTable, with the pair itself as the key.
class PairTable {
 public:
  explicit PairTable(std::size_t expected) {
    std::size_t cap = 1024;
    while (cap < 2 * expected + 2) cap *= 2;
    key_.assign(cap, kEmpty);
    val_.assign(cap, 0);
    mask_ = cap - 1;
  }
  // The value stored for (a, b), or stores `v` for it and returns v.
  std::uint32_t find_or_insert(std::uint32_t a, std::uint32_t b, std::uint32_t v) {
    const std::uint64_t k = ((std::uint64_t)a << 32) | b;
    for (std::size_t i = (std::size_t)hash_pair(a, b) & mask_;; i = (i + 1) & mask_) {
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

// Occurrence counts of labels, kept by label range so that the counters in
// use stay in the nearest caches however many labels there are.
//
// add(v) does not touch the counter of v: it notes the offset of v within
// its range of 2^14 labels (kRangeBits) in that range's buffer of 4096 offsets. When a
// buffer is full, its offsets are counted at once into the range's 16 KiB of
// one-byte counters. A counter that wraps round notes its label, and each
// note stands for 256 more. One edge thus costs two writes to buffers whose
// ends stay in cache, and every range's counters are loaded once per 4096
// offsets instead of once per offset, whereas counting in place costs a
// cache miss per label as soon as N bytes outgrow the caches.
//
// The buffers take half a byte per label (4096 two-byte offsets per 2^14
// labels) beside the byte of the counters: memory stays proportional to N.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "cache_budget.h"
#include "fail.h"
#include "types.h"

class RangeCounts {
 public:
  // A range's one-byte counters take half of the first-level cache, the
  // other half holding the buffer being counted: 2^14 labels, 16 KiB.
  static constexpr unsigned kRangeBits = cache_budget::range_bits_within(cache_budget::kL1DataBytes / 2, 1);
  static constexpr node_t kRangeMask = (node_t(1) << kRangeBits) - 1;
  static constexpr std::size_t kBuffer = 4096;

  // Makes room for every label up to and including `max_label`.
  void cover(node_t max_label) {
    const std::size_t ranges = (std::size_t)(max_label >> kRangeBits) + 1;
    if (ranges <= fill_.size()) return;
    const std::size_t want = std::max(ranges, 2 * fill_.size());  // geometric growth
    resize_or_die(low_, want << kRangeBits, "the degree sequence");
    resize_or_die(buf_, want * kBuffer, "the degree sequence");
    resize_or_die(fill_, want, "the degree sequence");
  }

  // While the counters of the covered labels fit in a core's share of the
  // last-level cache (2^21 labels, 2 MiB), counting in place costs less
  // than the buffers; beyond, the buffers. Both count into the same byte
  // counters and notes, so the switch (once, when a label beyond the limit
  // is covered) needs no copy.
  static constexpr std::size_t kInPlaceLabels = cache_budget::kLastLevelShareBytes;

  // Counts the labels of n edges (covered before), both ends of each.
  void add_edges(const node_t* i, const node_t* j, std::size_t n) {
    if (fill_.size() << kRangeBits <= kInPlaceLabels) {
      std::uint8_t* const c = low_.data();
      for (std::size_t k = 0; k < n; ++k) {
        if (!++c[i[k]]) wrapped_.push_back(i[k]);
        if (!++c[j[k]]) wrapped_.push_back(j[k]);
      }
      return;
    }
    for (std::size_t k = 0; k < n; ++k) {
      add(i[k]);
      add(j[k]);
    }
  }

  // Counts one occurrence of each of the n labels v[k] (covered before).
  void add_labels(const node_t* v, std::size_t n) {
    if (fill_.size() << kRangeBits <= kInPlaceLabels) {
      std::uint8_t* const c = low_.data();
      for (std::size_t k = 0; k < n; ++k)
        if (!++c[v[k]]) wrapped_.push_back(v[k]);
      return;
    }
    for (std::size_t k = 0; k < n; ++k) add(v[k]);
  }

  // Counts the arcs i[k] -> j[k] into interleaved counters: the tail i at
  // label 2i, the head j at 2j + 1 (2 max_label + 1 covered before), so
  // that out- and in-degrees are counted in one pass over one array, at
  // the cost of kvec's count of both ends.
  void add_arcs(const node_t* i, const node_t* j, std::size_t n) {
    if (fill_.size() << kRangeBits <= kInPlaceLabels) {
      std::uint8_t* const c = low_.data();
      for (std::size_t k = 0; k < n; ++k) {
        const node_t a = 2 * i[k], b = 2 * j[k] + 1;
        if (!++c[a]) wrapped_.push_back(a);
        if (!++c[b]) wrapped_.push_back(b);
      }
      return;
    }
    for (std::size_t k = 0; k < n; ++k) {
      add(2 * i[k]);
      add(2 * j[k] + 1);
    }
  }

  // Counts one occurrence of v (covered before).
  void add(node_t v) {
    const std::size_t r = v >> kRangeBits;
    std::uint32_t& f = fill_[r];
    buf_[r * kBuffer + f] = (std::uint16_t)(v & kRangeMask);
    if (++f == kBuffer) flush(r);
  }

  // Counts every buffered offset, so that low() and wrapped() hold the
  // counts: low()[v] + 256 times the notes of v.
  void settle() {
    for (std::size_t r = 0; r < fill_.size(); ++r) flush(r);
  }
  const std::uint8_t* low() const { return low_.data(); }
  // The labels covered so far: low() has this many counters.
  std::size_t covered() const { return low_.size(); }
  const std::vector<node_t>& wrapped() const { return wrapped_; }

  // The counts of labels 0 .. N-1 (N covered before, or 0), every note
  // counted.
  void finish(std::vector<offset_t>& out, node_t N) {
    for (std::size_t r = 0; r < fill_.size(); ++r) flush(r);
    std::vector<offset_t> d;
    resize_or_die(d, N, "the degree sequence");
    for (node_t v = 0; v < N; ++v) d[v] = low_[v];
    for (node_t v : wrapped_) d[v] += 256;
    out = std::move(d);
  }

 private:
  void flush(std::size_t r) {
    std::uint8_t* const c = low_.data() + (r << kRangeBits);
    const std::uint16_t* const b = buf_.data() + r * kBuffer;
    const node_t base = (node_t)(r << kRangeBits);
    for (std::uint32_t x = 0, n = fill_[r]; x < n; ++x)
      if (!++c[b[x]]) wrapped_.push_back(base + b[x]);
    fill_[r] = 0;
  }

  std::vector<std::uint8_t> low_;     // the low byte of every count
  std::vector<node_t> wrapped_;       // one note per 256 occurrences
  std::vector<std::uint16_t> buf_;    // kBuffer offsets per range
  std::vector<std::uint32_t> fill_;   // offsets waiting per range
};

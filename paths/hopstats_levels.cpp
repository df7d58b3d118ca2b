// The level passes of hopstats: the edge store, the reader, and the search
// level by level over the edges as read (docs/hopstats.md).
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edge_scan.h"
#include "fail.h"
#include "hopstats_search.h"
#include "slap.h"

namespace {

class LevelSearch {
 public:
  LevelSearch(EdgeGraph& g, node_t* dist, const SearchTuning& tune)
      : g_(g), N_(g.N), state_words_(((std::size_t)g.N + 31) / 32), state_(state_words_, "the search state", PageSize::huge),
        filter_(kFilterBits / 64, "the search state", PageSize::huge),
        byte_filter_(kByteFilterSlots, "the search state"),
        dist_(dist), tune_(tune), vector_(tune.vector && vector_passes_supported()),
        range_words_((std::size_t(1) << g.B.bits) / 32),
        window_(g.B.ranges > 2 ? 2 * range_words_ : 1, "the search state", PageSize::huge),
        window_filter_(g.B.ranges ? kFilterBits / 64 : 1, "the search state", PageSize::huge) {
    resize_or_die(range_seen_, g.B.ranges, "the search state");
    resize_or_die(range_front_, g.B.ranges, "the search state");
    // Room for every seen node the filters in registers take, so that
    // noting one never allocates.
    resize_or_die(few_seen_, kRegisterFilterMax + 1, "the search state");
    few_seen_.clear();
  }

  std::vector<std::uint64_t> run(node_t s) {
    if (dist_) std::fill(dist_, dist_ + N_, N_);
    // Level 0 is the source; level 1 its neighbours, noted while reading.
    set_state(s, kOld, 0);
    seen_ = 1;
    push_back_or_die(sizes_, std::uint64_t(1), "the level sizes");
    std::uint64_t count = 0;
    for (node_t v : g_.source_neighbours) {
      if (state(v) != kUnreached) continue;
      set_state(v, kFront, 1);
      ++count;
    }
    level_ = 1;
    seen_ += count;
    if (count) push_back_or_die(sizes_, count, "the level sizes");
    unsigned passes = 0;
    while (count && seen_ < N_) {
      if (passes == tune_.max_passes) {
        finish_on_lists();
        break;
      }
      ++passes;
      if (seen_ <= tune_.filter_max)
        filtered_pass();
      else if (!vector_ && N_ - seen_ <= tune_.filter_max)
        unreached_pass();
      else
        plain_pass();
      count = next_level();
      seen_ += count;
      if (count) push_back_or_die(sizes_, count, "the level sizes");
    }
    return std::move(sizes_);
  }

 private:
  unsigned state(node_t v) { return (unsigned)(state_[v >> 5] >> (2 * (v & 31))) & 3; }
  void set_state(node_t v, unsigned code, node_t d) {
    std::uint64_t& w = state_[v >> 5];
    const unsigned sh = 2 * (v & 31);
    w = (w & ~(std::uint64_t(3) << sh)) | (std::uint64_t)code << sh;
    add_to_filter(v);
    if ((v >> g_.B.bits) < range_seen_.size()) {
      ++range_seen_[v >> g_.B.bits];
      range_front_[v >> g_.B.bits] += code == kFront;
    }
    if (dist_) dist_[v] = d;
  }
  void add_to_filter(node_t v) {
    set_node_filter_bits(v);
    if (few_seen_.size() <= kRegisterFilterMax) few_seen_.push_back(v);
  }
  // The filter bits of node v, as the edge store and the buckets hold it.
  void set_node_filter_bits(node_t v) {
    set_filter_bit(v);
    // The buckets hold v as v mod R and v mod R + R, which keep the low
    // bits of v when R is a multiple of the filter's size.
    if (range_words_ * 32 < kFilterBits) {
      const node_t r = v & (node_t)(range_words_ * 32 - 1);
      set_filter_bit(r);
      set_filter_bit(r + (node_t)(range_words_ * 32));
    }
  }
  void set_filter_bit(node_t v) {
    const std::uint64_t f = v & (kFilterBits - 1);
    filter_[f >> 6] |= std::uint64_t(1) << (f & 63);
  }

  // The nodes marked by the last pass form the next level: 10 -> 11,
  // 01 -> 10. Returns the size of the new level.
  std::uint64_t next_level() {
    ++level_;
    const bool keep_filter = seen_ <= tune_.filter_max;
    std::fill(range_front_.begin(), range_front_.end(), std::uint64_t(0));
    std::uint64_t count = 0;
    for (std::size_t k = 0; k < state_words_; ++k) {
      const std::uint64_t w = state_[k];
      const std::uint64_t hi = (w >> 1) & kLowBits, lo = w & kLowBits;
      state_[k] = (hi | lo) << 1 | hi;
      const std::uint64_t fresh = lo & ~hi;
      if (!fresh) continue;
      const std::uint64_t c = (std::uint64_t)__builtin_popcountll(fresh);
      count += c;
      if (k / range_words_ < range_seen_.size()) {
        range_seen_[k / range_words_] += c;
        range_front_[k / range_words_] += c;
      }
      if (keep_filter || dist_)
        for (std::uint64_t x = fresh; x; x &= x - 1) {
          const node_t v = (node_t)(k * 32 + (std::size_t)__builtin_ctzll(x) / 2);
          if (keep_filter) add_to_filter(v);
          if (dist_) dist_[v] = level_;
        }
    }
    return count;
  }

  // A pass while few nodes are seen. The vector passes test two filters in
  // registers up to kRegisterFilterMax seen nodes, and beyond read the
  // states of both ends straight away: a filter in memory costs as much to
  // read as the states.
  void filtered_pass() {
    std::uint64_t* const st = state_.data();
    const std::uint64_t* const fl = filter_.data();
#ifdef PLEXUS_VECTOR_PASSES
    if (vector_ && seen_ <= kRegisterFilterMax) {
      std::uint32_t low[kRegisterFilterWords] = {}, high[kRegisterFilterWords] = {};
      for (node_t v : few_seen_) {
        low[register_hash_low(v) >> 5] |= 1u << (register_hash_low(v) & 31);
        high[register_hash_high(v) >> 5] |= 1u << (register_hash_high(v) & 31);
      }
      const bool few = seen_ <= kOneFilterMax;
      for (const EdgeBlocks::Block& blk : g_.E.blocks)
        with_width(blk.width, [&]<unsigned W>() {
          if (few)
            register_filtered_block_v<W, false>(blk.data, blk.n, st, low, high);
          else
            register_filtered_block_v<W, true>(blk.data, blk.n, st, low, high);
        });
      bucket_pass(false);
      return;
    }
    if (vector_) {
      for (const EdgeBlocks::Block& blk : g_.E.blocks)
        with_width(blk.width, [&]<unsigned W>() { scan_block_v<W>(blk.data, blk.n, st); });
      bucket_pass(false);
      return;
    }
#endif
    // few_seen_ holds every seen node up to kRegisterFilterMax of them.
    if (seen_ <= std::min(tune_.byte_filter_max, kRegisterFilterMax)) {
      std::uint8_t* const fb = byte_filter_.data();
      std::fill(fb, fb + kByteFilterSlots, std::uint8_t(0));
      for (node_t v : few_seen_) fb[v & (kByteFilterSlots - 1)] = 1;
      for (const EdgeBlocks::Block& blk : g_.E.blocks)
        with_width(blk.width, [&]<unsigned W>() { byte_filtered_block<W>(blk.data, blk.n, st, fb); });
      bucket_pass(false);
      return;
    }
    for (const EdgeBlocks::Block& blk : g_.E.blocks)
      with_width(blk.width, [&]<unsigned W>() {
        if (seen_ > tune_.dense_min)
          dense_filtered_block<W>(blk.data, blk.n, st, fl);
        else
          filtered_block<W>(blk.data, blk.n, st, fl);
      });
    bucket_pass(false);
  }

  // A pass while few nodes are left unreached (the last levels of a
  // connected graph): only an edge with an unreached end can mark, so the
  // filter is made of the unreached nodes, and most edges need no look at
  // the states. It drops nothing. One edge at a time: the vector passes
  // keep their plain pass.
  void unreached_pass() {
    std::uint64_t* const fl = filter_.data();
    std::fill(fl, fl + kFilterBits / 64, std::uint64_t(0));
    for (std::size_t k = 0; k < state_words_; ++k) {
      std::uint64_t x = ~(state_[k] | state_[k] >> 1) & kLowBits;
      if (k == state_words_ - 1 && N_ % 32) x &= (std::uint64_t(1) << (2 * (N_ % 32))) - 1;
      for (; x; x &= x - 1) set_node_filter_bits((node_t)(k * 32 + (std::size_t)__builtin_ctzll(x) / 2));
    }
    for (const EdgeBlocks::Block& blk : g_.E.blocks)
      with_width(blk.width, [&]<unsigned W>() { dense_filtered_block<W>(blk.data, blk.n, state_.data(), fl); });
    few_unreached_ = true;
    bucket_pass(false);
    few_unreached_ = false;
  }

  void plain_pass() {
    std::uint64_t* const st = state_.data();
#ifdef PLEXUS_VECTOR_PASSES
    if (vector_) {
      for (EdgeBlocks::Block& blk : g_.E.blocks)
        blk.n = with_width(blk.width, [&]<unsigned W>() { return plain_block_v<W>(blk.data, blk.n, st); });
      bucket_pass(true);
      return;
    }
#endif
    for (EdgeBlocks::Block& blk : g_.E.blocks)
      blk.n = with_width(blk.width, [&]<unsigned W>() { return plain_block<W>(blk.data, blk.n, st); });
    bucket_pass(true);
  }

  // A pass over the buckets, range a by range a. Bucket (a, a) and (a, a +
  // 1) run the kernels on the state array from range a on. A bucket whose
  // ranges lie apart runs them on the window: range a is copied to its
  // first half once for all such buckets, range b to its second half for
  // each, and both are copied back when done. A bucket too small to be
  // worth the copies is passed in place (use_edge_apart); while range a is
  // in the window, its states are there.
  void bucket_pass(bool plain) {
    EdgeBuckets& B = g_.B;
    std::uint64_t* const st = state_.data();
    std::uint64_t* const win = window_.data();
    const std::size_t rw = range_words_;
    auto words = [&](unsigned r) { return words_of_range(r); };
    for (unsigned a = 0; a < B.ranges; ++a) {
      std::uint64_t* const sa = st + a * rw;
      bool loaded = false;
      for (unsigned b = a; b < B.ranges; ++b) {
        EdgeBuckets::Bucket& bk = B.at(a, b);
        // No front node in either range: the bucket can mark nothing.
        if (bk.chunks.empty() || range_front_[a] + range_front_[b] == 0) continue;
        const bool small = bk.size() < tune_.window_min;
        if (b <= a + 1) {
          run_bucket(bk, sa, a, b, plain, small);
          continue;
        }
        std::uint64_t* const sb = st + (b - 1) * rw;
        if (small) {
          run_apart(bk, loaded ? win : sa, sb, plain);
          continue;
        }
        if (!loaded) {
          std::memcpy(win, sa, words(a) * 8);
          loaded = true;
        }
        std::memcpy(win + rw, st + b * rw, words(b) * 8);
        run_bucket(bk, win, a, b, plain, false);
        std::memcpy(st + b * rw, win + rw, words(b) * 8);
      }
      if (loaded) std::memcpy(sa, win, words(a) * 8);
    }
  }

  // The state words of range r (the last range may end early).
  std::size_t words_of_range(unsigned r) const { return std::min(range_words_, state_words_ - r * range_words_); }

  // Fills the window's own filter with the front of the window w, whose
  // `words` state words hold the ranges of bucket (a, b).
  void fill_window_filter(const std::uint64_t* w, std::size_t words) {
    std::uint64_t* const fl = window_filter_.data();
    std::fill(fl, fl + kFilterBits / 64, std::uint64_t(0));
    for (std::size_t k = 0; k < words; ++k)
      for (std::uint64_t x = (w[k] >> 1) & ~w[k] & kLowBits; x; x &= x - 1) {
        const std::uint64_t f = (k * 32 + (std::size_t)__builtin_ctzll(x) / 2) & (kFilterBits - 1);
        fl[f >> 6] |= std::uint64_t(1) << (f & 63);
      }
  }

  // The same in the filter of bytes.
  void fill_window_byte_filter(const std::uint64_t* w, std::size_t words) {
    std::uint8_t* const fb = byte_filter_.data();
    std::fill(fb, fb + kByteFilterSlots, std::uint8_t(0));
    for (std::size_t k = 0; k < words; ++k)
      for (std::uint64_t x = (w[k] >> 1) & ~w[k] & kLowBits; x; x &= x - 1)
        fb[(k * 32 + (std::size_t)__builtin_ctzll(x) / 2) & (kByteFilterSlots - 1)] = 1;
  }

  // The kernels of the pass on the chunks of bucket (a, b), whose labels
  // index the states from w on.
  //
  // The scalar passes test a filter of the window's own front: only a
  // front end marks. In a plain pass, a bucket whose ranges have few seen
  // nodes still passes its edges through it (it then keeps edges it could
  // drop), and the vector passes read the states sixteen at a time there.
  // A small bucket is not worth the filter's making: in a filtered pass it
  // tests the filter of all seen nodes, whose bits hold at relative labels
  // too, and in a plain pass it reads the states.
  void run_bucket(EdgeBuckets::Bucket& bk, std::uint64_t* w, unsigned a, unsigned b, bool plain, bool small) {
    constexpr unsigned W = EdgeBuckets::W;
    const std::uint64_t window_seen = range_seen_[a] + (a == b ? 0 : range_seen_[b]);
    const bool few = plain && window_seen <= tune_.filter_max && !small;
#ifdef PLEXUS_VECTOR_PASSES
    if (vector_) {
      if (few) {
        for (EdgeBlocks::Block& c : bk.chunks) scan_block_v<W>(c.data, c.n, w);
      } else if (plain) {
        for (EdgeBlocks::Block& c : bk.chunks) c.n = plain_block_v<W>(c.data, c.n, w);
      } else if (seen_ <= kRegisterFilterMax) {
        std::uint32_t low[kRegisterFilterWords], high[kRegisterFilterWords];
        window_register_filters(g_.B, few_seen_, a, b, low, high);
        for (EdgeBlocks::Block& c : bk.chunks) {
          if (seen_ <= kOneFilterMax)
            register_filtered_block_v<W, false>(c.data, c.n, w, low, high);
          else
            register_filtered_block_v<W, true>(c.data, c.n, w, low, high);
        }
      } else {
        for (EdgeBlocks::Block& c : bk.chunks) scan_block_v<W>(c.data, c.n, w);
      }
      return;
    }
#endif
    if (few_unreached_) {
      for (EdgeBlocks::Block& c : bk.chunks) dense_filtered_block<W>(c.data, c.n, w, filter_.data());
      return;
    }
    const std::size_t words = a == b ? words_of_range(a) : range_words_ + words_of_range(b);
    const std::uint64_t window_front = range_front_[a] + (a == b ? 0 : range_front_[b]);
    if (!plain && !small && window_front <= tune_.byte_filter_max) {
      fill_window_byte_filter(w, words);
      for (EdgeBlocks::Block& c : bk.chunks) byte_filtered_block<W>(c.data, c.n, w, byte_filter_.data());
    } else if (few || (!plain && !small)) {
      fill_window_filter(w, words);
      const bool dense = window_front > tune_.dense_min;
      for (EdgeBlocks::Block& c : bk.chunks) {
        if (dense)
          dense_filtered_block<W>(c.data, c.n, w, window_filter_.data());
        else
          filtered_block<W>(c.data, c.n, w, window_filter_.data());
      }
    } else if (!plain) {
      for (EdgeBlocks::Block& c : bk.chunks) filtered_block<W>(c.data, c.n, w, filter_.data());
    } else {
      for (EdgeBlocks::Block& c : bk.chunks) c.n = plain_block<W>(c.data, c.n, w);
    }
  }

  void run_apart(EdgeBuckets::Bucket& bk, std::uint64_t* sa, std::uint64_t* sb, bool plain) {
    constexpr unsigned W = EdgeBuckets::W;
    if (plain)
      for (EdgeBlocks::Block& c : bk.chunks) c.n = plain_block_apart<W>(c.data, c.n, sa, sb);
    else
      for (EdgeBlocks::Block& c : bk.chunks) filtered_block_apart<W>(c.data, c.n, sa, sb, filter_.data());
  }

  // A deep graph: build the lists of the remaining edges and continue level
  // by level from the current front, one list scan per front node.
  void finish_on_lists() {
    Pages<offset_t> r((std::size_t)N_ + 1, "the adjacency offsets", PageSize::huge);
    g_.for_each([&](node_t i, node_t j) {
      ++r[i + 1];
      ++r[j + 1];
    });
    counts_to_offsets(r.data(), N_);
    Pages<node_t> J(r[N_], "the adjacency lists", PageSize::huge);
    {
      Pages<offset_t> pos(N_, "the adjacency offsets", PageSize::huge);
      ListFill fill(r.data(), N_, pos.data());
      g_.for_each([&](node_t i, node_t j) {
        J[fill.slot(i)] = j;
        J[fill.slot(j)] = i;
      });
      for (EdgeBlocks::Block& blk : g_.E.blocks) g_.E.release(blk);
      g_.E.blocks.clear();
      g_.B.release();
    }
    Pages<node_t> queue(N_, "the search queue", PageSize::huge);
    std::size_t tail = 0;
    for (std::size_t k = 0; k < state_words_; ++k) {
      const std::uint64_t w = state_[k];
      for (std::uint64_t x = (w >> 1) & ~w & kLowBits; x; x &= x - 1)
        queue[tail++] = (node_t)(k * 32 + (std::size_t)__builtin_ctzll(x) / 2);
    }
    std::size_t head = 0;
    while (head < tail) {
      ++level_;
      const std::size_t run_end = tail;
      for (; head < run_end; ++head) {
        const node_t u = queue[head];
        for (offset_t p = r[u], pe = r[u + 1]; p < pe; ++p) {
          const node_t v = J[p];
          if (state(v) != kUnreached) continue;
          state_[v >> 5] |= std::uint64_t(kNext) << (2 * (v & 31));
          queue[tail++] = v;
          if (dist_) dist_[v] = level_;
        }
      }
      if (tail > run_end) push_back_or_die(sizes_, std::uint64_t(tail - run_end), "the level sizes");
    }
  }

  EdgeGraph& g_;
  node_t N_;
  std::size_t state_words_;  // 32 node states to a word
  Pages<std::uint64_t> state_;
  Pages<std::uint64_t> filter_;
  Pages<std::uint8_t> byte_filter_;  // the seen nodes, while they are few, by their low 15 bits
  node_t* dist_;
  SearchTuning tune_;
  bool vector_;
  std::vector<std::uint64_t> sizes_;
  std::vector<node_t> few_seen_;  // the seen nodes, while they are few
  std::size_t range_words_;          // state words of a bucket range
  Pages<std::uint64_t> window_;  // two ranges side by side
  Pages<std::uint64_t> window_filter_;
  std::vector<std::uint64_t> range_seen_;   // seen nodes in each range of the buckets
  std::vector<std::uint64_t> range_front_;  // and those on the front
  std::uint64_t seen_ = 0;
  bool few_unreached_ = false;  // the pass tests the filter of the unreached nodes
  node_t level_ = 0;
};

}  // namespace

EdgeBlocks::~EdgeBlocks() {
  for (Block& b : blocks) release(b);
}

void EdgeBlocks::release(Block& b) {
  huge_pages_unmap(b.data, kBlockBytes + kBlockSlack);
  b.data = nullptr;
  b.n = b.room = 0;
}

void EdgeBlocks::add_block(node_t labels) {
  // Bytes per edge: twice the bits of the largest label so far, 4 at least.
  unsigned bits = 1;
  while (bits < 32 && ((std::uint64_t)labels >> bits) != 0) ++bits;
  unsigned width = std::max(4u, (2 * bits + 7) / 8);
  if (cur_) width = std::max(width, cur_->width);
  Block b;
  b.data = (unsigned char*)small_pages_map(kBlockBytes + kBlockSlack, !blocks.empty());
  if (!b.data) fatal_nomem("the edge list", kBlockBytes + kBlockSlack);
  b.width = width;
  b.room = kBlockBytes / width;
  push_back_or_die(blocks, b, "the edge list");
  cur_ = &blocks.back();
  limit_ = 4 * width;
}

void EdgeBuckets::release() {
  for (unsigned char* s : slabs_) huge_pages_unmap(s, kSlabBytes);
  slabs_.clear();
  slab_left_ = 0;
  for (Bucket& bk : buckets) bk.chunks.clear();
  std::fill(group_n_.begin(), group_n_.end(), std::uint8_t(0));
}

void EdgeBuckets::grow(unsigned new_ranges) {
  const std::size_t n = (std::size_t)new_ranges * (new_ranges + 1) / 2;
  resize_or_die(buckets, n, "the edge list");
  resize_or_die(groups_, n, "the edge list");
  resize_or_die(group_n_, n, "the edge list");
  ranges = new_ranges;
}

// A chunk holds a whole number of groups and starts on a cache line, so
// that a full group is written to whole lines.
void EdgeBuckets::add_chunk(Bucket& bk) {
  const std::size_t groups =
      bk.chunks.empty() ? 1 : std::min(kLargestChunkGroups, 2 * bk.chunks.back().room / kGroup);
  const std::size_t bytes = groups * kGroupBytes + EdgeBlocks::kBlockSlack;
  if (slab_left_ < bytes) {
    unsigned char* s = (unsigned char*)small_pages_map(kSlabBytes, !slabs_.empty());
    if (!s) fatal_nomem("the edge list", kSlabBytes);
    push_back_or_die(slabs_, s, "the edge list");
    slab_at_ = s;
    slab_left_ = kSlabBytes;
  }
  Block c;
  c.data = slab_at_;
  c.room = groups * kGroup;
  c.width = W;
  slab_at_ += bytes;
  slab_left_ -= bytes;
  push_back_or_die(bk.chunks, c, "the edge list");
}

void EdgeBuckets::spill(std::size_t x) {
  Bucket& bk = buckets[x];
  const unsigned char* const g = groups_[x].bytes;
  const std::size_t n = group_n_[x];
  group_n_[x] = 0;
  if (bk.chunks.empty() || bk.chunks.back().n == bk.chunks.back().room) add_chunk(bk);
#if defined(__SSE2__)
  Block& c = bk.chunks.back();
  unsigned char* const d = c.data + c.n * W;
  if (n == kGroup && c.n % kGroup == 0) {
    // Streamed past the caches: the lines are written whole.
    for (std::size_t k = 0; k < kGroupBytes; k += 16)
      _mm_stream_si128((__m128i*)(d + k), _mm_load_si128((const __m128i*)(g + k)));
    c.n += kGroup;
    return;
  }
#endif
  // A part of a group (at the end of the input), or a group after one.
  std::size_t done = 0;
  for (;;) {
    Block& t = bk.chunks.back();
    const std::size_t k = std::min<std::size_t>(n - done, t.room - t.n);
    std::memcpy(t.data + t.n * W, g + done * W, k * W);
    t.n += k;
    done += k;
    if (done == n) break;
    add_chunk(bk);
  }
}

void EdgeBuckets::seal() {
  for (std::size_t x = 0; x < groups_.size(); ++x)
    if (group_n_[x]) spill(x);
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

void window_register_filters(const EdgeBuckets& B, const std::vector<node_t>& seen, unsigned a, unsigned b,
                             std::uint32_t* low, std::uint32_t* high) {
  std::fill(low, low + kRegisterFilterWords, 0u);
  std::fill(high, high + kRegisterFilterWords, 0u);
  const node_t R = node_t(1) << B.bits;
  for (node_t v : seen) {
    const unsigned r = v >> B.bits;
    node_t w;
    if (r == a)
      w = v & (R - 1);
    else if (r == b)
      w = (node_t)(v - B.second_base(a, b));
    else
      continue;
    low[register_hash_low(w) >> 5] |= 1u << (register_hash_low(w) & 31);
    high[register_hash_high(w) >> 5] |= 1u << (register_hash_high(w) & 31);
  }
}

BatchFacts batch_facts(const node_t* i, const node_t* j, std::size_t n, std::uint64_t s) {
#ifdef PLEXUS_VECTOR_PASSES
  if (vector_passes_supported()) return batch_facts_v(i, j, n, s);
#endif
  BatchFacts f;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Four edges at a time. Labels are at most MAX_LABEL (the reader refuses
  // larger ones), so they compare as signed 32-bit values.
  static_assert(MAX_LABEL <= 0x7FFFFFFFu, "labels compare as signed values");
  const bool has_source = s <= MAX_LABEL;
  const __m128i sv = _mm_set1_epi32(has_source ? (int)s : -1);
  __m128i ors = _mm_setzero_si128(), most = _mm_setzero_si128(), hits = _mm_setzero_si128();
  for (; k + 4 <= n; k += 4) {
    const __m128i a = _mm_loadu_si128((const __m128i*)(i + k));
    const __m128i b = _mm_loadu_si128((const __m128i*)(j + k));
    ors = _mm_or_si128(ors, _mm_or_si128(a, b));
    const __m128i agt = _mm_cmpgt_epi32(a, b);
    const __m128i ab = _mm_or_si128(_mm_and_si128(agt, a), _mm_andnot_si128(agt, b));
    const __m128i mgt = _mm_cmpgt_epi32(ab, most);
    most = _mm_or_si128(_mm_and_si128(mgt, ab), _mm_andnot_si128(mgt, most));
    hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi32(a, sv), _mm_cmpeq_epi32(b, sv)));
  }
  alignas(16) node_t lane_or[4], lane_max[4];
  _mm_store_si128((__m128i*)lane_or, ors);
  _mm_store_si128((__m128i*)lane_max, most);
  for (unsigned l = 0; l < 4; ++l) {
    f.labels |= lane_or[l];
    f.largest = std::max(f.largest, lane_max[l]);
  }
  f.source = has_source && _mm_movemask_epi8(hits) != 0;
#endif
  for (; k < n; ++k) {
    f.labels |= i[k] | j[k];
    f.largest = std::max(f.largest, std::max(i[k], j[k]));
    f.source |= (i[k] == s) | (j[k] == s);
  }
  return f;
}

void EdgeBlocks::push_batch(const node_t* i, const node_t* j, std::size_t n, node_t labels) {
  if (cur_ == nullptr || ((std::uint64_t)labels >> limit_) != 0) {
    for (std::size_t k = 0; k < n; ++k) push(i[k], j[k]);
    return;
  }
#ifdef PLEXUS_VECTOR_PASSES
  const bool vector = vector_passes_supported();
#endif
  while (n) {
    if (cur_->n == cur_->room) add_block(labels);
    const std::size_t k = std::min(n, cur_->room - cur_->n);
    with_width(cur_->width, [&]<unsigned W>() {
      unsigned char* const d = cur_->data + cur_->n * W;
#ifdef PLEXUS_VECTOR_PASSES
      if (vector) return pack_edges_v<W>(d, i, j, k);
#endif
      pack_edges<W>(d, i, j, k);
    });
    cur_->n += k;
    i += k;
    j += k;
    n -= k;
  }
}

std::uint64_t EdgeBlocks::size() const {
  std::uint64_t n = 0;
  for (const Block& b : blocks) n += b.n;
  return n;
}

EdgeGraph read_edge_graph(FILE* f, std::int64_t source, const BucketLayout& layout) {
  EdgeGraph g;
  g.B.bits = layout.range_bits;
  node_t maxl = 0;
  const std::uint64_t s = source < 0 ? ~std::uint64_t(0) : (std::uint64_t)source;
  const std::uint64_t cap = (std::uint64_t)layout.max_ranges << layout.range_bits;
  bool buckets = false;
  g.edges = scan_edge_batches<false>(
      f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
        const BatchFacts facts = batch_facts(i, j, n, s);
        buckets |= facts.largest >= layout.from;
        if (!buckets) {
          g.E.push_batch(i, j, n, facts.labels);
        } else if (facts.largest < cap) {
          g.B.push_batch(i, j, n, facts.largest);
        } else {
          for (std::size_t k = 0; k < n; ++k) {
            if (std::max(i[k], j[k]) < cap)
              g.B.push(i[k], j[k]);
            else
              g.E.push(i[k], j[k]);
          }
        }
        maxl = std::max(maxl, facts.largest);
        if (facts.source)
          for (std::size_t k = 0; k < n; ++k) {
            if (i[k] == s) {
              if (j[k] != s) push_back_or_die(g.source_neighbours, j[k], "the neighbours of the node");
            } else if (j[k] == s) {
              push_back_or_die(g.source_neighbours, i[k], "the neighbours of the node");
            }
          }
      });
  g.B.seal();
  // The same limit as every reader of the suite: lists of 32-bit offsets.
  if (2 * g.edges > MAX_ENTRIES) fatal_too_many_entries(2 * g.edges);
  g.N = g.edges ? maxl + 1 : 0;
  return g;
}

std::vector<std::uint64_t> level_sizes(EdgeGraph& g, node_t source, node_t* dist,
                                       const SearchTuning& tune) {
  LevelSearch search(g, dist, tune);
  return search.run(source);
}


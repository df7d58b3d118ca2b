// The level passes of hopstats: the reader, and the search level by level
// over the edges as read (docs/hopstats.md). What each pass runs is chosen
// by choose_pass and choose_kernel (hopstats_kernel_choice.cpp); the edge
// store is in hopstats_store.cpp.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "edge_scan.h"
#include "fail.h"
#include "hopstats_kernels.h"
#include "hopstats_search.h"
#include "slap.h"
#include "threads.h"

namespace {

// The kernels whose vector form runs where the processor has it, or, with
// SearchTuning::portable_vector, their portable form.
template <unsigned W, bool Both>
void register_filtered(bool portable, const unsigned char* d, std::size_t n, std::uint64_t* st,
                       const std::uint32_t* low, const std::uint32_t* high) {
#ifdef PLEXUS_VECTOR_PASSES
  if (!portable) return register_filtered_block_v<W, Both>(d, n, st, low, high);
#endif
  (void)portable;
  register_filtered_block_p<W, Both>(d, n, st, low, high);
}
template <unsigned W>
void vector_scan(bool portable, const unsigned char* d, std::size_t n, std::uint64_t* st) {
#ifdef PLEXUS_VECTOR_PASSES
  if (!portable) return scan_block_v<W>(d, n, st);
#endif
  (void)portable;
  scan_block_p<W>(d, n, st);
}
template <unsigned W>
std::size_t vector_plain(bool portable, unsigned char* d, std::size_t n, std::uint64_t* st) {
#ifdef PLEXUS_VECTOR_PASSES
  if (!portable) return plain_block_v<W>(d, n, st);
#endif
  (void)portable;
  return plain_block_p<W>(d, n, st);
}

class LevelSearch {
 public:
  LevelSearch(EdgeGraph& g, node_t* dist, const SearchTuning& tune)
      : g_(g), N_(g.N), state_words_(((std::size_t)g.N + 31) / 32), state_(state_words_, "the search state", PageSize::huge),
        filter_(kFilterBits / 64, "the search state", PageSize::huge),
        byte_filter_(kByteFilterSlots, "the search state"),
        dist_(dist), tune_(tune), portable_(tune.portable_vector),
        vector_(tune.vector && (portable_ || vector_passes_supported())),
        range_words_((std::size_t(1) << g.B.bits) / 32),
        window_(g.B.ranges > 2 ? 2 * range_words_ : 1, "the search state", PageSize::huge),
        window_filter_(g.B.ranges ? kFilterBits / 64 : 1, "the search state", PageSize::huge) {
    resize_or_die(range_seen_, g.B.ranges, "the search state");
    resize_or_die(range_front_, g.B.ranges, "the search state");
    // Room for every seen node the filters in registers take, so that
    // noting one never allocates.
    resize_or_die(few_seen_, kRegisterFilterMax + 1, "the search state");
    few_seen_.clear();
    choose_threads();
  }

  bool on_threads() const { return !lanes_.empty(); }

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
      pass(choose_pass(seen_, N_, vector_, tune_));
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
    // The filter of the seen nodes is kept while the passes test it.
    const bool keep_filter = pass_ == Pass::filtered;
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

  // One pass: the plain store, then the buckets. The unreached pass makes
  // the filter of the unreached nodes first (the last levels of a
  // connected graph: only an edge with an unreached end can mark, and most
  // edges need no look at the states).
  void pass(Pass kind) {
    pass_ = kind;
    if (kind == Pass::unreached) fill_unreached_filter();
    const Kernel k = choose_kernel({.pass = kind, .vector = vector_, .seen = seen_}, tune_);
    // few_seen_ holds every seen node up to kRegisterFilterMax of them.
    if (k == Kernel::register_one || k == Kernel::register_both) {
      std::fill(reg_low_, reg_low_ + kRegisterFilterWords, 0u);
      std::fill(reg_high_, reg_high_ + kRegisterFilterWords, 0u);
      for (node_t v : few_seen_) {
        reg_low_[register_hash_low(v) >> 5] |= 1u << (register_hash_low(v) & 31);
        reg_high_[register_hash_high(v) >> 5] |= 1u << (register_hash_high(v) & 31);
      }
    } else if (k == Kernel::byte_seen) {
      std::uint8_t* const fb = byte_filter_.data();
      std::fill(fb, fb + kByteFilterSlots, std::uint8_t(0));
      for (node_t v : few_seen_) fb[v & (kByteFilterSlots - 1)] = 1;
    }
    if (!lanes_.empty()) return pass_on_threads(k);
    const Filters store = store_filters();
    for (EdgeBlocks::Block& blk : g_.E.blocks)
      with_width(blk.width, [&]<unsigned W>() { run_kernel<W>(k, blk, state_.data(), store); });
    Lane one{state_.data(), window_.data(), window_filter_.data(), byte_filter_.data(), reg_low_, reg_high_};
    EdgeBuckets& B = g_.B;
    for (unsigned a = 0; a < B.ranges; ++a)
      for (unsigned b = a; b < B.ranges; ++b)
        if (bucket_can_mark(a, b)) bucket_unit(one, a, b);
    unload(one);
  }

  // What a thread of a pass works with: the states it marks, the window
  // for a bucket's two ranges (`loaded`: the range in its first half, -1
  // for none) and the filters it makes for a bucket.
  struct Lane {
    std::uint64_t* st;
    std::uint64_t* win;
    std::uint64_t* window_filter;
    std::uint8_t* byte_filter;
    std::uint32_t* reg_low;
    std::uint32_t* reg_high;
    int loaded = -1;
  };
  // The filters a kernel reads besides the filter_ of the pass.
  struct Filters {
    const std::uint32_t* reg_low;
    const std::uint32_t* reg_high;
    const std::uint8_t* bytes;
    const std::uint64_t* window;
  };
  Filters store_filters() { return {reg_low_, reg_high_, byte_filter_.data(), window_filter_.data()}; }
  static Filters bucket_filters(const Lane& L) { return {L.reg_low, L.reg_high, L.byte_filter, L.window_filter}; }

  // The memory of a lane of its own, for each thread of a pass on threads.
  struct alignas(128) LaneStore {
    Pages<std::uint64_t> state, window, window_filter;
    Pages<std::uint8_t> byte_filter;
    std::uint32_t reg_low[kRegisterFilterWords], reg_high[kRegisterFilterWords];
    LaneStore(std::size_t state_words, std::size_t window_words, std::size_t window_filter_words)
        : state(state_words, "the search state", PageSize::huge),
          window(window_words, "the search state", PageSize::huge),
          window_filter(window_filter_words, "the search state", PageSize::huge),
          byte_filter(kByteFilterSlots, "the search state") {}
    Lane lane() {
      return {state.data(), window.data(), window_filter.data(), byte_filter.data(), reg_low, reg_high};
    }
  };

  // The threads of the passes: several when the graph has edges enough and
  // pieces to share (blocks of the plain store, buckets), each thread with
  // a copy of the states, as long as copying them costs little beside a
  // thread's share of the edges (and all copies take at most
  // kCopiesBudget).
  static constexpr std::size_t kCopiesBudget = std::size_t(256) << 20;
  void choose_threads() {
    const unsigned T = thread_count();
    if (T < 2) return;
    std::uint64_t edges = g_.E.size(), bytes = 0, pieces = g_.E.blocks.size();
    for (const EdgeBlocks::Block& b : g_.E.blocks) bytes += (std::uint64_t)b.n * b.width;
    for (const EdgeBuckets::Bucket& bk : g_.B.buckets)
      if (!bk.chunks.empty()) {
        const std::uint64_t n = bk.size();
        edges += n;
        bytes += n * EdgeBuckets::W;
        ++pieces;
      }
    if (pieces < 2 || (edges < tune_.parallel_min_edges && !tune_.parallel_always)) return;
    const std::uint64_t copy = (std::uint64_t)std::max<std::size_t>(state_words_, 1) * 8;
    std::uint64_t most = std::min<std::uint64_t>({T, pieces, kCopiesBudget / copy});
    if (!tune_.parallel_always) most = std::min<std::uint64_t>(most, bytes / (4 * copy));
    if (most < 2) return;
    for (unsigned t = 0; t < most; ++t)
      push_back_or_die(lanes_,
                       std::make_unique<LaneStore>(state_words_, g_.B.ranges > 2 ? 2 * range_words_ : 1,
                                                   g_.B.ranges ? kFilterBits / 64 : 1),
                       "the search state");
  }

  // Kernel k over the blocks of the plain store and then the buckets, on
  // the threads, the next piece to whichever thread is free (the buckets in
  // the order of the one-thread pass, so that a thread's buckets of one
  // range a come together and share its window). Every thread marks in
  // its own copy of the states: a node marked by two threads is marked
  // once, and a mark that another thread has not seen only keeps an edge a
  // pass longer. The copies are then ORed into the states, which then hold
  // every mark.
  void pass_on_threads(Kernel k) {
    std::vector<EdgeBlocks::Block>& blocks = g_.E.blocks;
    const unsigned T = (unsigned)lanes_.size();
    units_.clear();
    for (unsigned a = 0; a < g_.B.ranges; ++a)
      for (unsigned b = a; b < g_.B.ranges; ++b)
        if (bucket_can_mark(a, b)) push_back_or_die(units_, std::pair<unsigned, unsigned>(a, b), "the search state");
    std::atomic<std::size_t> next_block{0}, next_unit{0};
    const Filters store = store_filters();
    run_on_threads(
        [&](unsigned t, unsigned) {
          Lane L = lanes_[t]->lane();
          std::memcpy(L.st, state_.data(), state_words_ * 8);
          for (std::size_t u; (u = next_block.fetch_add(1, std::memory_order_relaxed)) < blocks.size();)
            with_width(blocks[u].width, [&]<unsigned W>() { run_kernel<W>(k, blocks[u], L.st, store); });
          for (std::size_t u; (u = next_unit.fetch_add(1, std::memory_order_relaxed)) < units_.size();)
            bucket_unit(L, units_[u].first, units_[u].second);
          unload(L);
        },
        T);
    run_on_threads(
        [&](unsigned t, unsigned parts) {
          const Share sh = share_of(state_words_, t, parts);
          std::uint64_t* const st = state_.data();
          for (unsigned c = 0; c < T; ++c) {
            const std::uint64_t* const cp = lanes_[c]->state.data();
            for (std::size_t w = sh.begin; w < sh.end; ++w) st[w] |= cp[w];
          }
        },
        T);
  }

  void fill_unreached_filter() {
    std::uint64_t* const fl = filter_.data();
    std::fill(fl, fl + kFilterBits / 64, std::uint64_t(0));
    for (std::size_t k = 0; k < state_words_; ++k) {
      std::uint64_t x = ~(state_[k] | state_[k] >> 1) & kLowBits;
      if (k == state_words_ - 1 && N_ % 32) x &= (std::uint64_t(1) << (2 * (N_ % 32))) - 1;
      for (; x; x &= x - 1) set_node_filter_bits((node_t)(k * 32 + (std::size_t)__builtin_ctzll(x) / 2));
    }
  }

  // Kernel k on the edges of block c, whose labels index the states from w
  // on, with the filters it reads made before. A plain kernel keeps the
  // edges it cannot drop yet at the front of the block.
  template <unsigned W>
  void run_kernel(Kernel k, EdgeBlocks::Block& c, std::uint64_t* w, const Filters& f) {
    unsigned char* const d = c.data;
    const std::size_t n = c.n;
    switch (k) {
      case Kernel::register_one: register_filtered<W, false>(portable_, d, n, w, f.reg_low, f.reg_high); return;
      case Kernel::register_both: register_filtered<W, true>(portable_, d, n, w, f.reg_low, f.reg_high); return;
      case Kernel::vector_scan: vector_scan<W>(portable_, d, n, w); return;
      case Kernel::vector_plain: c.n = vector_plain<W>(portable_, d, n, w); return;
      case Kernel::byte_seen:
      case Kernel::byte_front: byte_filtered_block<W>(d, n, w, f.bytes); return;
      case Kernel::seen: filtered_block<W>(d, n, w, filter_.data()); return;
      case Kernel::front: filtered_block<W>(d, n, w, f.window); return;
      case Kernel::dense_seen:
      case Kernel::dense_unreached: dense_filtered_block<W>(d, n, w, filter_.data()); return;
      case Kernel::dense_front: dense_filtered_block<W>(d, n, w, f.window); return;
      case Kernel::plain: c.n = plain_block<W>(d, n, w); return;
      case Kernel::apart_filtered:
      case Kernel::apart_plain: break;  // two state arrays: run_apart
    }
  }

  // No front node in either range: the bucket can mark nothing.
  bool bucket_can_mark(unsigned a, unsigned b) {
    return !g_.B.at(a, b).chunks.empty() && range_front_[a] + range_front_[b] != 0;
  }

  // The buckets are passed range a by range a (a lane takes them in that
  // order). Bucket (a, a) and (a, a + 1) run their kernel on the state
  // array from range a on. A bucket whose ranges lie apart runs it on the
  // window: range a is copied to its first half once for all such buckets
  // of a lane, range b to its second half for each, and both are copied
  // back when done (range a by `unload`, when the lane turns to another
  // range or ends). A bucket too small to be worth the copies is passed in
  // place (use_edge_apart); while range a is in the window, its states are
  // there.
  void bucket_unit(Lane& L, unsigned a, unsigned b) {
    EdgeBuckets::Bucket& bk = g_.B.at(a, b);
    const std::size_t rw = range_words_;
    if (L.loaded >= 0 && (unsigned)L.loaded != a) unload(L);
    std::uint64_t* const sa = L.st + a * rw;
    const Kernel k = choose_kernel({.pass = pass_,
                                    .vector = vector_,
                                    .seen = seen_,
                                    .where = b <= a + 1 ? Where::bucket_near : Where::bucket_apart,
                                    .bucket_edges = bk.size(),
                                    .window_seen = range_seen_[a] + (a == b ? 0 : range_seen_[b]),
                                    .window_front = range_front_[a] + (a == b ? 0 : range_front_[b])},
                                   tune_);
    if (b <= a + 1) {
      run_bucket(k, bk, sa, a, b, L);
      return;
    }
    std::uint64_t* const sb = L.st + (b - 1) * rw;
    if (k == Kernel::apart_filtered || k == Kernel::apart_plain) {
      run_apart(k, bk, L.loaded == (int)a ? L.win : sa, sb);
      return;
    }
    if (L.loaded != (int)a) {
      std::memcpy(L.win, sa, words_of_range(a) * 8);
      L.loaded = (int)a;
    }
    std::memcpy(L.win + rw, L.st + b * rw, words_of_range(b) * 8);
    run_bucket(k, bk, L.win, a, b, L);
    std::memcpy(L.st + b * rw, L.win + rw, words_of_range(b) * 8);
  }

  // Range `loaded` back from the window to the lane's states.
  void unload(Lane& L) {
    if (L.loaded < 0) return;
    std::memcpy(L.st + (std::size_t)L.loaded * range_words_, L.win, words_of_range((unsigned)L.loaded) * 8);
    L.loaded = -1;
  }

  // The state words of range r (the last range may end early).
  std::size_t words_of_range(unsigned r) const { return std::min(range_words_, state_words_ - r * range_words_); }

  // Fills the filter fl with the front of the window w, whose `words`
  // state words hold the ranges of bucket (a, b).
  static void fill_window_filter(std::uint64_t* fl, const std::uint64_t* w, std::size_t words) {
    std::fill(fl, fl + kFilterBits / 64, std::uint64_t(0));
    for (std::size_t k = 0; k < words; ++k)
      for (std::uint64_t x = (w[k] >> 1) & ~w[k] & kLowBits; x; x &= x - 1) {
        const std::uint64_t f = (k * 32 + (std::size_t)__builtin_ctzll(x) / 2) & (kFilterBits - 1);
        fl[f >> 6] |= std::uint64_t(1) << (f & 63);
      }
  }

  // The same in a filter of bytes.
  static void fill_window_byte_filter(std::uint8_t* fb, const std::uint64_t* w, std::size_t words) {
    std::fill(fb, fb + kByteFilterSlots, std::uint8_t(0));
    for (std::size_t k = 0; k < words; ++k)
      for (std::uint64_t x = (w[k] >> 1) & ~w[k] & kLowBits; x; x &= x - 1)
        fb[(k * 32 + (std::size_t)__builtin_ctzll(x) / 2) & (kByteFilterSlots - 1)] = 1;
  }

  // Kernel k on the chunks of bucket (a, b), whose labels index the states
  // from w on, after the filter it reads, made in the lane: the filters in
  // registers of the seen nodes of the two ranges, or a filter of the
  // window's front.
  void run_bucket(Kernel k, EdgeBuckets::Bucket& bk, std::uint64_t* w, unsigned a, unsigned b, Lane& L) {
    const std::size_t words = a == b ? words_of_range(a) : range_words_ + words_of_range(b);
    if (k == Kernel::register_one || k == Kernel::register_both)
      window_register_filters(g_.B, few_seen_, a, b, L.reg_low, L.reg_high);
    else if (k == Kernel::byte_front)
      fill_window_byte_filter(L.byte_filter, w, words);
    else if (k == Kernel::front || k == Kernel::dense_front)
      fill_window_filter(L.window_filter, w, words);
    const Filters f = bucket_filters(L);
    for (EdgeBlocks::Block& c : bk.chunks) run_kernel<EdgeBuckets::W>(k, c, w, f);
  }

  void run_apart(Kernel k, EdgeBuckets::Bucket& bk, std::uint64_t* sa, std::uint64_t* sb) {
    constexpr unsigned W = EdgeBuckets::W;
    if (k == Kernel::apart_plain)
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
  bool portable_;  // the vector kernels in their portable form
  bool vector_;
  std::vector<std::uint64_t> sizes_;
  std::vector<node_t> few_seen_;  // the seen nodes, while they are few
  std::size_t range_words_;          // state words of a bucket range
  Pages<std::uint64_t> window_;  // two ranges side by side
  Pages<std::uint64_t> window_filter_;
  std::vector<std::uint64_t> range_seen_;   // seen nodes in each range of the buckets
  std::vector<std::uint64_t> range_front_;  // and those on the front
  std::uint64_t seen_ = 0;
  Pass pass_ = Pass::filtered;  // the kind of the pass under way
  std::uint32_t reg_low_[kRegisterFilterWords];   // the filters in registers of the vector passes
  std::uint32_t reg_high_[kRegisterFilterWords];
  node_t level_ = 0;
  // The lanes of the threads of a pass (none: one thread), and the buckets
  // a pass on threads hands out.
  std::vector<std::unique_ptr<LaneStore>> lanes_;
  std::vector<std::pair<unsigned, unsigned>> units_;
};

}  // namespace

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

// Gives the pages of the edge store back on the threads: a page is
// dropped under a shared hold of the address space, so the threads drop
// theirs side by side, and unmapping the emptied blocks afterwards is
// quick (one thread unmapping full blocks holds the address space alone
// for each).
void drop_edge_pages_on_threads(const EdgeGraph& g) {
  std::vector<std::pair<unsigned char*, std::size_t>> maps;
  try {
    g.E.for_each_mapping([&](unsigned char* d, std::size_t n) { maps.emplace_back(d, n); });
    g.B.for_each_mapping([&](unsigned char* d, std::size_t n) { maps.emplace_back(d, n); });
  } catch (const std::bad_alloc&) {
    return;  // the destructors give it all back
  }
  std::atomic<std::size_t> next{0};
  run_on_threads([&](unsigned, unsigned) {
    for (std::size_t u; (u = next.fetch_add(1, std::memory_order_relaxed)) < maps.size();)
      madvise(maps[u].first, maps[u].second, MADV_DONTNEED);
  });
}

std::vector<std::uint64_t> level_sizes(EdgeGraph& g, node_t source, node_t* dist,
                                       const SearchTuning& tune) {
  bool threads;
  std::vector<std::uint64_t> sizes;
  {
    LevelSearch search(g, dist, tune);
    sizes = search.run(source);
    threads = search.on_threads();
  }
  if (threads) drop_edge_pages_on_threads(g);
  return sizes;
}


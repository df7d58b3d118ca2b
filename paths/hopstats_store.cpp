// The edge store of hopstats (hopstats_store.h): the blocks of the plain
// store, the buckets and the facts of a batch.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fail.h"
#include "hopstats_store.h"

EdgeBlocks::~EdgeBlocks() {
  for (Block& b : blocks) release(b);
}

void EdgeBlocks::release(Block& b) {
  huge_pages_unmap(b.data, b.bytes);
  b.data = nullptr;
  b.n = b.room = b.bytes = 0;
}

// Takes over o's blocks without copying an edge. o's list is cleared because its destructor would
// otherwise unmap pages that now belong here. cur_ is dropped since the appends may move the
// vector it points into, so the next push_batch goes edge by edge.
void EdgeBlocks::absorb(EdgeBlocks&& o) {
  for (const Block& b : o.blocks) push_back_or_die(blocks, b, "the edge list");
  o.blocks.clear();
  o.cur_ = nullptr;
  cur_ = nullptr;
}

void EdgeBlocks::add_block(node_t labels) {
  // Bytes per edge: twice the bits of the largest label so far, 4 at least.
  unsigned bits = 1;
  while (bits < 32 && ((std::uint64_t)labels >> bits) != 0) ++bits;
  // Labels up to 1000 have 10 bits and take the minimum of 4 bytes; 100000 has 17 bits, and (34 +
  // 7) / 8 gives 5.
  unsigned width = std::max(4u, (2 * bits + 7) / 8);
  // Never narrower than the current block, so labels that fitted limit_ before still fit.
  if (cur_) width = std::max(width, cur_->width);
  Block b;
  b.bytes = block_bytes_ + kBlockSlack;
  b.data = (unsigned char*)small_pages_map(b.bytes, take_now_ && !blocks.empty());
  if (!b.data) fatal_nomem("the edge list", b.bytes);
  b.width = width;
  b.room = block_bytes_ / width;
  push_back_or_die(blocks, b, "the edge list");
  // Set again after each append, which may have moved the blocks.
  cur_ = &blocks.back();
  // Half of the edge's bits, the room of one label: 16 at width 4, 20 at width 5.
  limit_ = 4 * width;
}

void EdgeBuckets::release() {
  for (const Slab& s : slabs_) huge_pages_unmap(s.data, s.bytes);
  slabs_.clear();
  // Makes the next add_chunk map a new slab, as slab_at_ still points into an unmapped one.
  slab_left_ = 0;
  for (Bucket& bk : buckets) bk.chunks.clear();
  std::fill(group_n_.begin(), group_n_.end(), std::uint8_t(0));
}

// Moves the chunks bucket by bucket and the slabs that hold them. Edges still waiting in o's
// groups are not taken, so o must be sealed first.
void EdgeBuckets::absorb(EdgeBuckets&& o) {
  if (o.ranges > ranges) grow(o.ranges);
  for (std::size_t x = 0; x < o.buckets.size(); ++x)
    for (const Block& c : o.buckets[x].chunks) push_back_or_die(buckets[x].chunks, c, "the edge list");
  for (const Slab& s : o.slabs_) push_back_or_die(slabs_, s, "the edge list");
  o.slabs_.clear();
  o.slab_left_ = 0;
  for (Bucket& bk : o.buckets) bk.chunks.clear();
}

void EdgeBuckets::grow(unsigned new_ranges) {
  // One bucket for each unordered pair of ranges, a range with itself included: 3 ranges make 6, 4
  // make 10.
  const std::size_t n = (std::size_t)new_ranges * (new_ranges + 1) / 2;
  resize_or_die(buckets, n, "the edge list");
  resize_or_die(groups_, n, "the edge list");
  resize_or_die(group_n_, n, "the edge list");
  ranges = new_ranges;
}

// A chunk holds a whole number of groups and starts on a cache line, so
// that a full group is written to whole lines.
void EdgeBuckets::add_chunk(Bucket& bk) {
  // Each chunk doubles the last one's groups (1, 2, 4, ...) up to the cap, so a bucket with few
  // edges stays small.
  const std::size_t groups =
      bk.chunks.empty() ? 1 : std::min(kLargestChunkGroups, 2 * bk.chunks.back().room / kGroup);
  const std::size_t bytes = groups * kGroupBytes + EdgeBlocks::kBlockSlack;
  // What is left of the old slab is given up. slab_bytes_ must hold the largest chunk with its
  // slack, or slab_left_ would wrap below zero.
  if (slab_left_ < bytes) {
    unsigned char* s = (unsigned char*)small_pages_map(slab_bytes_, take_now_ && !slabs_.empty());
    if (!s) fatal_nomem("the edge list", slab_bytes_);
    push_back_or_die(slabs_, Slab{s, slab_bytes_}, "the edge list");
    slab_at_ = s;
    slab_left_ = slab_bytes_;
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
  // A chunk with room left and a whole number of groups in it has space for one more full group,
  // at the alignment the streaming store requires.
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
  // Fills the last chunk and puts what remains in a new one, which has room for at least a whole
  // group, so two rounds are enough.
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
  // Streamed stores are weakly ordered; the fence puts them before any later store, such as one
  // that hands the buckets to another thread.
  _mm_sfence();
#endif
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
  // With no source s is ~0, beyond every label, and hits is then ignored.
  const bool has_source = s <= MAX_LABEL;
  const __m128i sv = _mm_set1_epi32(has_source ? (int)s : -1);
  __m128i ors = _mm_setzero_si128(), most = _mm_setzero_si128(), hits = _mm_setzero_si128();
  for (; k + 4 <= n; k += 4) {
    const __m128i a = _mm_loadu_si128((const __m128i*)(i + k));
    const __m128i b = _mm_loadu_si128((const __m128i*)(j + k));
    ors = _mm_or_si128(ors, _mm_or_si128(a, b));
    const __m128i agt = _mm_cmpgt_epi32(a, b);
    // SSE2 has no 32-bit maximum, so the larger label is picked with the comparison's mask.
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
  // At width 4, 65535 may be packed but 65536 >> 16 is 1 and takes the slow path. The shift is on
  // 64 bits because limit_ reaches 32 at width 8.
  if (cur_ == nullptr || ((std::uint64_t)labels >> limit_) != 0) {
    for (std::size_t k = 0; k < n; ++k) push(i[k], j[k]);
    return;
  }
#ifdef PLEXUS_VECTOR_PASSES
  const bool vector = vector_passes_supported();
#endif
  while (n) {
    // A batch may span blocks; cur_ is read afresh each round, as its width can change here.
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

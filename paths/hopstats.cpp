#include "hopstats.h"

#include <sys/mman.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "banner.h"
#include "edge_scan.h"
#include "fail.h"
#include "slap.h"
#include "textout.h"

std::vector<node_t> compute_shortest_paths(node_t N, const node_t* J_slap, const offset_t* r_slap,
                                           node_t source) {
  std::vector<node_t> dist;
  resize_or_die(dist, N, "the distances");
  std::fill(dist.begin(), dist.end(), N);
  std::vector<node_t> queue;
  resize_or_die(queue, N, "the search queue");
  // The queue holds one run of nodes per level; scanning run d appends run
  // d + 1 behind it, so a single moving head visits the levels in order.
  dist[source] = 0;
  queue[0] = source;
  std::size_t head = 0, tail = 1;
  while (head < tail) {
    const node_t u = queue[head++];
    const node_t du = dist[u] + 1;
    for (offset_t p = r_slap[u], e = r_slap[u + 1]; p < e; ++p) {
      const node_t v = J_slap[p];
      if (dist[v] == N) {
        dist[v] = du;
        queue[tail++] = v;
      }
    }
  }
  return dist;
}

namespace {

// The result line: the average and the largest distance, then the count of
// every distance from 1 to the largest. hist[d] counts the reached nodes at
// distance d <= reach_max; `unreached` nodes count at distance N.
void print_profile(FILE* out, double avg, node_t reach_max, const std::uint64_t* hist,
                   std::uint64_t unreached, node_t N) {
  OutBuf o(out);
  o.put_g(avg, 6);
  o.put(' ');
  o.put_g(unreached ? (double)N : (double)reach_max, 6);
  for (node_t d = 1; d <= reach_max; ++d) {
    o.put(' ');
    o.put_g((double)hist[d], 6);
  }
  if (unreached) {
    for (node_t d = reach_max + 1; d < N; ++d) o.put(" 0");
    o.put(' ');
    o.put_g((double)unreached, 6);
  }
  o.put('\n');
}

// While N * N <= 2^53 every partial sum of N distances (each at most N) is
// an integer below 2^53, so the double sum in label order is exact and
// equals the integer sum in any order.
bool sums_exact(node_t N) { return (std::uint64_t)N * N <= (std::uint64_t(1) << 53); }

}  // namespace

void dump_avg_max_hist(FILE* out, const node_t* dist, node_t N) {
  node_t reach_max = 0;
  std::uint64_t unreached = 0;
  for (node_t i = 0; i < N; ++i) {
    if (dist[i] == N)
      ++unreached;
    else
      reach_max = std::max(reach_max, dist[i]);
  }
  std::vector<std::uint64_t> hist;
  resize_or_die(hist, (std::size_t)reach_max + 1, "the distance histogram");
  for (node_t i = 0; i < N; ++i)
    if (dist[i] != N) ++hist[dist[i]];
  double sum;
  if (sums_exact(N)) {
    std::uint64_t s = 0;
    for (node_t i = 0; i < N; ++i) s += dist[i];
    sum = (double)s;
  } else {
    sum = 0.0;
    for (node_t i = 0; i < N; ++i) sum += (double)dist[i];
  }
  // N = 1 divides 0 by 0 and prints the platform's NaN.
  print_profile(out, sum / (double)(N - 1), reach_max, hist.data(), unreached, N);
}

void dump_level_sizes(FILE* out, const std::vector<std::uint64_t>& sizes, node_t N) {
  std::uint64_t reached = 0, sum = 0;
  for (std::size_t d = 0; d < sizes.size(); ++d) {
    reached += sizes[d];
    sum += d * sizes[d];
  }
  const std::uint64_t unreached = N - reached;
  sum += unreached * N;
  print_profile(out, (double)sum / (double)(N - 1), (node_t)(sizes.size() - 1), sizes.data(),
                unreached, N);
}

// ---- the search on the edge list --------------------------------------------

namespace {

// Zeroed memory straight from the kernel, with huge pages advised: the
// search touches it at random, and huge pages spare most translation misses.
void* page_alloc(std::size_t bytes, const char* what) {
  if (bytes == 0) bytes = 1;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) fatal_nomem(what, bytes);
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}
void page_free(void* p, std::size_t bytes) {
  if (p) munmap(p, bytes ? bytes : 1);
}

// An array of n zeroed T from page_alloc, released at the end of scope.
template <class T>
class PageArray {
 public:
  PageArray(std::size_t n, const char* what)
      : p_((T*)page_alloc(n * sizeof(T), what)), bytes_(n * sizeof(T)) {}
  ~PageArray() { page_free(p_, bytes_); }
  PageArray(const PageArray&) = delete;
  PageArray& operator=(const PageArray&) = delete;
  T* data() { return p_; }
  T& operator[](std::size_t k) { return p_[k]; }

 private:
  T* p_;
  std::size_t bytes_;
};

// The state of a node in two bits, 32 nodes to a word:
//   00 not reached, 01 reached by this pass (the next level),
//   10 on the current level (the front), 11 on an earlier level.
// The high bit says that the node is seen: its distance is at most the
// current level. Marking a node ORs 01 into a node that is not seen; between
// passes 10 becomes 11 and 01 becomes 10.
constexpr std::uint64_t kLowBits = 0x5555555555555555ull;
constexpr unsigned kUnreached = 0, kNext = 1, kFront = 2, kOld = 3;

// A filter over the seen nodes while they are few: bit v mod 2^18, small
// enough to stay in the first-level cache.
constexpr std::uint64_t kFilterBits = std::uint64_t(1) << 18;

// While at most this many nodes are seen, the vector passes test two
// filters of 4096 bits held in registers, one on bits 0 .. 11 of a label
// and one on bits 8 .. 19; an edge end passes when both bits are set.
constexpr std::uint64_t kRegisterFilterMax = 1024;
// Up to this many seen nodes the filter on bits 0 .. 11 alone leaves few
// false hits.
constexpr std::uint64_t kOneFilterMax = 64;
constexpr unsigned kRegisterFilterWords = 4096 / 32;
inline std::uint32_t register_hash_low(node_t v) { return v & 4095; }
inline std::uint32_t register_hash_high(node_t v) { return (v >> 8) & 4095; }

// Marks across the edge i-j: a front end marks the other end unless it is
// seen. Returns 1 when the edge can go: it has a seen end, or both ends
// were marked before.
inline unsigned use_edge(std::uint64_t* st, node_t i, node_t j) {
  std::uint64_t& wi = st[i >> 5];
  std::uint64_t& wj = st[j >> 5];
  const unsigned si = 2 * (i & 31), sj = 2 * (j & 31);
  const unsigned ci = (unsigned)(wi >> si) & 3, cj = (unsigned)(wj >> sj) & 3;
  wj |= (std::uint64_t)((ci == kFront) & ((cj >> 1) ^ 1)) << sj;
  wi |= (std::uint64_t)((cj == kFront) & ((ci >> 1) ^ 1)) << si;
  return ((ci | cj) >> 1) | (ci & cj & 1);
}

inline std::uint64_t filter_bit(const std::uint64_t* fl, node_t v) {
  const std::uint64_t f = v & (kFilterBits - 1);
  return (fl[f >> 6] >> (f & 63)) & 1;
}

// ---- the passes, one edge at a time ----

// One pass over the remaining edges. An edge with a seen end is used for
// the last time: a front end marks the other end unless it is seen, and
// the edge can go, since every level from now on lies beyond both of its
// ends. While few nodes are seen, most edges miss the filter and need no
// further look.
//
// This pass drops nothing: the edges it is done with stay in the blocks
// until a plain pass removes them, which saves writing the blocks back
// while hardly any edge is dropped. Such an edge only meets seen ends in
// later passes and marks nothing.
template <unsigned W>
void filtered_block(const unsigned char* __restrict d, std::size_t n, std::uint64_t* __restrict st,
                    const std::uint64_t* __restrict fl) {
  using P = Packed<W>;
  // Eight edges at a time: one branch per group, taken rarely.
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    unsigned hits = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t v = P::raw(d, x + k);
      hits |= (unsigned)(filter_bit(fl, P::first(v)) | filter_bit(fl, P::second(v))) << k;
    }
    for (; hits; hits &= hits - 1) {
      const std::uint64_t v = P::raw(d, x + (unsigned)__builtin_ctz(hits));
      use_edge(st, P::first(v), P::second(v));
    }
  }
  for (; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    if (filter_bit(fl, P::first(v)) | filter_bit(fl, P::second(v))) use_edge(st, P::first(v), P::second(v));
  }
}

// The same without the filter, for the passes that meet many seen nodes;
// it also drops the edges whose ends were both marked earlier in this pass.
//
// Kept edges move to the front of the block. The eight bytes stored for
// an edge reach into the next slot, which is never one still to be read:
// it is the slot just read when nothing was dropped yet (and then the
// bytes are the ones read), an earlier one otherwise.
template <unsigned W>
std::size_t plain_block(unsigned char* __restrict d, std::size_t n, std::uint64_t* __restrict st) {
  using P = Packed<W>;
  std::size_t k = 0;
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    const unsigned gone = use_edge(st, P::first(v), P::second(v));
    std::memcpy(d + k * W, &v, 8);
    k += gone ^ 1;
  }
  return k;
}

// ---- the same passes sixteen edges at a time, on processors with AVX-512 ----
//
// Each kernel reads the node states of sixteen edges at once, and marks
// later (see MarkBuffer). An edge therefore does not see the marks of the
// edges shortly before it; that can only keep an edge a one-at-a-time pass
// would drop, and never changes which nodes are marked: whether an edge
// marks depends only on the front and the seen nodes, which stay as they
// are during a pass.

#if defined(__x86_64__) && defined(__GNUC__)
#define PLEXUS_VECTOR_PASSES 1
// GCC 12 takes the undefined lanes the intrinsics start from for
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define PLEXUS_VECTOR __attribute__((target("avx512f,avx512bw,avx512cd,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2")))

bool vector_passes_supported() {
  static const bool ok = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512cd") &&
                         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                         __builtin_cpu_supports("popcnt") &&
                         __builtin_cpu_supports("bmi2");
  return ok;
}

// The byte shuffle that packs eight 64-bit lanes into W bytes each.
template <unsigned W>
PLEXUS_VECTOR inline __m512i pack_index() {
  alignas(64) unsigned char idx[64];
  for (unsigned k = 0; k < 64; ++k) idx[k] = (unsigned char)((k / W) * 8 + k % W);
  return _mm512_load_si512(idx);
}

// The ends of edges x .. x+15 as 32-bit lanes, straight from the bytes:
// the first end of edge k starts at byte kW, the second at bit 4W of it.
// Reads the 128 bytes from edge x on, which the blocks leave room for.
template <unsigned W>
struct EndIndex {
  __m512i first, second;
  PLEXUS_VECTOR EndIndex() {
    alignas(64) unsigned char a[64], b[64];
    for (unsigned k = 0; k < 16; ++k)
      for (unsigned y = 0; y < 4; ++y) {
        a[4 * k + y] = (unsigned char)(k * W + y);
        b[4 * k + y] = (unsigned char)(k * W + W / 2 + y);
      }
    first = _mm512_load_si512(a);
    second = _mm512_load_si512(b);
  }
};
template <unsigned W>
PLEXUS_VECTOR inline void ends16(const unsigned char* d, std::size_t x, const EndIndex<W>& e, __m512i& I,
                                 __m512i& J) {
  const __m512i lo = _mm512_loadu_si512(d + x * W), hi = _mm512_loadu_si512(d + x * W + 64);
  const __m512i m = _mm512_set1_epi32((int)(std::uint32_t)Packed<W>::kLabelMask);
  I = _mm512_and_si512(_mm512_permutex2var_epi8(lo, e.first, hi), m);
  J = _mm512_permutex2var_epi8(lo, e.second, hi);
  if (W % 2) J = _mm512_srli_epi32(J, 4);
  J = _mm512_and_si512(J, m);
}

// The filters work on 16-bit lanes: for sixteen edges, one vector holds a
// 12-bit window of the first end of each edge in lanes 0 .. 15 and the same
// window of the second end in lanes 16 .. 31. Window 0 is bits 0 .. 11 of
// the label, window 1 bits 8 .. 19.
template <unsigned W, unsigned Window>
struct WindowIndex {
  __m512i bytes, shift, mask;
  PLEXUS_VECTOR WindowIndex() {
    alignas(64) unsigned char b[64];
    alignas(64) std::uint16_t sh[32], m[32];
    const std::uint64_t label = Packed<W>::kLabelMask >> (8 * Window);
    for (unsigned k = 0; k < 16; ++k)
      for (unsigned y = 0; y < 2; ++y) {
        b[2 * k + y] = (unsigned char)(k * W + Window + y);
        b[32 + 2 * k + y] = (unsigned char)(k * W + W / 2 + Window + y);
      }
    for (unsigned k = 0; k < 32; ++k) {
      sh[k] = (std::uint16_t)(k >= 16 && W % 2 ? 4 : 0);
      m[k] = (std::uint16_t)(label & 4095);
    }
    bytes = _mm512_load_si512(b);
    shift = _mm512_load_si512(sh);
    mask = _mm512_load_si512(m);
  }
};
template <unsigned W, unsigned Window>
PLEXUS_VECTOR inline __m512i window16(__m512i lo, __m512i hi, const WindowIndex<W, Window>& e) {
  return _mm512_and_si512(_mm512_srlv_epi16(_mm512_permutex2var_epi8(lo, e.bytes, hi), e.shift), e.mask);
}

// Bits h of the filter T (4096 bits, 512 bytes in eight registers) for the
// 64 windows in A and B: bit k of the result for lane k of A, bit 32 + k
// for lane k of B. Each window becomes one byte lane: its bits 3 .. 9 pick
// a byte of a register pair, bits 10 and 11 the pair, bits 0 .. 2 the bit.
struct FilterLanes {
  __m512i low_bytes, bit_of;
  PLEXUS_VECTOR FilterLanes() {
    alignas(64) unsigned char p[64], b[64];
    for (unsigned k = 0; k < 64; ++k) {
      p[k] = (unsigned char)(2 * k);
      b[k] = (unsigned char)(1u << (k & 7));
    }
    low_bytes = _mm512_load_si512(p);
    bit_of = _mm512_load_si512(b);
  }
};
PLEXUS_VECTOR inline __mmask64 register_bits64(const __m512i* T, const FilterLanes& c, __m512i A, __m512i B) {
  const __m512i q = _mm512_permutex2var_epi8(_mm512_srli_epi16(A, 3), c.low_bytes, _mm512_srli_epi16(B, 3));
  const __mmask64 b10 = _mm512_movepi8_mask(q);
  const __mmask64 b11 = _mm512_kunpackd(_mm512_test_epi16_mask(B, _mm512_set1_epi16(0x800)),
                                        _mm512_test_epi16_mask(A, _mm512_set1_epi16(0x800)));
  const __m512i r01 = _mm512_permutex2var_epi8(T[0], q, T[1]);
  const __m512i r23 = _mm512_permutex2var_epi8(T[2], q, T[3]);
  const __m512i r45 = _mm512_permutex2var_epi8(T[4], q, T[5]);
  const __m512i r67 = _mm512_permutex2var_epi8(T[6], q, T[7]);
  const __m512i lo = _mm512_mask_blend_epi8(b10, r01, r23);
  const __m512i hi = _mm512_mask_blend_epi8(b10, r45, r67);
  const __m512i byte = _mm512_mask_blend_epi8(b11, lo, hi);
  const __m512i low3 = _mm512_and_si512(_mm512_permutex2var_epi8(A, c.low_bytes, B), _mm512_set1_epi8(7));
  return _mm512_test_epi8_mask(byte, _mm512_shuffle_epi8(c.bit_of, low3));
}

// A pass while at most kRegisterFilterMax nodes are seen, 32 edges at a
// time: an edge needs a look when an end passes the filters (the filter on
// window 0, and with Both the one on window 1 as well).
template <unsigned W, bool Both>
PLEXUS_VECTOR void register_filtered_block_v(const unsigned char* __restrict d, std::size_t n,
                                             std::uint64_t* __restrict st,
                                             const std::uint32_t* __restrict low,
                                             const std::uint32_t* __restrict high) {
  using P = Packed<W>;
  __m512i L[8], H[8];
  for (unsigned k = 0; k < 8; ++k) {
    L[k] = _mm512_loadu_si512(low + 16 * k);
    H[k] = _mm512_loadu_si512(high + 16 * k);
  }
  const WindowIndex<W, 0> w0;
  const WindowIndex<W, 1> w1;
  const FilterLanes lanes;
  std::size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const unsigned char* const e = d + x * W;
    const __m512i a_lo = _mm512_loadu_si512(e), a_hi = _mm512_loadu_si512(e + 64);
    const __m512i b_lo = _mm512_loadu_si512(e + 16 * W), b_hi = _mm512_loadu_si512(e + 16 * W + 64);
    std::uint64_t m = register_bits64(L, lanes, window16(a_lo, a_hi, w0), window16(b_lo, b_hi, w0));
    if (Both) m &= register_bits64(H, lanes, window16(a_lo, a_hi, w1), window16(b_lo, b_hi, w1));
    if (!m) continue;
    std::uint32_t hits = (std::uint32_t)((m | m >> 16) & 0xffff) | (std::uint32_t)((m >> 32 | m >> 48) << 16);
    for (; hits; hits &= hits - 1) {
      const std::uint64_t v = P::raw(d, x + (unsigned)__builtin_ctz(hits));
      use_edge(st, P::first(v), P::second(v));
    }
  }
  for (; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    use_edge(st, P::first(v), P::second(v));
  }
}

// Marks wait in a buffer and are made a few thousand at a time, apart from
// the gathers of the states: a mark only decides which later edges of the
// pass can be dropped early, so a later mark keeps at most a few edges
// longer.
struct MarkBuffer {
  static constexpr unsigned kSize = 4096;
  alignas(64) node_t v[kSize + 16];
  unsigned n = 0;
  void flush(std::uint64_t* st) {
    for (unsigned k = 0; k < n; ++k) st[v[k] >> 5] |= std::uint64_t(kNext) << (2 * (v[k] & 31));
    n = 0;
  }
};
PLEXUS_VECTOR inline void defer_marks(MarkBuffer& b, std::uint64_t* st, __m512i nodes, __mmask16 active) {
  _mm512_storeu_si512(b.v + b.n, _mm512_maskz_compress_epi32(active, nodes));
  b.n += (unsigned)__builtin_popcount((unsigned)active);
  if (b.n >= MarkBuffer::kSize) b.flush(st);
}

// The ends of edges x .. x+15 and their two-bit codes.
template <unsigned W>
PLEXUS_VECTOR inline void edge_codes16(const unsigned char* d, std::size_t x, const EndIndex<W>& e,
                                       const std::uint64_t* st, __m512i& I, __m512i& J, __m512i& ci,
                                       __m512i& cj) {
  ends16<W>(d, x, e, I, J);
  const __m512i fifteen = _mm512_set1_epi32(15), three = _mm512_set1_epi32(3);
  const __m512i wi = _mm512_i32gather_epi32(_mm512_srli_epi32(I, 4), (const int*)st, 4);
  const __m512i wj = _mm512_i32gather_epi32(_mm512_srli_epi32(J, 4), (const int*)st, 4);
  ci = _mm512_and_si512(_mm512_srlv_epi32(wi, _mm512_slli_epi32(_mm512_and_si512(I, fifteen), 1)), three);
  cj = _mm512_and_si512(_mm512_srlv_epi32(wj, _mm512_slli_epi32(_mm512_and_si512(J, fifteen), 1)), three);
}

// Marks the unreached end of every edge whose other end is on the front. A
// lane marks at most one end, and a node marked before needs no second
// mark.
PLEXUS_VECTOR inline void mark_from_front(MarkBuffer& marks, std::uint64_t* st, __m512i I, __m512i J,
                                          __m512i ci, __m512i cj) {
  const __m512i two = _mm512_set1_epi32(2), three = _mm512_set1_epi32(3);
  const __mmask16 mark_j = _mm512_cmpeq_epi32_mask(ci, two) & _mm512_testn_epi32_mask(cj, three);
  const __mmask16 mark_i = _mm512_cmpeq_epi32_mask(cj, two) & _mm512_testn_epi32_mask(ci, three);
  defer_marks(marks, st, _mm512_mask_blend_epi32(mark_i, J, I), mark_i | mark_j);
}

// A pass that reads the state of both ends of every edge and drops
// nothing, for the levels that are too many for the filters in registers
// and too few to make dropping pay.
template <unsigned W>
PLEXUS_VECTOR void scan_block_v(const unsigned char* __restrict d, std::size_t n, std::uint64_t* __restrict st) {
  using P = Packed<W>;
  const EndIndex<W> ends;
  MarkBuffer marks;
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __m512i I, J, ci, cj;
    edge_codes16<W>(d, x, ends, st, I, J, ci, cj);
    mark_from_front(marks, st, I, J, ci, cj);
  }
  marks.flush(st);
  for (; x < n; ++x) {
    const std::uint64_t v = P::raw(d, x);
    use_edge(st, P::first(v), P::second(v));
  }
}

// For each set of kept edges among eight, the mask of their bytes.
template <unsigned W>
struct KeptBytes {
  std::uint64_t mask[256];
  constexpr KeptBytes() : mask() {
    for (unsigned keep = 0; keep < 256; ++keep)
      for (unsigned e = 0; e < 8; ++e)
        if (keep >> e & 1) mask[keep] |= ((std::uint64_t(1) << W) - 1) << (e * W);
  }
};
template <unsigned W>
inline constexpr KeptBytes<W> kKeptBytes{};

// Moves the kept edges among the eight at `from` (mask keep) to d + k * W,
// writing exactly their bytes, and returns the new k.
template <unsigned W>
PLEXUS_VECTOR inline std::size_t store_kept(unsigned char* d, std::size_t k, const unsigned char* from,
                                            unsigned keep) {
  const __m512i c = _mm512_maskz_compress_epi8(kKeptBytes<W>.mask[keep], _mm512_loadu_si512(from));
  const unsigned m = (unsigned)__builtin_popcount(keep);
  _mm512_mask_storeu_epi8(d + k * W, (__mmask64)(_bzhi_u64(~0ull, m * W)), c);
  return k + m;
}

template <unsigned W>
PLEXUS_VECTOR std::size_t plain_block_v(unsigned char* __restrict d, std::size_t n,
                                        std::uint64_t* __restrict st) {
  const EndIndex<W> ends;
  const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
  MarkBuffer marks;
  std::size_t k = 0, x = 0;
  for (; x + 16 <= n; x += 16) {
    __m512i I, J, ci, cj;
    edge_codes16<W>(d, x, ends, st, I, J, ci, cj);
    mark_from_front(marks, st, I, J, ci, cj);
    const __mmask16 seen_i = _mm512_test_epi32_mask(ci, two), seen_j = _mm512_test_epi32_mask(cj, two);
    const __mmask16 both_next = _mm512_cmpeq_epi32_mask(_mm512_and_si512(ci, cj), one);
    const unsigned keep = ~(unsigned)(seen_i | seen_j | both_next) & 0xffff;
    // k never passes x, so the first eight kept never reach the second
    // eight before they are read.
    k = store_kept<W>(d, k, d + x * W, keep & 0xff);
    k = store_kept<W>(d, k, d + (x + 8) * W, keep >> 8);
  }
  marks.flush(st);
  // The rest one at a time, moved down behind the kept edges.
  const std::size_t rest = n - x;
  if (k != x)
    for (std::size_t r = 0; r < rest; ++r) std::memmove(d + (k + r) * W, d + (x + r) * W, W);
  return k + plain_block<W>(d + k * W, rest, st);
}

#pragma GCC diagnostic pop
#else
bool vector_passes_supported() { return false; }
#endif

class LevelSearch {
 public:
  LevelSearch(EdgeGraph& g, node_t* dist, const SearchTuning& tune)
      : g_(g), N_(g.N), W_(((std::size_t)g.N + 31) / 32), state_(W_, "the search state"),
        filter_(kFilterBits / 64, "the search state"),
        dist_(dist), tune_(tune), vector_(tune.vector && vector_passes_supported()) {}

  std::vector<std::uint64_t> run(node_t s) {
    if (dist_) std::fill(dist_, dist_ + N_, N_);
    // Level 0 is the source; level 1 its neighbours, noted while reading.
    set_state(s, kOld, 0);
    seen_ = 1;
    sizes_.push_back(1);
    std::uint64_t count = 0;
    for (node_t v : g_.source_neighbours) {
      if (state(v) != kUnreached) continue;
      set_state(v, kFront, 1);
      ++count;
    }
    level_ = 1;
    seen_ += count;
    if (count) sizes_.push_back(count);
    unsigned passes = 0;
    while (count && seen_ < N_) {
      if (passes == tune_.max_passes) {
        finish_on_lists();
        break;
      }
      ++passes;
      if (seen_ <= tune_.filter_max)
        filtered_pass();
      else
        plain_pass();
      count = next_level();
      seen_ += count;
      if (count) sizes_.push_back(count);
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
    if (dist_) dist_[v] = d;
  }
  void add_to_filter(node_t v) {
    const std::uint64_t f = v & (kFilterBits - 1);
    filter_[f >> 6] |= std::uint64_t(1) << (f & 63);
    if (few_seen_.size() <= kRegisterFilterMax) few_seen_.push_back(v);
  }

  // The nodes marked by the last pass form the next level: 10 -> 11,
  // 01 -> 10. Returns the size of the new level.
  std::uint64_t next_level() {
    ++level_;
    const bool keep_filter = seen_ <= tune_.filter_max;
    std::uint64_t count = 0;
    for (std::size_t k = 0; k < W_; ++k) {
      const std::uint64_t w = state_[k];
      const std::uint64_t hi = (w >> 1) & kLowBits, lo = w & kLowBits;
      state_[k] = (hi | lo) << 1 | hi;
      const std::uint64_t fresh = lo & ~hi;
      if (!fresh) continue;
      count += (std::uint64_t)__builtin_popcountll(fresh);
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
      return;
    }
    if (vector_) {
      for (const EdgeBlocks::Block& blk : g_.E.blocks)
        with_width(blk.width, [&]<unsigned W>() { scan_block_v<W>(blk.data, blk.n, st); });
      return;
    }
#endif
    for (const EdgeBlocks::Block& blk : g_.E.blocks)
      with_width(blk.width, [&]<unsigned W>() { filtered_block<W>(blk.data, blk.n, st, fl); });
  }

  void plain_pass() {
    std::uint64_t* const st = state_.data();
#ifdef PLEXUS_VECTOR_PASSES
    if (vector_) {
      for (EdgeBlocks::Block& blk : g_.E.blocks)
        blk.n = with_width(blk.width, [&]<unsigned W>() { return plain_block_v<W>(blk.data, blk.n, st); });
      return;
    }
#endif
    for (EdgeBlocks::Block& blk : g_.E.blocks)
      blk.n = with_width(blk.width, [&]<unsigned W>() { return plain_block<W>(blk.data, blk.n, st); });
  }

  // A deep graph: build the lists of the remaining edges and continue level
  // by level from the current front, one list scan per front node.
  void finish_on_lists() {
    PageArray<offset_t> r((std::size_t)N_ + 1, "the adjacency offsets");
    g_.E.for_each([&](node_t i, node_t j) {
      ++r[i + 1];
      ++r[j + 1];
    });
    for (std::size_t v = 0; v < N_; ++v) r[v + 1] += r[v];
    PageArray<node_t> J(r[N_], "the adjacency lists");
    {
      PageArray<offset_t> pos(N_, "the adjacency offsets");
      std::copy(r.data(), r.data() + N_, pos.data());
      g_.E.for_each([&](node_t i, node_t j) {
        J[pos[i]++] = j;
        J[pos[j]++] = i;
      });
      for (EdgeBlocks::Block& blk : g_.E.blocks) g_.E.release(blk);
      g_.E.blocks.clear();
    }
    PageArray<node_t> queue(N_, "the search queue");
    std::size_t tail = 0;
    for (std::size_t k = 0; k < W_; ++k) {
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
      if (tail > run_end) sizes_.push_back(tail - run_end);
    }
  }

  EdgeGraph& g_;
  node_t N_;
  std::size_t W_;
  PageArray<std::uint64_t> state_;
  PageArray<std::uint64_t> filter_;
  node_t* dist_;
  SearchTuning tune_;
  bool vector_;
  std::vector<std::uint64_t> sizes_;
  std::vector<node_t> few_seen_;  // the seen nodes, while they are few
  std::uint64_t seen_ = 0;
  node_t level_ = 0;
};

}  // namespace

EdgeBlocks::~EdgeBlocks() {
  for (Block& b : blocks) release(b);
}

void EdgeBlocks::release(Block& b) {
  page_free(b.data, kBlockBytes + kBlockSlack);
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
  b.data = (unsigned char*)page_alloc(kBlockBytes + kBlockSlack, "the edge list");
  b.width = width;
  b.room = kBlockBytes / width;
  blocks.push_back(b);
  cur_ = &blocks.back();
  limit_ = 4 * width;
}

namespace {

// Packs n edges into d, W bytes each; up to 64 bytes past the last edge may
// be written.
template <unsigned W>
void pack_edges(unsigned char* d, const node_t* i, const node_t* j, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint64_t v = (std::uint64_t)i[x] | (std::uint64_t)j[x] << (4 * W);
    std::memcpy(d + x * W, &v, 8);
  }
}

#ifdef PLEXUS_VECTOR_PASSES
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <unsigned W>
PLEXUS_VECTOR void pack_edges_v(unsigned char* d, const node_t* i, const node_t* j, std::size_t n) {
  const __m512i pack = pack_index<W>();
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m512i a = _mm512_cvtepu32_epi64(_mm256_loadu_si256((const __m256i*)(i + x)));
    const __m512i b = _mm512_cvtepu32_epi64(_mm256_loadu_si256((const __m256i*)(j + x)));
    const __m512i v = _mm512_or_si512(a, _mm512_slli_epi64(b, 4 * W));
    _mm512_storeu_si512(d + x * W, _mm512_permutexvar_epi8(pack, v));
  }
  pack_edges<W>(d + x * W, i + x, j + x, n - x);
}
// What the reader needs to know of a batch besides its edges.
struct BatchFacts {
  node_t labels = 0;  // every label ORed
  node_t largest = 0;
  bool source = false;  // the source label occurs
};
PLEXUS_VECTOR BatchFacts batch_facts_v(const node_t* i, const node_t* j, std::size_t n, std::uint64_t s) {
  BatchFacts f;
  std::size_t k = 0;
  if (s <= 0xffffffffull) {
    __m512i o = _mm512_setzero_si512(), m = _mm512_setzero_si512();
    const __m512i sv = _mm512_set1_epi32((int)(std::uint32_t)s);
    __mmask16 hit = 0;
    for (; k + 16 <= n; k += 16) {
      const __m512i a = _mm512_loadu_si512(i + k), b = _mm512_loadu_si512(j + k);
      o = _mm512_or_si512(o, _mm512_or_si512(a, b));
      m = _mm512_max_epu32(m, _mm512_max_epu32(a, b));
      hit |= _mm512_cmpeq_epi32_mask(a, sv) | _mm512_cmpeq_epi32_mask(b, sv);
    }
    f.labels = (node_t)_mm512_reduce_or_epi32(o);
    f.largest = (node_t)_mm512_reduce_max_epu32(m);
    f.source = hit != 0;
  }
  for (; k < n; ++k) {
    f.labels |= i[k] | j[k];
    f.largest = std::max(f.largest, std::max(i[k], j[k]));
    f.source |= (i[k] == s) | (j[k] == s);
  }
  return f;
}
#pragma GCC diagnostic pop
#endif

BatchFacts batch_facts(const node_t* i, const node_t* j, std::size_t n, std::uint64_t s) {
#ifdef PLEXUS_VECTOR_PASSES
  if (vector_passes_supported()) return batch_facts_v(i, j, n, s);
#endif
  BatchFacts f;
  for (std::size_t k = 0; k < n; ++k) {
    f.labels |= i[k] | j[k];
    f.largest = std::max(f.largest, std::max(i[k], j[k]));
    f.source |= (i[k] == s) | (j[k] == s);
  }
  return f;
}

}  // namespace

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

EdgeGraph read_edge_graph(FILE* f, std::int64_t source) {
  EdgeGraph g;
  node_t maxl = 0;
  const std::uint64_t s = source < 0 ? ~std::uint64_t(0) : (std::uint64_t)source;
  g.edges = scan_edge_batches<false>(
      f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
        const BatchFacts facts = batch_facts(i, j, n, s);
        g.E.push_batch(i, j, n, facts.labels);
        maxl = std::max(maxl, facts.largest);
        if (facts.source)
          for (std::size_t k = 0; k < n; ++k) {
            if (i[k] == s) {
              if (j[k] != s) g.source_neighbours.push_back(j[k]);
            } else if (j[k] == s) {
              g.source_neighbours.push_back(i[k]);
            }
          }
      });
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

void usage(char** argv) {
  print_banner("hopstats", {
      "Compute the distance from 'node' to all the other nodes of an undirected graph.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "The output is one row:",
      "   avg_spl max_dist n_1 n_2 n_3 ...",
      "the average shortest-path length from 'node' to the other nodes, the maximum distance "
      "(the eccentricity of 'node') and the number of nodes at distance 1, 2, 3, ... A node "
      "that cannot be reached counts with distance N, the number of nodes.",
  });
  std::printf("Usage: %s <graph_in> <node>\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  const int node = std::atoi(argv[2]);
  EdgeGraph g = read_edge_graph(in, node);
  std::fclose(in);
  if (node < 0 || (node_t)node >= g.N) {
    std::printf("Node id '%d' does not exist!!!! Exiting....\n", node);
    return STATUS_NO_NODE;
  }
  if (sums_exact(g.N)) {
    dump_level_sizes(stdout, level_sizes(g, (node_t)node, nullptr), g.N);
  } else {
    std::vector<node_t> dist;
    resize_or_die(dist, g.N, "the distances");
    level_sizes(g, (node_t)node, dist.data());
    dump_avg_max_hist(stdout, dist.data(), g.N);
  }
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

// The vector kernels of the level passes (hopstats_kernels.h), for
// processors with AVX-512: the same work as the passes one edge at a time,
// sixteen edges (or, to pack, eight) at a time.
#include "hopstats_kernels.h"

#ifdef PLEXUS_VECTOR_PASSES
#include <immintrin.h>

// GCC 12 takes the undefined lanes the intrinsics start from for
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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

// Every width a block can have, both filter kinds.
#define PLEXUS_VECTOR_KERNELS(W)                                                             \
  template void register_filtered_block_v<W, false>(const unsigned char*, std::size_t,       \
                                                    std::uint64_t*, const std::uint32_t*,    \
                                                    const std::uint32_t*);                   \
  template void register_filtered_block_v<W, true>(const unsigned char*, std::size_t,        \
                                                   std::uint64_t*, const std::uint32_t*,     \
                                                   const std::uint32_t*);                    \
  template void scan_block_v<W>(const unsigned char*, std::size_t, std::uint64_t*);          \
  template std::size_t plain_block_v<W>(unsigned char*, std::size_t, std::uint64_t*);        \
  template void pack_edges_v<W>(unsigned char*, const node_t*, const node_t*, std::size_t);
PLEXUS_VECTOR_KERNELS(4)
PLEXUS_VECTOR_KERNELS(5)
PLEXUS_VECTOR_KERNELS(6)
PLEXUS_VECTOR_KERNELS(7)
PLEXUS_VECTOR_KERNELS(8)
#undef PLEXUS_VECTOR_KERNELS

#pragma GCC diagnostic pop
#else
bool vector_passes_supported() { return false; }
#endif

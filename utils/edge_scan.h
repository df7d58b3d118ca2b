// The edge-list line rules, as one inlined loop that every edge reader and
// the streaming programs share; the general rules, for every line that the
// fast paths here do not take, are in edge_rules.h.
//
// A line whose first byte is '#' is a comment. Any other line is data: its
// first token is the label I, its second the label J (atoi values, which
// must lie in 0 .. 2^31 - 1); a missing token is fatal. In the weighted
// format a third token, converted like atof, is the weight (1.0 when absent).
// Further tokens are ignored.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edge_rules.h"
#include "fail.h"
#include "textin.h"
#include "types.h"
#include "weight_code.h"

namespace edge_scan_detail {

// Up to ten plain digits at p (below lim) as a label; false when the text
// is anything else (the general path then decides).
inline bool plain_label(const char*& p, const char* lim, std::uint32_t& out) {
  const char* q = p;
  std::uint64_t v = 0;
  while (q < lim && is_digit(*q) && q - p < 11) v = v * 10 + (std::uint64_t)(*q++ - '0');
  if (q == p || q - p > 10 || v > (std::uint64_t)MAX_LABEL) return false;
  out = (std::uint32_t)v;
  p = q;
  return true;
}

inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline constexpr std::int64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// A plain decimal "ddd[.ddd]" with at most 15 significant digits: the
// mantissa and the power of ten are exact doubles, so one division gives the
// correctly rounded value, the same double strtod gives. False otherwise.
inline bool plain_weight(const char*& p, const char* lim, double& out, std::uint64_t& mant,
                         unsigned& nf) {
  const char* q = p;
  std::uint64_t m = 0;
  int digits = 0, frac = 0;
  while (q < lim && is_digit(*q)) {
    m = m * 10 + (std::uint64_t)(*q++ - '0');
    if (m) ++digits;
    if (digits > 15) return false;
  }
  if (q == p) return false;
  if (q < lim && *q == '.') {
    ++q;
    while (q < lim && is_digit(*q)) {
      m = m * 10 + (std::uint64_t)(*q++ - '0');
      if (m) ++digits;
      if (digits > 15 || ++frac > 22) return false;
    }
  }
  out = (double)m / kPow10[frac];
  mant = m, nf = (unsigned)frac;
  p = q;
  return true;
}

// The common line "I J\n" (or "I J W\n" when Weighted), plain digits
// separated by blanks, with a newline or a DOS line end, parsed in one
// pass. Returns the line's length with its newline, or 0 when the line
// needs the general rules.
template <bool Weighted, bool Coded = false>
inline std::size_t fast_line(const char* p, std::size_t avail, node_t& i, node_t& j, double& w,
                             std::uint32_t& code) {
  const char* const start = p;
  const char* const lim = p + (avail < LineReader::kMaxLine ? avail : LineReader::kMaxLine);
  if (!plain_label(p, lim, i) || p == lim || *p != ' ') return 0;
  while (p < lim && *p == ' ') ++p;
  if (!plain_label(p, lim, j) || p == lim) return 0;
  if (*p == '\n') return (std::size_t)(p - start) + 1;
  // A DOS line end: the carriage return is the end of the last token,
  // which atoi and atof ignore.
  if (*p == '\r' && p + 1 < lim && p[1] == '\n') return (std::size_t)(p - start) + 2;
  if (*p != ' ') return 0;
  if constexpr (Weighted) {
    while (p < lim && *p == ' ') ++p;
    std::uint64_t mant;  // and nf: the weight's code
    unsigned nf;
    if (p == lim || !plain_weight(p, lim, w, mant, nf) || p == lim) return 0;
    if constexpr (Coded) code = weight_code(mant, nf);
    if (*p == '\n') return (std::size_t)(p - start) + 1;
    if (*p == '\r' && p + 1 < lim && p[1] == '\n') return (std::size_t)(p - start) + 2;
    if (*p != ' ') return 0;
  }
  // Further tokens are ignored: find the end of the line.
  const void* nl = std::memchr(p, '\n', (std::size_t)(lim - p));
  if (!nl) return 0;
  return (std::size_t)((const char*)nl - start) + 1;
}

#if defined(__SSE2__)
// Bit k set where byte k of the 32 bytes at p is a decimal digit; bits 32
// and up are clear.
inline std::uint64_t digit_mask32(const char* p) {
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i a = _mm_sub_epi8(_mm_loadu_si128((const __m128i*)p), zero);
  const __m128i b = _mm_sub_epi8(_mm_loadu_si128((const __m128i*)(p + 16)), zero);
  const std::uint32_t ma = (std::uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(a, nine), nine));
  const std::uint32_t mb = (std::uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(b, nine), nine));
  return ma | (std::uint64_t)mb << 16;
}

// Length of the run of digits from bit `at` (at < 32).
inline unsigned run_at(std::uint64_t digit, unsigned at) {
  return (unsigned)__builtin_ctzll(~digit >> at);
}

// The 1 to 8 digits at p, in the top bytes of a word as digit values
// (0 to 9), with zero bytes below them: the form convert4 takes.
inline std::uint64_t digit_word(const char* p, unsigned n) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return (x << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0FULL;
}

// The values of four digit words at once: pairs, quads and octets of digits
// are combined with 16-bit multiplies and two multiply-adds.
inline void convert4(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d,
                     std::uint32_t out[4]) {
  __m128i x = _mm_set_epi64x((long long)b, (long long)a);
  __m128i y = _mm_set_epi64x((long long)d, (long long)c);
  const __m128i lo = _mm_set1_epi16(0x00FF), ten = _mm_set1_epi16(10);
  x = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, lo), ten), _mm_srli_epi16(x, 8));
  y = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(y, lo), ten), _mm_srli_epi16(y, 8));
  const __m128i hundred = _mm_set1_epi32(0x00010064);  // (100, 1) pairs
  x = _mm_madd_epi16(x, hundred);
  y = _mm_madd_epi16(y, hundred);
  const __m128i tenk = _mm_set1_epi32(0x00012710);  // (10000, 1) pairs
  _mm_storeu_si128((__m128i*)out, _mm_madd_epi16(_mm_packs_epi32(x, y), tenk));
}

// The same for two digit words.
inline void convert2(std::uint64_t a, std::uint64_t b, std::uint32_t& va, std::uint32_t& vb) {
  __m128i x = _mm_set_epi64x((long long)b, (long long)a);
  x = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(10)),
                    _mm_srli_epi16(x, 8));
  x = _mm_madd_epi16(x, _mm_set1_epi32(0x00010064));
  x = _mm_madd_epi16(_mm_packs_epi32(x, x), _mm_set1_epi32(0x00012710));
  const std::uint64_t r = (std::uint64_t)_mm_cvtsi128_si64(x);
  va = (std::uint32_t)r;
  vb = (std::uint32_t)(r >> 32);
}

// The commonest line shapes, "I J\n" and (Weighted) "I J W\n", read from a
// 32-byte window: single blanks, labels of 1 to 8 digits, a weight of 1 to 7
// digits with an optional fraction of 1 to 8 digits; without Weighted also
// "I J <anything>\n", whose rest is ignored. Every such line is one
// that fast_line() accepts, with the same values (a label below 10^8 is
// always valid; the weight's mantissa has at most 15 digits, so one division
// rounds it as strtod does). Returns the line's length with its newline, or
// 0 for any other text or when the line does not end within the `avail`
// bytes at p. p must have kPadding readable bytes after its data.
template <bool Weighted, bool Coded = false>
__attribute__((always_inline)) inline std::size_t window_line(const char* p, std::size_t avail,
                                                              node_t& i, node_t& j, double& w,
                                                              std::uint32_t& code) {
  const std::uint64_t dm = digit_mask32(p);
  const unsigned n1 = run_at(dm, 0);
  if (n1 - 1 > 7 || p[n1] != ' ') return 0;
  const unsigned s2 = n1 + 1;
  const unsigned n2 = run_at(dm, s2);
  if (n2 - 1 > 7) return 0;
  const unsigned e2 = s2 + n2;
  std::size_t len;
  if constexpr (!Weighted) {
    if (p[e2] == '\n') {
      len = e2 + 1;
    } else {
      if (p[e2] != ' ') return 0;
      // Further tokens are ignored: the line ends at the next newline.
      const __m128i nl = _mm_set1_epi8('\n');
      const std::uint32_t ma = (std::uint32_t)_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)p), nl));
      const std::uint32_t mb = (std::uint32_t)_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(p + 16)), nl));
      const std::uint64_t after = (ma | (std::uint64_t)mb << 16) >> e2;
      if (!after) return 0;
      len = e2 + (unsigned)__builtin_ctzll(after) + 1;
    }
    if (len > avail) return 0;
    convert2(digit_word(p, n1), digit_word(p + s2, n2), i, j);
    w = 1.0;
    return len;
  } else {
    // The weight as an integer part and a fraction of nf digits (none when
    // the weight is an integer or absent). An absent weight is the digit 1.
    std::uint64_t wi = std::uint64_t(1) << 56, wf = 0;
    unsigned nf = 0;
    if (p[e2] == '\n') {
      len = e2 + 1;
    } else {
      if (p[e2] != ' ') return 0;
      const unsigned s3 = e2 + 1;
      const unsigned n3 = run_at(dm, s3);
      if (n3 - 1 > 6) return 0;
      const unsigned e3 = s3 + n3;
      wi = digit_word(p + s3, n3);
      if (p[e3] == '\n') {
        len = e3 + 1;
      } else {
        if (p[e3] != '.') return 0;
        const unsigned s4 = e3 + 1;
        nf = run_at(dm, s4);
        // A run that reaches the end of the window may go on past it.
        if (nf - 1 > 7 || s4 + nf >= 32 || p[s4 + nf] != '\n') return 0;
        wf = digit_word(p + s4, nf);
        len = s4 + nf + 1;
      }
    }
    if (len > avail) return 0;
    std::uint32_t v[4];
    convert4(digit_word(p, n1), digit_word(p + s2, n2), wi, wf, v);
    i = v[0];
    j = v[1];
    // Below 10^15: exact as a signed integer and as a double, so the one
    // division is the correctly rounded value.
    const std::int64_t mant = (std::int64_t)v[2] * kPow10Int[nf] + v[3];
    if constexpr (Coded) code = weight_code((std::uint64_t)mant, nf);  // none from 2^28 on
    if (!Coded || code == kWeightEscape) w = (double)mant / kPow10[nf];
    return len;
  }
}
#endif

}  // namespace edge_scan_detail

#include "edge_scan_parallel.h"

namespace edge_scan_detail {

// Both scans: on_batch(i, j, w, code, n), code[k] valid with Coded only.
template <bool Weighted, bool Coded, class OnBatch>
std::uint64_t scan_batches(FILE* f, OnBatch&& on_batch) {
  LineReader in(f);
  std::uint64_t count = 0;
#if defined(__SSE2__)
  constexpr std::size_t kBatch = 512;
  node_t bi[kBatch], bj[kBatch];
  double bw[Weighted ? kBatch : 1];
  std::uint32_t bc[kBatch];
  // With several threads a full buffer's common lines are parsed by all of
  // them (edge_scan_parallel.h); everything else takes the loop below.
  ParallelScan<Weighted, Coded> par;
  for (;;) {
    if (par.wanted(in)) {
      count += parallel_round<Weighted, Coded>(in, par, on_batch);
      continue;
    }
    const char* const start = in.data();
    const char* p = start;
    std::size_t left = in.avail(), nb = 0;
    while (nb < kBatch) {
      double w = 0.0;  // with Coded, read only for a weight without a code
      std::size_t n = window_line<Weighted, Coded>(p, left, bi[nb], bj[nb], w, bc[nb]);
      if (!n) break;
      if constexpr (Weighted) bw[nb] = w;
      p += n;
      left -= n;
      ++nb;
    }
    if (nb) {
      in.consume_lines((std::size_t)(p - start), nb);
      on_batch((const node_t*)bi, (const node_t*)bj, (const double*)bw, (const std::uint32_t*)bc, nb);
      count += nb;
      par.plain_lines += nb;
      continue;
    }
    ++par.plain_lines;
#else
  for (;;) {
#endif
    if (!in.ensure()) break;
    node_t i, j;
    double w = 1.0;
    std::uint32_t code = kWeightOne;
    std::size_t n = fast_line<Weighted, Coded>(in.data(), in.avail(), i, j, w, code);
    if (n) {
      in.consume_line(n);
    } else {
      // General rules: comments, other blanks, signs, tabs, CR, long lines...
      if (!general_line<Weighted>(in, count, i, j, w, code)) continue;
    }
    on_batch((const node_t*)&i, (const node_t*)&j, (const double*)&w, (const std::uint32_t*)&code,
             std::size_t(1));
    ++count;
  }
  return count;
}

}  // namespace edge_scan_detail

// Calls on_batch(i, j, w, n) with the edges of the data lines of `f` in
// input order, n >= 1 of them at a time: i[k], j[k] and (Weighted) w[k] for
// k < n; w is null without Weighted. Returns the number of data lines.
//
// Runs of common lines are parsed into a batch first and handed over
// together, which keeps the parsing loop tight and lets the receiver's
// memory accesses overlap. A batch is always delivered before a line takes
// the general path, so every edge is handed over before anything the next
// lines could stop the process for.
template <bool Weighted, class OnBatch>
std::uint64_t scan_edge_batches(FILE* f, OnBatch&& on_batch) {
  return edge_scan_detail::scan_batches<Weighted, false>(
      f, [&](const node_t* i, const node_t* j, const double* w, const std::uint32_t*, std::size_t n) {
        on_batch(i, j, Weighted ? w : (const double*)nullptr, n);
      });
}

// The same for a weighted edge list, with weight codes: on_batch(i, j, w,
// code, n), where code[k] is weight_code's code of the weight of edge k,
// or kWeightEscape when the weight has none (one that only the general
// rules read, or one the code cannot hold); w[k] is the weight when
// code[k] is kWeightEscape and may be anything otherwise.
template <class OnBatch>
std::uint64_t scan_coded_edge_batches(FILE* f, OnBatch&& on_batch) {
  return edge_scan_detail::scan_batches<true, true>(f, on_batch);
}

// The largest of `from` and the labels of a batch.
inline node_t batch_max_label(const node_t* i, const node_t* j, std::size_t n, node_t from) {
  for (std::size_t k = 0; k < n; ++k) from = std::max(from, std::max(i[k], j[k]));
  return from;
}

// Calls on_edge(i, j, w) for every data line of `f`, in input order, and
// returns the number of data lines. Without Weighted, w is always 1.0.
template <bool Weighted, class OnEdge>
std::uint64_t scan_edges(FILE* f, OnEdge&& on_edge) {
  return scan_edge_batches<Weighted>(
      f, [&](const node_t* i, const node_t* j, const double* w, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) on_edge(i[k], j[k], Weighted ? w[k] : 1.0);
      });
}

// Pair codes: the number u(u-1)/2 + v + 1 that stands for the undirected
// pair of labels u > v >= 0. The encoders of the generators, the exact
// decoder, the extended-precision decoding of codes that are not whole
// numbers, and the conversions they rest on.
#pragma once
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

// ---- conversions of long doubles to integers ---------------------------------

// On x86 the conversions run on the x87 unit itself; elsewhere (or with
// another long double) the portable forms below give the same values.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && LDBL_MANT_DIG == 64
#define PLEXUS_X87 1
#endif

// v rounded to the nearest 64-bit integer (ties to even, the default
// rounding mode), or INT64_MIN when v is a NaN or the rounded value lies
// outside the 64-bit range: what the x87 store instruction gives.
inline long long round_int64_portable(long double v) {
  long double r = nearbyintl(v);
  if (!(r >= -0x1p63L && r < 0x1p63L)) return LLONG_MIN;
  return (long long)r;
}

// The same by the x87 unit. Unlike a conversion by truncation, it needs no
// change of the x87 control word, which would stall the processor at every
// call.
inline long long x87_round(long double v) {
#ifdef PLEXUS_X87
  long long r;
  __asm__("fistpll %0" : "=m"(r) : "t"(v) : "st");
  return r;
#else
  return round_int64_portable(v);
#endif
}

// Conversion of a long double to int by truncation toward zero, giving
// INT_MIN for NaN and for values outside the int range, as the x86
// conversion instructions do. Whole numbers (all labels of true pair
// codes) take the rounding path, which gives them the same value.
inline int pair_label_int(long double v) {
  if (!(v > -2147483649.0L && v < 2147483648.0L)) return INT_MIN;
  long long r = x87_round(v);
  if ((long double)r == v) return (int)r;
  return (int)v;
}

// True when q is a whole number from 0 to 2^63 - 1 (not -0), which *c then
// holds exactly.
inline bool pair_code_whole(const long double& q, std::uint64_t* c) {
  if (!(q >= 0 && q < 0x1p63L) || std::signbit(q)) return false;
  long long r = x87_round(q);
  if ((long double)r != q) return false;
  *c = (std::uint64_t)r;
  return true;
}

// ---- encoding and decoding ------------------------------------------------------
// The generators compute codes in 64-bit integer arithmetic: every code of
// two labels below 2^32 fits (below 2^63), and a long double holds it
// exactly, so a pair tree stores the same value as the double-precision
// forms wherever those are exact.

// fixnet's form, in 1-based labels i > j >= 1: (i-2)(i-1)/2 + j.
inline std::uint64_t pair_code_1based(std::uint64_t i, std::uint64_t j) {
  return (i - 2) * (i - 1) / 2 + j;
}

// stubwire's form, in 0-based labels u > v >= 0: v + (u-1)u/2 + 1.
inline std::uint64_t pair_code_0based(std::uint64_t u, std::uint64_t v) {
  return v + (u - 1) * u / 2 + 1;
}

// g(g-1)/2 without overflow for every g up to 2^32 + 1: the even factor is
// halved before the product.
inline std::uint64_t pair_code_triangle(std::uint64_t g) {
  return g % 2 == 0 ? (g / 2) * (g - 1) : g * ((g - 1) / 2);
}

// The exact inverse of both forms: for q = u(u-1)/2 + v + 1 with u > v >= 0
// (1 <= q < 2^63, so u <= 2^32), gives u and v. The square root only
// guesses u; integer steps correct the guess, so no rounding can move a
// label.
inline void pair_code_decode(std::uint64_t q, std::uint64_t* u, std::uint64_t* v) {
  std::uint64_t g = (std::uint64_t)((1.0L + sqrtl(8.0L * (long double)(q - 1) + 1.0L)) * 0.5L);
  // u is the largest g with g(g-1)/2 < q.
  while (g > 1 && pair_code_triangle(g) >= q) --g;
  while (pair_code_triangle(g + 1) < q) ++g;
  *u = g;
  *v = q - 1 - pair_code_triangle(g);
}

// Decodes any long double q into two int labels in extended precision:
// b = 8(q-1)+1, s = sqrt(b), d = floor((s+1)*0.5) + 1, first = d-1 and
// second = q - (d-2)(d-1)*0.5 - 1, both truncated. For q = u(u-1)/2 + v + 1
// with u > v >= 0 and u < 2^31 this gives first = u and second = v.
inline void pair_code_labels(long double q, int* first, int* second) {
  long double b = 8.0L * (q - 1.0L) + 1.0L;
  long double s = sqrtl(b);
  long double d = floorl((s + 1.0L) * 0.5L) + 1.0L;
  *first = pair_label_int(d - 1.0L);
  *second = pair_label_int(q - (d - 2.0L) * (d - 1.0L) * 0.5L - 1.0L);
}

// Room that pair_code_format needs: two labels of at most 20 characters,
// a blank and a newline.
inline constexpr int kPairLineMax = 48;

// Writes the edge line "u v\n" of the whole code c at w and returns the end.
// Codes from 1 on decode exactly; 0, which no pair has, decodes as the
// extended-precision form gives it.
inline char* pair_code_format_whole(std::uint64_t c, char* w) {
  if (c == 0) {
    int a, b;
    pair_code_labels(0.0L, &a, &b);
    w = std::to_chars(w, w + 11, a).ptr;
    *w++ = ' ';
    w = std::to_chars(w, w + 11, b).ptr;
  } else {
    std::uint64_t u, v;
    pair_code_decode(c, &u, &v);
    w = std::to_chars(w, w + 20, u).ptr;
    *w++ = ' ';
    w = std::to_chars(w, w + 20, v).ptr;
  }
  *w++ = '\n';
  return w;
}

// The same for any long double: whole codes as above, every other value
// through the extended-precision decoding. For the codes of pairs below
// 2^31 both decodings give the same line.
inline char* pair_code_format(const long double& q, char* w) {
  std::uint64_t c;
  if (pair_code_whole(q, &c)) return pair_code_format_whole(c, w);
  int a, b;
  pair_code_labels(q, &a, &b);
  w = std::to_chars(w, w + 11, a).ptr;
  *w++ = ' ';
  w = std::to_chars(w, w + 11, b).ptr;
  *w++ = '\n';
  return w;
}

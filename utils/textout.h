// Buffered output with printf-exact number formatting.
//
// Numbers are formatted with std::to_chars, which gives the same bytes as
// printf's "%d", "%u" and "%.<P>g" for finite values; infinities and NaN go
// through snprintf so that they are spelled as the platform spells them.
// Values of ordinary size printed with "%.<P>g" in fixed notation take a
// faster exact path (write_g_fixed) built on 128-bit integers.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fail.h"

// "%.<prec>g" (1 <= prec <= 18) of a finite v whose decimal exponent X lies
// in -4 .. prec-1, the range printed in fixed notation, written at out; the
// end of the text, or nullptr when v is outside that range (or subnormal),
// for the general routine to handle. The digits are the exact value of v
// scaled by a power of ten, rounded to nearest with ties to even, as glibc's
// printf rounds.
inline char* write_g_fixed(char* out, double v, int prec) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const bool neg = bits >> 63;
  const int bexp = (int)((bits >> 52) & 0x7ff);
  if (bexp == 0 || bexp == 0x7ff || prec < 1 || prec > 18) return nullptr;
  const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
  const int e = bexp - 1075;  // v = m * 2^e
  static constexpr std::uint64_t kPow10[20] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};
  // Estimate of floor(log10 v) from the binary exponent, corrected below.
  int X = ((e + 52) * 78913) >> 18;
  if (X < -5 || X > prec) return nullptr;
  using u128 = unsigned __int128;
  const std::uint64_t lo_bound = kPow10[prec - 1], hi_bound = kPow10[prec];
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (X < -4 || X > prec - 1) return nullptr;
    const int k = prec - 1 - X;  // 0 .. prec + 3 <= 21
    // v * 10^k = m * 10^k * 2^e, exactly, as q + rem / 2^-e.
    u128 num = (u128)m * (k <= 19 ? kPow10[k] : 1);
    if (k > 19) num *= kPow10[k - 19];
    u128 q, rem = 0, half = 0;
    int sh = -e;
    if (sh <= 0) {
      if (sh < -60) return nullptr;
      q = num << (-sh);
    } else {
      if (sh >= 127) return nullptr;
      q = num >> sh;
      rem = num & (((u128)1 << sh) - 1);
      half = (u128)1 << (sh - 1);
    }
    if (q >= hi_bound) {  // exponent estimate too small
      ++X;
      continue;
    }
    if (q < lo_bound) {  // too large
      --X;
      continue;
    }
    std::uint64_t d = (std::uint64_t)q;
    if (sh > 0 && (rem > half || (rem == half && (d & 1)))) ++d;
    if (d == hi_bound) {  // rounding carried into a new digit
      d = lo_bound;
      ++X;
      if (X > prec - 1) return nullptr;
    }
    // d holds prec digits; the point stands after digit X (0-based).
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // All 18 digits of d (leading zeros included) in two independent halves
    // of nine, each cut into pairs in three levels; the prec digits of d
    // are the last prec of them. 20 bytes follow, so that every copy below
    // can move a fixed 20 bytes (the caller's buffer has room for them).
    char all[18 + 20];
    auto put9 = [](char* at, std::uint32_t v) {
      at[0] = (char)('0' + v / 100000000u);
      v %= 100000000u;
      const std::uint32_t a = v / 10000u, b = v % 10000u;
      std::memcpy(at + 1, kPairs + 2 * (a / 100u), 2);
      std::memcpy(at + 3, kPairs + 2 * (a % 100u), 2);
      std::memcpy(at + 5, kPairs + 2 * (b / 100u), 2);
      std::memcpy(at + 7, kPairs + 2 * (b % 100u), 2);
    };
    put9(all, (std::uint32_t)(d / 1000000000u));
    put9(all + 9, (std::uint32_t)(d % 1000000000u));
    const char* const digits = all + 18 - prec;
    int last = prec - 1;  // strip trailing zeros of the fraction
    const int int_digits = X >= 0 ? X + 1 : 0;
    while (last >= int_digits && digits[last] == '0') --last;
    char* p = out;
    if (neg) *p++ = '-';
    if (X >= 0) {
      std::memcpy(p, digits, 20);
      p += int_digits;
      if (last >= int_digits) {
        *p++ = '.';
        std::memcpy(p, digits + int_digits, 20);
        p += last + 1 - int_digits;
      }
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int z = 0; z < -X - 1; ++z) *p++ = '0';
      std::memcpy(p, digits, 20);
      p += last + 1;
    }
    return p;
  }
  return nullptr;
}

// "%.<prec>g" of v at out (at least 64 bytes of room); the end of the text.
inline char* write_g(char* out, double v, int prec) {
  if (char* p = write_g_fixed(out, v, prec)) return p;
  if (std::isfinite(v))
    return std::to_chars(out, out + 64, v, std::chars_format::general, prec).ptr;
  return out + std::snprintf(out, 64, "%.*g", prec, v);
}

class OutBuf {
 public:
  explicit OutBuf(FILE* f, std::size_t cap = std::size_t(1) << 16)
      : f_(f), buf_(new char[cap]), cap_(cap) {}
  OutBuf(const OutBuf&) = delete;
  OutBuf& operator=(const OutBuf&) = delete;
  ~OutBuf() { flush(); }

  void put(char c) {
    if (n_ == cap_) drain();
    buf_[n_++] = c;
  }
  void put(std::string_view s) {
    if (s.size() > cap_ - n_) {
      drain();
      if (s.size() > cap_) {
        write(s.data(), s.size());
        return;
      }
    }
    std::memcpy(buf_.get() + n_, s.data(), s.size());
    n_ += s.size();
  }
  // "%d" / "%u" / "%lld" ...
  template <class Int>
  void put_int(Int v) {
    room(24);
    n_ = (std::size_t)(std::to_chars(buf_.get() + n_, buf_.get() + cap_, v).ptr - buf_.get());
  }
  // "%.<prec>g"
  void put_g(double v, int prec = 6) {
    room(64);
    n_ = (std::size_t)(write_g(buf_.get() + n_, v, prec) - buf_.get());
  }
  // Hands everything buffered to the stream (and the stream's buffer).
  void flush() {
    drain();
    std::fflush(f_);
  }

 private:
  void room(std::size_t k) {
    if (cap_ - n_ < k) drain();
  }
  void drain() {
    if (n_) write(buf_.get(), n_);
    n_ = 0;
  }
  // A write that fails (a full disk, a reader gone with SIGPIPE ignored)
  // ends the process at once with the write-error exit, rather than after
  // the rest of the results have been computed for nothing. Listings on
  // standard error are bounded by the input; a failure there is reported
  // at the end (status 5), after the results on standard output.
  void write(const char* p, std::size_t n) {
    if (std::fwrite(p, 1, n, f_) != n && f_ != stderr) check_output(f_);
  }
  FILE* f_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  std::size_t n_ = 0;
};

// "%.<prec>g" of v into a string, exactly as printf writes it.
std::string format_g(double v, int prec);

// Buffered output with printf-exact number formatting.
//
// Numbers are formatted with std::to_chars, which gives the same bytes as
// printf's "%d", "%u" and "%.<P>g" for finite values; infinities and NaN go
// through snprintf so that they are spelled as the platform spells them.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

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
        std::fwrite(s.data(), 1, s.size(), f_);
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
    if (std::isfinite(v)) {
      n_ = (std::size_t)(std::to_chars(buf_.get() + n_, buf_.get() + cap_, v,
                                       std::chars_format::general, prec)
                             .ptr -
                         buf_.get());
    } else {
      n_ += (std::size_t)std::snprintf(buf_.get() + n_, 64, "%.*g", prec, v);
    }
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
    if (n_) std::fwrite(buf_.get(), 1, n_, f_);
    n_ = 0;
  }
  FILE* f_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  std::size_t n_ = 0;
};

// "%.<prec>g" of v into a string, exactly as printf writes it.
std::string format_g(double v, int prec);

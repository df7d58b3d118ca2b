#include "textin.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fail.h"

namespace {
constexpr std::size_t kBlock = std::size_t(1) << 20;  // bytes per read(2)
}

LineReader::LineReader(FILE* f) : fd_(fileno(f)), file_(f), cap_(kBlock + LineReader::kMaxLine) {
  buf_.reset(new char[cap_ + kPadding]());  // zeroed: see kPadding
}

bool LineReader::refill_and_cut(Line& line) {
  // Fewer than 255 bytes left: cut now if they hold a whole line, otherwise
  // move them to the front and read until they do (or the input ends).
  if (avail_ > 0 && std::memchr(buf_.get() + pos_, '\n', avail_)) return cut(line);
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, avail_);
    pos_ = 0;
  }
  while (!eof_ && avail_ < kMaxLine) {
    ssize_t got = ::read(fd_, buf_.get() + avail_, cap_ - avail_);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal_read_error(file_, errno);
    }
    if (got == 0) {
      eof_ = true;
      break;
    }
    avail_ += (std::size_t)got;
    if (std::memchr(buf_.get() + avail_ - (std::size_t)got, '\n', (std::size_t)got)) break;
  }
  return avail_ > 0 && cut(line);
}

bool LineReader::fill() {
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, avail_);
    pos_ = 0;
  }
  while (!eof_ && avail_ < kMaxLine) {
    ssize_t got = ::read(fd_, buf_.get() + avail_, cap_ - avail_);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal_read_error(file_, errno);
    }
    if (got == 0) eof_ = true;
    avail_ += (std::size_t)(got > 0 ? got : 0);
  }
  return avail_ > 0;
}

double parse_double_token(const char* t, const char* e) {
  const char* p = t;
  while (p < e && is_c_space(*p)) ++p;
  const char* s = p;
  if (s < e && (*s == '+' || *s == '-')) ++s;
  // Fast path for plain decimal numbers: from_chars rounds exactly as strtod.
  bool hex = s + 1 < e && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  bool decimal = s < e && (is_digit(*s) || (*s == '.' && s + 1 < e && is_digit(s[1])));
  if (decimal && !hex) {
    double v = 0.0;
    auto r = std::from_chars(s, e, v, std::chars_format::general);
    if (r.ec == std::errc()) return (p < e && *p == '-') ? -v : v;
  }
  // Everything else (hexadecimal, inf, nan, out of range, no number):
  // strtod itself on a terminated copy of the token.
  std::string copy(t, e);
  return std::strtod(copy.c_str(), nullptr);
}

void fatal_bad_label_token(const IntToken& v, unsigned long long input_line) {
  fatal_bad_label(input_line, v.digits_begin, (std::size_t)(v.digits_end - v.digits_begin),
                  v.value < 0);
}

#include "textin.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <string>

#include "fail.h"
#include "warn.h"

namespace {
// Bytes per read(2): large enough that the system calls cost little beside
// the parsing, and the buffer is reused for the whole input.
constexpr std::size_t kBlock = std::size_t(1) << 20;
}

LineReader::LineReader(FILE* f) : fd_(fileno(f)), file_(f), cap_(kBlock + LineReader::kMaxLine) {
  try {
    buf_.reset(new char[cap_ + kPadding]());  // zeroed: see kPadding
  } catch (const std::bad_alloc&) {
    fatal_nomem("the input buffer", cap_ + kPadding);
  }
  base_ = buf_.get();
}

LineReader::LineReader(FILE* f, const char* mapped, std::size_t size)
    : fd_(fileno(f)), file_(f), base_(mapped), map_size_(size), mapped_(true),
      cap_(kBlock + LineReader::kMaxLine) {}

LineReader::~LineReader() { warn_input_done(); }

bool LineReader::refill_and_cut(Line& line) {
  // Fewer than 255 bytes left: cut now if they hold a whole line, otherwise
  // read until they do (or the input ends).
  if (avail_ > 0 && std::memchr(base_ + pos_, '\n', avail_)) return cut(line);
  refill(true);
  return avail_ > 0 && cut(line);
}

bool LineReader::fill() {
  refill(false);
  return avail_ > 0;
}

void LineReader::refill(bool until_newline) {
  if (mapped_) {
    // The reads of a regular file: the unread bytes moved to the front of
    // the buffer, a read fills it up (cap_ bytes from the offset of those
    // bytes), and one that returns less than asked has reached the end.
    const std::size_t end = std::min(pos_ + cap_, map_size_);
    avail_ = end - pos_;
    eof_ = end == map_size_;
    return;
  }
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, avail_);
    pos_ = 0;
  }
  // Reads until a whole line's worth is there; with until_newline, also
  // stops as soon as a read brings a newline, so that a pipe written a line
  // at a time is never waited on for more than the line asked for.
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
    if (until_newline && std::memchr(buf_.get() + avail_ - (std::size_t)got, '\n', (std::size_t)got))
      break;
  }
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

namespace {
// What a line of each format holds, for the reasons below.
struct FormatWords {
  const char* items;     // "the labels": what the blanks separate
  const char* one_only;  // the reason when a line holds one token of several
};
FormatWords words_of(LineFormat f) {
  switch (f) {
    case LineFormat::edges: return {"the labels", "only one label"};
    case LineFormat::sequence: return {"the values", "only one value"};
    case LineFormat::distribution:
      return {"the values", "only one value: a line holds a degree, a number and a value"};
    case LineFormat::stubs: return {"the numbers", "only one number: a line holds two"};
    case LineFormat::partition: return {"the node and its group", "a node without its group"};
  }
  return {"the values", "too few values"};
}

bool has(const char* b, const char* e, char c) { return std::memchr(b, c, (std::size_t)(e - b)); }
}  // namespace

std::string malformed_reason(const LineReader& in, const Line& line, int found,
                             LineFormat format) {
  const FormatWords w = words_of(format);
  const char* b = line.begin;
  const char* e = line.end;
  // The text of the line as the tokenizer sees it: up to a NUL byte.
  const char* nul = (const char*)std::memchr(b, '\0', (std::size_t)(e - b));
  const char* te = nul ? nul : e;
  // The text without its newline, and its first byte other than a blank.
  const char* ce = te;
  if (!nul && ce > b && ce[-1] == '\n') --ce;
  const char* first = b;
  while (first < ce && *first == ' ') ++first;
  std::string why;
  if (first == ce) {
    if (nul) why = "a NUL byte where the text of the line should be";
    else if (first == b) why = "an empty line";
    else why = "a line of blanks only";
  } else if (has(b, te, '\t')) {
    why = std::string("a tab is not a separator: separate ") + w.items + " by spaces";
  } else if (has(b, te, ',')) {
    why = std::string("a comma is not a separator: separate ") + w.items + " by spaces";
  } else if (has(b, te, ';')) {
    why = std::string("a semicolon is not a separator: separate ") + w.items + " by spaces";
  } else if ((format == LineFormat::edges || format == LineFormat::partition) && *first == '%') {
    why = "'%' does not begin a comment: only '#' as the first character of a line does";
  } else if ((format == LineFormat::edges || format == LineFormat::partition) && *first == '#') {
    why = "'#' begins a comment only as the first character of a line, with no blank before it";
  } else if (ce - first == 1 && *first == '\r') {
    why = "a carriage return alone: the line ends of this file are DOS ones (remove them with "
          "tr -d '\\r')";
  } else if (nul) {
    why = "a NUL byte ends the line too soon";
  } else if (found == 1) {
    why = w.one_only;
  } else {
    why = "only two values: a line holds a degree, a number and a value";
  }
  if (in.continued())
    why = "the line is longer than 255 bytes, so its rest is read as a line of its own: " + why;
  return why;
}

void fatal_malformed_line(const char* src, int check_line, const LineReader& in, const Line& line,
                          int found, LineFormat format) {
  const std::string why = malformed_reason(in, line, found, format);
  fatal_input_line(src, check_line, in.line_number(), why.c_str());
}

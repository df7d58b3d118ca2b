// Block reader and tokenizer behind every text reader of the library.
//
// The formats are defined by the classic loop that reads a line at a time
// into a 256-byte buffer and cuts it with strtok(" "), converting tokens with
// atoi and atof. This reader gives exactly the same lines and values but
// reads the input in large blocks (files and pipes alike) and parses in
// place, with no library call per line:
//  - a line is at most 255 bytes, its newline included when it fits; a
//    longer physical line comes out as several lines;
//  - tokens are maximal runs of bytes other than the space; tabs, carriage
//    returns and the newline belong to the tokens;
//  - a NUL byte ends the text of a line, as it would end the C string.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "types.h"

// One line of the input, [begin, end); its bytes stay valid until the next
// call of LineReader::next.
struct Line {
  const char* begin;
  const char* end;
};

class LineReader {
 public:
  // Reads `f` from its current position with read(2) on its descriptor.
  // Nothing must have been read from `f` through stdio before.
  explicit LineReader(FILE* f);
  // Reads the `size` bytes at `mapped` (a regular file mapped whole, from
  // its current position, with kPadding readable bytes after it) as the
  // reader above reads that file: the unread bytes end where its reads
  // would have ended them (see refill), so that every line, and every look
  // at the bytes after a cut line, is what the reads would give.
  LineReader(FILE* f, const char* mapped, std::size_t size);
  // The end of the reader's input: the warnings about its lines are told
  // (warn_input_done).
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or false at end of input. A read error ends the process
  // with the open-failure message (fatal_read_error).
  bool next(Line& line) {
    if (avail_ >= kMaxLine || eof_) return avail_ > 0 && cut(line);
    return refill_and_cut(line);
  }
  // Direct access for parsers with a fast path. ensure() makes at least
  // kMaxLine unread bytes available unless the input ends first, and is
  // false at end of input; data() and avail() are then the unread bytes.
  // consume_line(n) takes a whole line of n bytes that ends with its newline
  // (n <= kMaxLine), exactly as next() would have returned it.
  bool ensure() {
    if (avail_ >= kMaxLine || eof_) return avail_ > 0;
    return fill();
  }
  const char* data() const { return base_ + pos_; }
  std::size_t avail() const { return avail_; }
  void consume_line(std::size_t n) {
    pos_ += n;
    avail_ -= n;
    line_no_ = next_line_no_++;
  }
  // The same for `lines` (>= 1) whole lines of `bytes` bytes in all.
  void consume_lines(std::size_t bytes, std::size_t lines) {
    pos_ += bytes;
    avail_ -= bytes;
    next_line_no_ += lines;
    line_no_ = next_line_no_ - 1;
  }
  // data() may be read this many bytes past its unread bytes (the bytes
  // there are of no meaning, but readable and initialised), so that a parser
  // can load whole words without testing the end first.
  static constexpr std::size_t kPadding = 64;

  // True when `line`, the line last returned by next(), was cut at kMaxLine
  // bytes before its end, so that its rest comes as a line of its own.
  // Only the bytes already read are looked at: a rest that is not yet in
  // the buffer is not seen.
  bool cut_short(const Line& line) const {
    return (std::size_t)(line.end - line.begin) == kMaxLine && line.end[-1] != '\n' && avail_ > 0;
  }
  // For a mapped input: the offset of the unread bytes, and where they
  // end; skip_to(at, lines) moves to offset `at` (at most the end) past
  // `lines` whole lines; refill_mapped() is the read that the reader makes
  // at the current offset when it runs short.
  std::size_t offset() const { return pos_; }
  std::size_t end_offset() const { return pos_ + avail_; }
  std::size_t mapped_size() const { return map_size_; }
  void skip_to(std::size_t at, std::uint64_t lines) {
    avail_ = pos_ + avail_ - at;
    pos_ = at;
    if (lines) {
      next_line_no_ += lines;
      line_no_ = next_line_no_ - 1;
    }
  }
  void refill_mapped() { refill(false); }

  // Physical line number (1-based) of the line last returned.
  unsigned long long line_number() const { return line_no_; }
  // True when the line last returned by next() is not the start of its
  // physical line but the rest of a line longer than kMaxLine bytes.
  bool continued() const { return continued_; }

  static constexpr std::size_t kMaxLine = 255;

 private:
  bool cut(Line& line) {
    const char* p = base_ + pos_;
    std::size_t lim = avail_ < kMaxLine ? avail_ : kMaxLine;
    const char* stop = p + lim;
    const char* q = p;
    while (q < stop && *q != '\n') ++q;
    std::size_t n;
    line_no_ = next_line_no_;
    continued_ = line_no_ == cut_short_;
    if (q < stop) {  // through the newline
      n = (std::size_t)(q - p) + 1;
      ++next_line_no_;
    } else {
      n = lim;
      cut_short_ = line_no_;
    }
    line.begin = p;
    line.end = p + n;
    pos_ += n;
    avail_ -= n;
    return true;
  }
  bool refill_and_cut(Line& line);
  bool fill();
  // Moves the unread bytes to the front and reads behind them (the one
  // read loop of the reader).
  void refill(bool until_newline);

  int fd_;
  FILE* file_;
  std::unique_ptr<char[]> buf_;
  const char* base_;       // buf_, or the mapped bytes
  std::size_t map_size_ = 0;
  bool mapped_ = false;
  std::size_t cap_;
  std::size_t pos_ = 0;    // start of unread data
  std::size_t avail_ = 0;  // bytes of unread data
  bool eof_ = false;
  unsigned long long line_no_ = 0;
  unsigned long long next_line_no_ = 1;
  // The last physical line that next() cut before its end (0: none yet);
  // only next() reads and writes these, never the fast paths.
  unsigned long long cut_short_ = 0;
  bool continued_ = false;
};

// ---- the malformed-line message ------------------------------------------

// The line rules a reader applies, for the reason given with a malformed
// line.
enum class LineFormat {
  edges,         // two labels
  sequence,      // one value
  distribution,  // three values
  stubs,         // two numbers
  partition,     // a node and its group
};

// Why `line` (the last one `in` returned) fails a reader of `format` whose
// check found only `found` tokens: "an empty line", "only one label", "a tab
// is not a separator: ...". For the error path only: it rescans the line.
std::string malformed_reason(const LineReader& in, const Line& line, int found,
                             LineFormat format);

// The malformed-line message of the check at `src`:`check_line`, followed
// by the input line and the reason; status 7.
[[noreturn]] void fatal_malformed_line(const char* src, int check_line, const LineReader& in,
                                       const Line& line, int found, LineFormat format);

// ---- tokens --------------------------------------------------------------

// Cursor over the text of one line.
struct Tokens {
  const char* p;
  const char* end;
  explicit Tokens(const Line& l) : p(l.begin), end(l.end) {}
  Tokens(const char* b, const char* e) : p(b), end(e) {}

  // Next token [tok, tok_end), as strtok(" ") would give it; false when the
  // line has no further token.
  bool next(const char*& tok, const char*& tok_end) {
    while (p < end && *p == ' ') ++p;
    if (p == end || *p == '\0') {
      p = end;
      return false;
    }
    tok = p;
    while (p < end && *p != ' ' && *p != '\0') ++p;
    tok_end = p;
    if (p < end && *p == '\0') p = end;  // the C string ends here
    return true;
  }
  // The same with the newline as a second delimiter (strtok(" \n")).
  bool next_nl(const char*& tok, const char*& tok_end) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    if (p == end || *p == '\0') {
      p = end;
      return false;
    }
    tok = p;
    while (p < end && *p != ' ' && *p != '\n' && *p != '\0') ++p;
    tok_end = p;
    if (p < end && *p == '\0') p = end;
    return true;
  }
};

inline bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return (unsigned char)(c - '0') < 10; }

// Result of converting a token the way atoi does, kept wide enough to tell
// values that do not fit in an int.
struct IntToken {
  std::int64_t value;         // strtol's value: saturated at the 64-bit limits
  const char* digits_begin;   // sign and digits as written, for messages
  const char* digits_end;
};

// strtol(t, 0, 10) semantics on [t, e): leading white space, optional sign,
// decimal digits; the rest is ignored and no digits give 0.
inline IntToken parse_int_token(const char* t, const char* e) {
  const char* p = t;
  while (p < e && is_c_space(*p)) ++p;
  const char* start = p;
  bool neg = false;
  if (p < e && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    ++p;
  }
  std::uint64_t u = 0;
  bool over = false;
  constexpr std::uint64_t kLimit = std::uint64_t(1) << 63;  // |INT64_MIN|
  while (p < e && is_digit(*p)) {
    std::uint64_t d = (std::uint64_t)(*p - '0');
    if (!over) {
      if (u > (kLimit - d) / 10) over = true;
      else u = u * 10 + d;
    }
    ++p;
  }
  std::int64_t v;
  if (neg) v = (over || u >= kLimit) ? INT64_MIN : -(std::int64_t)u;
  else v = (over || u >= kLimit) ? INT64_MAX : (std::int64_t)u;
  return {v, start, p};
}

// atoi(): strtol's value cut to an int, as the C library does it.
inline int atoi_token(const char* t, const char* e) {
  return (int)(std::uint32_t)(std::uint64_t)parse_int_token(t, e).value;
}

// atof semantics on [t, e): the value strtod gives for the token's text.
double parse_double_token(const char* t, const char* e);

// Converts a node label token: atoi's value, which must be 0 .. MAX_LABEL.
// A negative or too large label ends the process (status 7).
inline std::uint32_t parse_label_token(const char* t, const char* e,
                                       unsigned long long input_line);

// ---- implementation of the label check -----------------------------------
[[noreturn]] void fatal_bad_label_token(const IntToken& v, unsigned long long input_line);

inline std::uint32_t parse_label_token(const char* t, const char* e,
                                       unsigned long long input_line) {
  // Fast path: plain digits, as nearly every edge list has them.
  if (t < e && is_digit(*t)) {
    std::uint64_t v = (std::uint64_t)(*t - '0');
    const char* p = t + 1;
    int n = 1;
    while (p < e && is_digit(*p) && n < 10) {
      v = v * 10 + (std::uint64_t)(*p - '0');
      ++p;
      ++n;
    }
    if ((p == e || !is_digit(*p)) && v <= (std::uint64_t)MAX_LABEL) return (std::uint32_t)v;
  }
  IntToken v = parse_int_token(t, e);
  if (v.value < 0 || v.value > MAX_LABEL) fatal_bad_label_token(v, input_line);
  return (std::uint32_t)v.value;
}

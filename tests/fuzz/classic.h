// The classic reading loop written out literally: fgets into a 256-byte
// buffer, strtok, and strtol, atoi or atof on the tokens. The reader
// targets compare the library's readers, which parse blocks in place, with
// it on every input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace classic {

// The lines that fgets(buf, 256, f) returns one after the other, each cut
// at its first NUL as the C string in the buffer is.
inline std::vector<std::string> lines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < size) {
    std::size_t n = 0;
    while (p + n < size && n < 255) {
      ++n;
      if (data[p + n - 1] == '\n') break;
    }
    std::string line((const char*)data + p, n);
    out.push_back(line.substr(0, std::strlen(line.c_str())));
    p += n;
  }
  return out;
}

// strtok over a copy of one line; each call may give its own delimiters.
class Tokens {
 public:
  explicit Tokens(const std::string& line) : buf_(line.begin(), line.end()) {
    buf_.push_back('\0');
  }
  const char* next(const char* delims = " ") {
    const char* t = strtok_r(first_ ? buf_.data() : nullptr, delims, &save_);
    first_ = false;
    return t;
  }

 private:
  std::vector<char> buf_;
  char* save_ = nullptr;
  bool first_ = true;
};

// A node label as the edge readers take it: strtol's value, which must
// lie in 0 .. 2^31 - 1 (otherwise the reader stops the run).
inline bool label(const char* t, std::uint32_t& v) {
  long long x = std::strtol(t, nullptr, 10);
  if (x < 0 || x > 2147483647) return false;
  v = (std::uint32_t)x;
  return true;
}

// Equal doubles bit for bit (NaNs included).
inline bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!same(a[k], b[k])) return false;
  return true;
}

}  // namespace classic

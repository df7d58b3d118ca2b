#include "textout.h"

#include <string>

std::string format_g(double v, int prec) {
  char buf[64];
  if (std::isfinite(v)) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec);
    return std::string(buf, r.ptr);
  }
  int n = std::snprintf(buf, sizeof buf, "%.*g", prec, v);
  return std::string(buf, (std::size_t)n);
}

// Numeric command-line arguments, converted as atoi and atof convert text:
// a leading number is read and the rest ignored, text that does not begin
// with a number gives 0, never an error. In a program, an argument that is
// not a plain number, or does not fit the type it is read into, also gets a
// warning on standard error (warn.h); the value is the same.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "textin.h"
#include "warn.h"

// atoi(s): strtol's value cut to an int, as the C library computes it, with
// no undefined behaviour on values beyond the int range.
inline int arg_int(const char* s) {
  const int v = atoi_token(s, s + std::strlen(s));
  check_int_argument(s, v);
  return v;
}

// The value strtol(s, 0, 10) gives, saturated at the 64-bit limits: for the
// checks that must see a number beyond the int range before it is cut.
inline std::int64_t arg_int_wide(const char* s) {
  return parse_int_token(s, s + std::strlen(s)).value;
}

// atof(s): strtod's value ("nan", "inf" and hexadecimal forms included).
inline double arg_real(const char* s) {
  check_real_argument(s);
  return std::strtod(s, nullptr);
}

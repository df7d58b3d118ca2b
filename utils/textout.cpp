/*
 * Gives write_g the 64 bytes it requires, then copies the text.
 */
#include "textout.h"

#include <string>

std::string format_g(double v, int prec) {
  char buf[64];
  return std::string(buf, write_g(buf, v, prec));
}

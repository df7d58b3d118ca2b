// A weighted graph read from text with read_slap_w, for the tests of the
// weighted programs.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "slap.h"
#include "slap_literal.h"

struct WGraph {
  offset_t K = 0;
  node_t N = 0;
  std::vector<node_t> J;
  std::vector<offset_t> r;
  std::vector<double> W;
};

inline WGraph read_text(const std::string& s) {
  WGraph g;
  FILE* f = text_stream(s);
  read_slap_w(f, g.K, g.N, g.J, g.r, g.W);
  fclose(f);
  return g;
}

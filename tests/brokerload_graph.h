// The graph and the comparison shared by the tests of the scripts that run
// brokerload in source ranges and sum the parts.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// The numbers of a text, in order.
inline std::vector<double> values(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// A ring of 300 nodes with 600 chords drawn by a fixed linear congruential
// generator, a path of 40 nodes hanging from node 0 (large values, printed
// with all six digits or in exponent form) and a gap of isolated labels:
// 347 nodes.
inline std::string test_graph() {
  std::ostringstream g;
  unsigned long long x = 12345;
  auto next = [&x](unsigned m) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return unsigned((x >> 33) % m);
  };
  for (int i = 0; i < 300; ++i) g << i << ' ' << (i + 1) % 300 << '\n';
  for (int i = 0; i < 600; ++i) g << next(300) << ' ' << next(300) << '\n';
  g << "0 300\n";
  for (int i = 300; i < 339; ++i) g << i << ' ' << i + 1 << '\n';
  g << "345 346\n";
  return g.str();
}

inline void expect_within_rounding(const std::vector<double>& got, const std::vector<double>& full,
                                   const std::string& what) {
  ASSERT_EQ(got.size(), full.size()) << what;
  // Each part is within 5e-6 of itself, the full run and the printed sum
  // within 5e-6 each: 2e-5 of the value bounds the difference.
  for (size_t i = 0; i < full.size(); ++i)
    EXPECT_LE(std::fabs(got[i] - full[i]), 2e-5 * std::fabs(full[i]) + 1e-9) << what << ", node " << i;
}

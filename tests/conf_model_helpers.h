// Helpers shared by the tests of the configuration-model generators: runs
// with a fixed seed, random degree sequences, and edge-list parsing.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "rng.h"

// run_prog with PLEXUS_SEED set to `seed` for the child.
inline RunResult run_seeded(unsigned seed, const std::string& program,
                            const std::vector<std::string>& args, const std::string& input = "",
                            const RunOptions& opt = {}) {
  setenv("PLEXUS_SEED", std::to_string(seed).c_str(), 1);
  RunResult r = run_prog(program, args, input, opt);
  unsetenv("PLEXUS_SEED");
  return r;
}

// A stub position below M as the samplers draw it: the remainder of one
// draw up to 2^20; above, a draw in the incomplete top block of 2^31 (of
// 2^62, two draws high bits first, for M above 2^31) is drawn again.
inline unsigned literal_below(PlatformRand& g, unsigned M) {
  if (M <= (1u << 20)) return (unsigned)g.next() % M;
  if (M <= (1ull << 31)) {
    const unsigned long long top = (1ull << 31) - (1ull << 31) % M;
    for (;;) {
      const unsigned long long r = (unsigned long long)g.next();
      if (r < top) return (unsigned)(r % M);
    }
  }
  const unsigned long long top = (1ull << 62) - (1ull << 62) % M;
  for (;;) {
    const unsigned long long hi = (unsigned long long)g.next();
    const unsigned long long r = hi << 31 | (unsigned long long)g.next();
    if (r < top) return (unsigned)(r % M);
  }
}

// The checks of one row of a command-line table: standard output, the
// status, and standard error exactly or, with `err_fragment`, as a part.
inline void expect_row(const RunResult& r, const char* name, const std::string& out, int status,
                       const std::string& err, bool err_fragment) {
  EXPECT_EQ(r.out, out) << name;
  EXPECT_EQ(r.status, status) << name << ": " << r.err;
  if (err_fragment)
    EXPECT_NE(r.err.find(err), std::string::npos) << name << ": " << r.err;
  else
    EXPECT_EQ(without_warnings(r.err), err) << name;
}

// A degree sequence of n values in [0, kmax] (last one raised to make the sum
// even when `even`), drawn from `g`.
inline std::vector<int> random_sequence(PlatformRand& g, int n, int kmax, bool even = true) {
  std::vector<int> k(n);
  long long sum = 0;
  for (int& v : k) {
    v = g.next() % (kmax + 1);
    sum += v;
  }
  if (even && (sum & 1) && n > 0) ++k.back();
  return k;
}

inline std::string sequence_text(const std::vector<int>& k) {
  std::string s;
  for (int v : k) s += std::to_string(v) + "\n";
  return s;
}

inline std::vector<std::pair<long long, long long>> parse_edges(const std::string& text) {
  std::vector<std::pair<long long, long long>> e;
  std::istringstream in(text);
  long long a, b;
  while (in >> a >> b) e.emplace_back(a, b);
  return e;
}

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

// stubwire: a random simple graph with a given degree sequence (the
// configuration model, self-loops and repeated edges rejected), with a
// threshold of stubs that may stay unmatched.
#pragma once
#include "iltree.h"

// Rejections after which a pass gives up.
inline constexpr unsigned kMaxRejections = 999999;

// Checks the sequence (stubs.h) and wires it into the pair tree `tree`.
// A pass ends when every stub is matched ("Found a graph!") or after more
// than kMaxRejections rejected pairs; then it is kept when at most
// `threshold` stubs (compared unsigned) are unmatched, else the tree is
// replaced by a fresh one and a new pass starts. Progress lines go to
// standard error as they happen. Passes have no limit, unless `limits`
// (for harnesses that must end: the program passes none) sets one.
// Returns true when a graph was kept, false when the passes of the limit
// all failed (then the tree holds the edges of the last pass).
struct WireLimits {
  unsigned long long max_passes = 0;         // 0: no limit
  unsigned max_rejections = kMaxRejections;  // a pass gives up beyond this
};
bool sample_graph_conf(const int* degs, int N, iltree& tree, int threshold,
                       const WireLimits& limits = WireLimits{});

void usage(char** argv);

/*
 * Randomises a simple graph by exchanging endpoints between pairs of edges. Each edge is one
 * 64-bit word held twice: in an array by position, for drawing at random and for output order, and
 * in a hash set, for finding repeats. build_swap_state fills both and must run first; attempt then
 * changes both together, so they hold the same edges between attempts. swap_edges and
 * swap_edges_simple share the drawing and attempt code, differing only in how far ahead the draws
 * are made.
 */
#include "swapnull.h"

#include <cmath>
#include <cstring>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "neigh.h"
#include "slap.h"
#include "textout.h"

// ---- the set of edges ---------------------------------------------------------

void edge_hash::init(std::uint64_t n) {
  // At least half the slots stay empty while the set holds at most n words. The probe loops below
  // rely on meeting an empty slot to end.
  cap_ = n < 2 ? 4 : 2 * n;
  slot_.allocate(cap_, "the edge set");
  std::uint64_t* const p = slot_.data();
  // The allocated words start uninitialised, so each slot has to be marked empty before any probe.
  for (std::uint64_t i = 0; i < cap_; ++i) p[i] = kEmpty;
}

bool edge_hash::contains(std::uint64_t w) const {
  for (std::uint64_t i = home(w);;) {
    const std::uint64_t x = slot_[i];
    if (x == w) return true;
    if (x == kEmpty) return false;
    if (++i == cap_) i = 0;
  }
}

// There is no check for room: callers keep the set within the n given to init.
bool edge_hash::insert(std::uint64_t w) {
  for (std::uint64_t i = home(w);;) {
    const std::uint64_t x = slot_[i];
    if (x == w) return false;
    if (x == kEmpty) {
      slot_[i] = w;
      return true;
    }
    if (++i == cap_) i = 0;
  }
}

void edge_hash::erase(std::uint64_t w) {
  // This search tests only for w and not for an empty slot, which is why w has to be present.
  std::uint64_t i = home(w);
  while (slot_[i] != w)
    if (++i == cap_) i = 0;
  // Walk the rest of the cluster: a word whose home slot does not lie
  // cyclically in (i, j] may fill the hole at i, which then moves to j.
  for (std::uint64_t j = i;;) {
    if (++j == cap_) j = 0;
    const std::uint64_t x = slot_[j];
    if (x == kEmpty) break;
    const std::uint64_t h = home(x);
    // The second form serves a walk that has wrapped past the end. With 10 slots, i = 8 and j = 1,
    // a word with home 9 or 0 stays, while one with home 8 moves into the hole, since probing from
    // 8 would stop there.
    const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
    if (!stays) {
      slot_[i] = x;
      i = j;
    }
  }
  // Only the final hole is emptied; the earlier ones were filled by the words shifted back.
  slot_[i] = kEmpty;
}

// ---- state -------------------------------------------------------------------

void build_swap_state(std::vector<node_t>& I, std::vector<node_t>& J, bool directed,
                      swap_state& s) {
  const std::uint64_t M = I.size();
  s.directed = directed;
  s.edges.allocate(M, "the edge list");
  for (std::uint64_t e = 0; e < M; ++e) {
    node_t u = I[e], v = J[e];
    if (u == v) {
      std::fprintf(stderr,
                   "Error: edge %llu is the self-loop %u %u: the graph must be simple -- "
                   "Exiting!!!\n",
                   (unsigned long long)e + 1, u, v);
      fatal_exit(STATUS_NOT_SIMPLE);
    }
    // One orientation per undirected edge, so that input lines "5 2" and "2 5" give the same word
    // and count as a repeat.
    if (!directed && u > v) std::swap(u, v);
    s.edges[e] = edge_word(u, v);
  }
  // The edge arrays go before the set comes: at most 24 bytes an edge.
  std::vector<node_t>().swap(I);
  // Swapping with an empty temporary gives the memory back, which clear() need not do.
  std::vector<node_t>().swap(J);
  s.present.init(M);
  for (std::uint64_t e = 0; e < M; ++e)
    if (!s.present.insert(s.edges[e])) {
      std::fprintf(stderr,
                   "Error: edge %llu (%u %u) repeats an earlier edge: the graph must be simple "
                   "-- Exiting!!!\n",
                   (unsigned long long)e + 1, edge_first(s.edges[e]), edge_second(s.edges[e]));
      fatal_exit(STATUS_NOT_SIMPLE);
    }
}

// ---- draws -------------------------------------------------------------------

std::uint64_t draw_edge_index(std::uint64_t M) { return edge_index_draw(M).next(); }

edge_index_draw::edge_index_draw(std::uint64_t M) : M_(M) {
  constexpr std::uint64_t kOne = (std::uint64_t)PLEXUS_RAND_MAX + 1;
  if (M <= kOne) {
    // Equals 2^31 mod M, the number of draws to discard. For M = 3 it is 2, which leaves
    // 2147483646 draws, exactly 715827882 for each index. M must not be 0 here.
    reject_below_ = (kOne - M) % M;
  } else {
    // kOne * kOne is 2^62 and fits the word. A nonzero limit_ is also what sends next() down the
    // two-draw path.
    limit_ = kOne * kOne - (kOne * kOne) % M;
  }
}

std::uint64_t edge_index_draw::next_wide() const {
  // Two draws make a number below 2^62; those at or above the largest
  // multiple of M below 2^62 are drawn again.
  constexpr std::uint64_t kOne = (std::uint64_t)PLEXUS_RAND_MAX + 1;
  std::uint64_t r;
  do {
    // The high part is drawn in a statement of its own: inside one expression the order of the two
    // calls would be unspecified, and a seed could give different results.
    const std::uint64_t hi = (std::uint64_t)plexus_rand();
    r = hi * kOne + (std::uint64_t)plexus_rand();
  } while (r >= limit_);
  return r % M_;
}

namespace {

// The random choices of one attempt, kept apart from the graph so that they can be drawn before
// earlier attempts have run.
struct attempt_draw {
  std::uint64_t i, j;
  bool flip;  // the second rewiring (undirected only)
};

inline attempt_draw draw_attempt(const edge_index_draw& M, bool directed) {
  attempt_draw d;
  d.i = M.next();
  d.j = M.next();
  // The directed mode makes no third draw, so the two modes use up the generator at different
  // rates.
  d.flip = directed ? false : ((plexus_rand() >> 30) & 1) != 0;
  return d;
}

// The two edges an attempt would make, from the words at its positions;
// false when one of them is a self-loop.
inline bool new_edges(std::uint64_t x, std::uint64_t y, bool flip, bool directed,
                      std::uint64_t& n1, std::uint64_t& n2) {
  // Edges 1-2 and 3-4 give 1-4 and 2-3 without flip, or 1-3 and 2-4 with it.
  const node_t a = edge_first(x), b = edge_second(x);
  node_t c = edge_first(y), d = edge_second(y);
  if (flip) std::swap(c, d);
  if (a == d || c == b) return false;
  if (directed) {
    // Each source keeps an outgoing edge and each target an incoming one, so both degrees are
    // preserved.
    n1 = edge_word(a, d);
    n2 = edge_word(c, b);
  } else {
    // The smaller label goes first again, as the set compares whole words.
    n1 = a < d ? edge_word(a, d) : edge_word(d, a);
    n2 = c < b ? edge_word(c, b) : edge_word(b, c);
  }
  return true;
}

// One attempt; true when the swap is made.
inline bool attempt(swap_state& s, const attempt_draw& d) {
  // A rejected attempt still counts as an attempt and leaves the state untouched.
  if (d.i == d.j) return false;
  std::uint64_t* const E = s.edges.data();
  const std::uint64_t x = E[d.i], y = E[d.j];
  std::uint64_t n1, n2;
  if (!new_edges(x, y, d.flip, s.directed, n1, n2)) return false;
  // Tested while x and y are still in the set, so edges sharing an end are refused when the swap
  // would only remake them: 1-2 and 1-4 would give 1-4 and 1-2.
  if (s.present.contains(n1) || s.present.contains(n2)) return false;
  // Removing both old words before adding the new ones keeps the set from growing beyond the M
  // words it has room for.
  s.present.erase(x);
  s.present.erase(y);
  s.present.insert(n1);
  s.present.insert(n2);
  E[d.i] = n1;
  E[d.j] = n2;
  return true;
}

}  // namespace

swap_counts swap_edges_simple(swap_state& s, std::uint64_t attempts) {
  swap_counts c;
  const std::uint64_t M = s.edges.size();
  // With no edges there is no index to draw, and the setup of the draw would divide by zero.
  if (M == 0) {
    c.attempts = attempts;
    return c;
  }
  const edge_index_draw pick(M);
  for (std::uint64_t t = 0; t < attempts; ++t) c.accepted += attempt(s, draw_attempt(pick, s.directed));
  c.attempts = attempts;
  return c;
}

swap_counts swap_edges(swap_state& s, std::uint64_t attempts) {
  // A block of draws, then the attempts of the block in order. The edge
  // words of attempt t + 2*kAhead are requested at step t, and the hash
  // slots of the edges that attempt t + kAhead would make are requested
  // from the words as they stand at step t (an earlier swap may still
  // change them: the request is only a hint, the attempt reads afresh).
  constexpr std::size_t kBlock = 4096, kAhead = 8;
  swap_counts c;
  const std::uint64_t M = s.edges.size();
  c.attempts = attempts;
  if (M == 0) return c;
  std::vector<attempt_draw> block(kBlock);
  const edge_index_draw pick(M);
  // This pointer stays good throughout, since attempts overwrite words in place and do not
  // reallocate the array.
  const std::uint64_t* const E = s.edges.data();
  for (std::uint64_t done = 0; done < attempts;) {
    // The last block may be short: 10000 attempts run as 4096, 4096 and 1808.
    const std::size_t n = (std::size_t)std::min<std::uint64_t>(kBlock, attempts - done);
    // Drawing ahead changes nothing in the result, because the choices depend only on the
    // generator, M and the mode.
    for (std::size_t t = 0; t < n; ++t) block[t] = draw_attempt(pick, s.directed);
    // The main loop requests edges only from attempt 16 of the block onwards, so the first 16 are
    // requested here.
    for (std::size_t t = 0; t < n && t < 2 * kAhead; ++t) {
      PLEXUS_PREFETCH(&E[block[t].i]);
      PLEXUS_PREFETCH(&E[block[t].j]);
    }
    for (std::size_t t = 0; t < n; ++t) {
      if (t + 2 * kAhead < n) {
        PLEXUS_PREFETCH(&E[block[t + 2 * kAhead].i]);
        PLEXUS_PREFETCH(&E[block[t + 2 * kAhead].j]);
      }
      if (t + kAhead < n) {
        const attempt_draw& f = block[t + kAhead];
        const std::uint64_t x = E[f.i], y = E[f.j];
        std::uint64_t n1, n2;
        // Attempts that already fail on their positions or on a self-loop do not reach the set, so
        // their slots are not requested.
        if (f.i != f.j && new_edges(x, y, f.flip, s.directed, n1, n2)) {
          s.present.prefetch(n1);
          s.present.prefetch(n2);
          s.present.prefetch(x);  // removed when the swap is made
          s.present.prefetch(y);
        }
      }
      c.accepted += attempt(s, block[t]);
    }
    done += n;
  }
  return c;
}

void write_swapped_edges(const swap_state& s, FILE* out) {
  OutBuf o(out);
  for (const std::uint64_t w : s.edges) {
    o.put_int(edge_first(w));
    o.put(' ');
    o.put_int(edge_second(w));
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("swapnull", {
      "Rewire a simple graph by double edge swaps, keeping the degree of every node "
      "(the Maslov-Sneppen null model).",
      "",
      "The input 'graph_in' is an edge list, one edge \"I J\" per line; \"-\" reads "
      "standard input. The graph must be simple: a self-loop or a repeated edge is an "
      "error (status 3).",
      "",
      "The program makes Q*M swap attempts, M being the number of edges (Q defaults to "
      "10). An attempt picks two edges a-b and c-d at random and replaces them by a-d "
      "and c-b, or by a-c and b-d; it is rejected when it would make a self-loop or an "
      "edge that is already there. With DIR the edges are directed: a->b and c->d "
      "become a->d and c->b, keeping every in- and out-degree.",
      "",
      "The rewired edge list is printed on standard output, one edge per line, in the "
      "order of the input edges; the number of attempts, of accepted swaps and the "
      "acceptance rate go to standard error. The seed is PLEXUS_SEED when it is set, "
      "else the time.",
  });
  std::printf("Usage: %s <graph_in> [<Q> [DIR]]\n\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  seed_from_clock();
  FILE* in = open_input(argv[1]);
  const double Q = argc > 2 ? arg_real(argv[2]) : kDefaultSwapsPerEdge;
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(Q >= 0) || !std::isfinite(Q)) {
    std::fprintf(stderr, "Error: Q (%s) must be a finite number, 0 or more -- Exiting!!!\n",
                 argv[2]);
    return STATUS_USAGE;
  }
  bool directed = false;
  if (argc > 3) {
    if (my_strcasecmp(argv[3], "DIR") != 0) {
      std::fprintf(stderr, "Error: unknown mode '%s' (the mode is DIR or nothing) -- Exiting!!!\n",
                   argv[3]);
      return STATUS_USAGE;
    }
    directed = true;
  }
  swap_state s;
  {
    std::vector<node_t> I, J;
    read_edge_arrays(in, I, J);
    std::fclose(in);
    build_swap_state(I, J, directed, s);
  }
  // The fraction is dropped in the conversion below: Q = 0.5 with 5 edges gives 2.5, hence 2
  // attempts.
  const long double want = (long double)Q * (long double)s.edges.size();
  // Checked before the conversion, since turning a value too large for 64 bits into an integer is
  // undefined.
  if (want >= 18446744073709551615.0L) {
    std::fprintf(stderr, "Error: Q (%s) times %llu edges is too many attempts -- Exiting!!!\n",
                 argv[2], (unsigned long long)s.edges.size());
    return STATUS_USAGE;
  }
  const swap_counts c = swap_edges(s, (std::uint64_t)want);
  write_swapped_edges(s, stdout);
  // The counts go to standard error so that standard output holds edges only; with zero attempts
  // the rate is printed as 0 and no division is made.
  std::fprintf(stderr, "Attempts: %llu  Accepted: %llu  Acceptance rate: %.6f\n",
               (unsigned long long)c.attempts, (unsigned long long)c.accepted,
               c.attempts ? (double)c.accepted / (double)c.attempts : 0.0);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

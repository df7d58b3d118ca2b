// swapnull: degree-preserving rewiring of a simple graph by double edge
// swaps (the Maslov-Sneppen chain). Every node keeps its degree (its in- and
// out-degree in the directed mode) and the graph stays simple.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "pages.h"
#include "rng.h"
#include "types.h"
#include "lowlevel.h"

// The input graph has a self-loop or a repeated edge.
inline constexpr int STATUS_NOT_SIMPLE = 3;

// Swap attempts per edge when the command line gives none.
inline constexpr double kDefaultSwapsPerEdge = 10.0;

// An edge as one 64-bit word: the first label in the high half, the second
// in the low half. Undirected edges are kept with the smaller label first,
// so that one pair has one word.
inline std::uint64_t edge_word(node_t u, node_t v) { return ((std::uint64_t)u << 32) | v; }
inline node_t edge_first(std::uint64_t w) { return (node_t)(w >> 32); }
inline node_t edge_second(std::uint64_t w) { return (node_t)w; }

// n 64-bit words in pages of their own, advised for huge pages: the swaps
// touch them at random, and small pages would cost a translation miss on
// nearly every touch. The words are not initialised.
class word_array {
 public:
  void allocate(std::uint64_t n, const char* what) {
    pages_ = std::make_unique<Pages<std::uint64_t>>(n, what, PageSize::huge);
    n_ = n;
  }
  std::uint64_t* data() { return n_ ? pages_->data() : nullptr; }
  const std::uint64_t* data() const { return n_ ? pages_->data() : nullptr; }
  std::uint64_t size() const { return n_; }
  std::uint64_t& operator[](std::uint64_t k) { return pages_->data()[k]; }
  std::uint64_t operator[](std::uint64_t k) const { return pages_->data()[k]; }
  const std::uint64_t* begin() const { return data(); }
  const std::uint64_t* end() const { return data() + n_; }
  bool operator==(const word_array& o) const {
    if (n_ != o.n_) return false;
    for (std::uint64_t k = 0; k < n_; ++k)
      if ((*this)[k] != o[k]) return false;
    return true;
  }

 private:
  std::unique_ptr<Pages<std::uint64_t>> pages_;
  std::uint64_t n_ = 0;
};

// A set of edge words: open addressing with linear probing in a flat table
// of 2n slots for n words (load at most 1/2), the home slot taken from the
// high bits of a mixed word times the table size, removal by shifting the
// rest of the cluster back (no tombstones). Insert, lookup and removal cost
// O(1) expected, whatever the degrees of the endpoints. 16 bytes per word.
class edge_hash {
 public:
  // Room for n words; the set is empty.
  void init(std::uint64_t n);
  bool contains(std::uint64_t w) const;
  // False when w is already there.
  bool insert(std::uint64_t w);
  // w must be in the set.
  void erase(std::uint64_t w);
  // Asks the memory system for the home slot of w ahead of its use.
  void prefetch(std::uint64_t w) const { PLEXUS_PREFETCH(slot_.data() + home(w)); }

 private:
  static constexpr std::uint64_t kEmpty = ~(std::uint64_t)0;  // no label is 2^32 - 1
  std::uint64_t home(std::uint64_t w) const {
    w ^= w >> 31;
    w *= 0x9E3779B97F4A7C15ull;
    w ^= w >> 29;
    return (std::uint64_t)(((unsigned __int128)w * cap_) >> 64);
  }
  word_array slot_;
  std::uint64_t cap_ = 0;
};

// The state of the chain: the edges in input order (position e holds the
// edge that has taken the place of input edge e) and the set of them.
struct swap_state {
  bool directed = false;
  word_array edges;
  edge_hash present;
};

struct swap_counts {
  std::uint64_t attempts = 0;
  std::uint64_t accepted = 0;
};

// Builds the state from the edges I[e] -> J[e] and releases I and J. A
// self-loop or an edge that occurs twice (in either orientation when
// undirected) ends the process with a message naming it and
// STATUS_NOT_SIMPLE.
void build_swap_state(std::vector<node_t>& I, std::vector<node_t>& J, bool directed,
                      swap_state& s);

// Uniform draws below M (M >= 1) from the library's generator, every index
// equally likely. For M <= RAND_MAX + 1, one draw r gives the index
// floor(r * M / 2^31), r being drawn again while the low 31 bits of r * M
// fall below (2^31 - M) mod M (the multiply-and-shift of Lemire, with no
// division on the way); beyond, two draws make a number below 2^62, drawn
// again at or above the largest multiple of M, taken modulo M.
class edge_index_draw {
 public:
  explicit edge_index_draw(std::uint64_t M);
  std::uint64_t next() const {
    if (limit_ != 0) return next_wide();
    for (;;) {
      const std::uint64_t m = (std::uint64_t)plexus_rand() * M_;
      if ((m & 0x7FFFFFFF) >= reject_below_) return m >> 31;
    }
  }

 private:
  std::uint64_t next_wide() const;
  std::uint64_t M_;
  std::uint64_t reject_below_ = 0;
  std::uint64_t limit_ = 0;  // two-draw form when not 0
};

// One draw of edge_index_draw(M).
std::uint64_t draw_edge_index(std::uint64_t M);

// `attempts` swap attempts. Each draws two edge positions i and j and, in
// the undirected mode, one more draw whose bit 30 chooses the rewiring:
// edges a-b (at i) and c-d (at j) become a-d and c-b (bit 0) or a-c and
// d-b (bit 1); in the directed mode a->b and c->d become a->d and c->b.
// An attempt is rejected when i = j, when a new edge would be a self-loop,
// or when a new edge is already in the graph. Accepted swaps replace the
// two edges in their positions.
//
// swap_edges_simple does one attempt after the other; swap_edges draws
// the positions of a block of attempts first and fetches the edges and the
// hash slots of the attempts a few steps ahead while it works on the
// current one. The draws, the order of the attempts and the result are
// the same.
swap_counts swap_edges_simple(swap_state& s, std::uint64_t attempts);
swap_counts swap_edges(swap_state& s, std::uint64_t attempts);

// "%d %d\n" per edge in position order (undirected: smaller label first).
void write_swapped_edges(const swap_state& s, FILE* out);

void usage(char** argv);

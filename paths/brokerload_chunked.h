// The chunked sweep of brokerload: one source of Brandes' algorithm over
// neighbour lists padded to whole chunks, scanned without a branch per
// neighbour. Private to the program and its tests; docs/brokerload.md has
// the layout and the reasons.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "types.h"

class ChunkedSweep {
 public:
  // Neighbours examined per step of the scan; every list is padded to a
  // multiple of this with labels that the search never follows.
  static constexpr unsigned kChunk = 4;

  enum class Outcome { done, no_room, overflow };

  // Copies the lists of the graph (N nodes, offsets r, lists J) into the
  // padded form and allocates the search arrays: O(N + entries) memory,
  // fixed for the whole run.
  ChunkedSweep(node_t N, const node_t* J, const offset_t* r);

  // A sweep with search arrays of its own over the padded lists of
  // `lists`, which must outlive it: one per thread, the lists held once.
  struct SharedLists {};
  ChunkedSweep(const ChunkedSweep& lists, SharedLists);

  // The dependencies of source s, added into result (N entries), when the
  // outcome is done. Otherwise nothing is added: no_room when the recorded
  // predecessors of s would not fit in min(edges, 4N) + 1 entries (checked
  // node by node, before each scan), overflow when a path count passes the
  // double range. Either way the arrays are ready for the next source.
  Outcome add_source(node_t s, double* result);

 private:
  // One chunk of a list in the scan order of a level: where it starts in
  // the padded lists, and the node it belongs to, already shifted to the
  // high half of an entry.
  struct Piece {
    std::size_t at;
    std::uint64_t node;
  };
  struct PathData {
    double sigma;  // shortest paths from the source
    double delta;  // dependency of the source on the node
  };

  template <class Label, class Entry>
  Outcome run(const Label* lists, Entry* entry, node_t s, double* result);
  template <class Label, class Entry, bool kCheckRoom>
  std::size_t search(const Label* lists, Entry* entry, node_t s, bool& fits);
  template <class Entry>
  void count_paths(const Entry* entry, node_t s);
  template <class Entry>
  bool accumulate(const Entry* entry);
  void finish(std::size_t R, double* result);
  void clear_levels(std::size_t R);
  void allocate_search(std::size_t slots);

  node_t N_;
  const offset_t* r_;              // the real lists' offsets, for the degrees
  bool narrow_;                    // labels (and padding) below 2^16: 16-bit lists
  std::vector<node_t> lists_;      // the padded lists, back to back
  std::vector<std::uint16_t> narrow_lists_;
  std::vector<std::size_t> start_; // list of u: lists_[start_[u] .. start_[u + 1])
  // The lists searched: this sweep's own, or those of the sweep it shares.
  const node_t* lists_at_ = nullptr;
  const std::uint16_t* narrow_at_ = nullptr;
  const std::size_t* start_at_ = nullptr;
  std::vector<std::uint8_t> level_;
  std::vector<node_t> queue_;
  std::vector<Piece> pieces_;  // the chunks of the level being scanned
  // (node << 32) | predecessor, in scan order; (node << 16) | predecessor
  // in narrow_entry_ for the 16-bit lists.
  std::vector<std::uint64_t> entry_;
  std::vector<std::uint32_t> narrow_entry_;
  std::vector<PathData> pd_;
  std::size_t room_;     // entries a source may record
  bool check_room_;      // whether a scan can meet a node that would not fit
  std::size_t entries_;  // entries of the current source
};

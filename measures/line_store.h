// The labels of the lines of an edge list counted on all threads of the
// run, the lines kept on request.
//
// The reader hands its lines over on one thread. Counting them there costs
// a cache access per label on that thread, and keeping them costs a page
// fault per 4 KiB of fresh memory there, while the other threads wait for
// the next buffer to parse. Here the calling thread only copies the lines
// into a staging area that it reuses; when the area is full, the threads
// take a share of it each, count its labels into
// counters of their own (RangeCounts) and, when the lines are kept, copy
// them into their place, taking the fresh pages there. The counters are
// added label by label at the end. Counts are integers, so the result does
// not depend on how the lines were shared out.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fail.h"
#include "pages.h"
#include "range_counts.h"
#include "threads.h"
#include "types.h"

// How the labels of a line are counted.
enum class LineCount {
  ends,  // both ends alike: the degrees of an undirected graph (kvec's)
  arcs,  // the tails and the heads apart: out- and in-degrees
};

class ParallelLineCounts {
 public:
  // Lines a staging round: 8 MiB of labels, so that a round's counting
  // outweighs the cost of waking the threads for it.
  static constexpr std::size_t kStage = std::size_t(1) << 20;
  // The most parts of counters. A round's counting is short; more parts
  // mean more counters to add up at the end and more threads to wait for in
  // every round, which cost more than they save. It also bounds the memory:
  // at most 1.5 bytes a label, column and part.
  static constexpr std::size_t kMaxParts = 4;
  // The lines of one round kept, in pages mapped for them alone.
  struct Chunk {
    node_t I[kStage];
    node_t J[kStage];
  };

  ParallelLineCounts(LineCount how, bool keep)
      : how_(how), keep_(keep), columns_(how == LineCount::arcs ? 2 : 1) {
    grow_or_die([&] { stage_.reset(new Chunk); }, "the edges", sizeof(Chunk));
    const std::size_t parts =
        std::min<std::size_t>((thread_count() + columns_ - 1) / columns_, kMaxParts);
    resize_or_die(parts_, std::max<std::size_t>(parts, 1), "the degree sequence");
  }

  // The lines i[k] -> j[k], k < n.
  void add(const node_t* i, const node_t* j, std::size_t n) {
    node_t top = maxl_;
    for (std::size_t k = 0; k < n; ++k) top = std::max(top, std::max(i[k], j[k]));
    maxl_ = top;
    while (n) {
      const std::size_t k = std::min(n, kStage - fill_);
      std::memcpy(stage_->I + fill_, i, k * sizeof(node_t));
      std::memcpy(stage_->J + fill_, j, k * sizeof(node_t));
      fill_ += k;
      i += k;
      j += k;
      n -= k;
      if (fill_ == kStage) flush();
    }
  }

  // Counts the lines still staged, calls size(L) with L the largest label
  // plus one (0 without lines), then put(v, a, b) once for every label
  // v < L, on any thread and in any order, each label from one thread
  // only: a is the count of v among the ends (ends) or the tails (arcs), b
  // its count among the heads (arcs; 0 for ends). Returns L.
  template <class Size, class Put>
  std::uint64_t finish(Size&& size, Put&& put) {
    flush();
    const std::uint64_t L = lines_ ? (std::uint64_t)maxl_ + 1 : 0;
    size(L);
    if (!L) return 0;
    // Every buffered label counted.
    const unsigned columns = columns_;
    run_on_threads([&](unsigned t, unsigned T) {
      for (std::size_t x = t; x < columns * parts_.size(); x += T)
        parts_[x / columns].c[x % columns].settle();
    });
    // The notes of every part, each worth 256, sorted so that the thread
    // that adds a label's counts finds its notes.
    std::vector<node_t> notes[2];
    for (unsigned x = 0; x < columns; ++x) {
      for (const Part& p : parts_) {
        const std::vector<node_t>& w = p.c[x].wrapped();
        grow_or_die([&] { notes[x].insert(notes[x].end(), w.begin(), w.end()); },
                    "the degree sequence", (notes[x].size() + w.size()) * sizeof(node_t));
      }
      std::sort(notes[x].begin(), notes[x].end());
    }
    parallel_ranges(L, 1 << 16, [&](std::size_t b, std::size_t end) {
      std::vector<node_t>::const_iterator note[2];
      for (unsigned x = 0; x < 2; ++x)
        note[x] = std::lower_bound(notes[x].begin(), notes[x].end(), (node_t)b);
      for (std::size_t v = b; v < end; ++v) {
        std::uint64_t k[2] = {0, 0};
        for (unsigned x = 0; x < columns; ++x) {
          for (const Part& p : parts_)
            if (v < p.c[x].covered()) k[x] += p.c[x].low()[v];
          while (note[x] != notes[x].end() && *note[x] == v) {
            k[x] += 256;
            ++note[x];
          }
        }
        put(v, (offset_t)k[0], (offset_t)k[1]);
      }
    });
    return L;
  }

  // The kept lines, in input order: chunk c holds size(c) of them.
  std::size_t chunks() const { return kept_.size(); }
  const Chunk& chunk(std::size_t c) const { return *kept_[c]->data(); }
  std::size_t size(std::size_t c) const { return kept_sizes_[c]; }

 private:
  // Each column's counters on cache lines of their own: the two columns of
  // a part are counted on two threads.
  struct alignas(128) Column : RangeCounts {};
  struct Part {
    Column c[2];  // the ends or tails, the heads
  };

  // Counts (and keeps) the staged lines: one task a part and column, a
  // thread counting one column of a share of the lines into one part's
  // counters, which so stay in its own cache. A part covers the labels of
  // the lines it has counted, at about 1.5 bytes a label and column; no
  // more parts take a round than the lines read so far pay for at 8 bytes
  // a line, so that the counters' memory stays within that of one part
  // and that of the lines.
  void flush() {
    const std::size_t n = fill_;
    if (!n) return;
    const unsigned columns = columns_;
    const std::uint64_t L = (std::uint64_t)maxl_ + 1;
    std::uint64_t afford = 8 * (lines_ + n) / ((L + L / 2) * columns);
    std::size_t parts = (std::size_t)std::clamp<std::uint64_t>(afford, 1, parts_.size());
    if (n < 4096) parts = 1;  // a last few lines are not worth a round on many threads
    const std::size_t tasks = parts * columns;
    node_t* keepI = nullptr;
    node_t* keepJ = nullptr;
    if (keep_) {
      grow_or_die([&] { kept_.reserve(kept_.size() + 1); kept_sizes_.reserve(kept_.size() + 1); },
                  "the edges", (kept_.size() + 1) * 2 * sizeof(void*));
      // From the second chunk on, huge pages: a few faults a chunk instead
      // of one per 4 KiB (the first stays small for a short list).
      const PageSize size = kept_.empty() ? PageSize::small : PageSize::huge;
      grow_or_die([&] { kept_.emplace_back(new Pages<Chunk>(1, "the edges", size)); },
                  "the edges", sizeof(Chunk));
      kept_sizes_.push_back(n);
      keepI = kept_.back()->data()->I;
      keepJ = kept_.back()->data()->J;
    }
    run_on_threads(
        [&](unsigned t, unsigned T) {
          for (std::size_t x = t; x < tasks; x += T) {
            const std::size_t p = x / columns;
            const unsigned col = (unsigned)(x % columns);
            const Share s = share_of(n, (unsigned)p, (unsigned)parts);
            const node_t* I = stage_->I + s.begin;
            const node_t* J = stage_->J + s.begin;
            const std::size_t m = s.end - s.begin;
            if (!m) continue;
            // The largest label of what this task counts.
            node_t top = 0;
            if (how_ == LineCount::ends) {
              for (std::size_t k = 0; k < m; ++k) top = std::max(top, std::max(I[k], J[k]));
            } else {
              const node_t* V = col ? J : I;
              for (std::size_t k = 0; k < m; ++k) top = std::max(top, V[k]);
            }
            RangeCounts& c = parts_[p].c[col];
            c.cover(top);
            if (how_ == LineCount::ends)
              c.add_edges(I, J, m);
            else
              c.add_labels(col ? J : I, m);
            if (keepI) {
              if (col == 0 || columns == 1) std::memcpy(keepI + s.begin, I, m * sizeof(node_t));
              if (col == 1 || columns == 1) std::memcpy(keepJ + s.begin, J, m * sizeof(node_t));
            }
          }
        },
        (unsigned)std::min<std::size_t>(tasks, kMaxThreads));
    lines_ += n;
    fill_ = 0;
  }

  LineCount how_;
  bool keep_;
  unsigned columns_;
  std::unique_ptr<Chunk> stage_;
  std::size_t fill_ = 0;
  std::uint64_t lines_ = 0;
  node_t maxl_ = 0;
  std::vector<Part> parts_;
  std::vector<std::unique_ptr<Pages<Chunk>>> kept_;
  std::vector<std::size_t> kept_sizes_;
};

#include "kvec_w.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <utility>

#include "banner.h"
#include "cache_budget.h"
#include "edge_bulk.h"
#include "edge_scan.h"
#include "fail.h"
#include "lowlevel.h"
#include "slap.h"
#include "parallel_lines.h"
#include "textout.h"
#include "threads.h"

void print_kvec_w(FILE* out, const offset_t* r_slap, const double* W_slap, node_t N) {
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int(r_slap[i + 1] - r_slap[i]);
    o.put(' ');
    o.put_g(strength(r_slap, W_slap, (int)i), 18);
    o.put('\n');
  }
}

namespace {

// The list of node v holds first the entries of the edges that name v
// first, then those of the edges that name it second, each in file order.
// Summing in that order without building the lists: while reading, every
// edge leaves a forward entry (weight for its first end) and a backward
// entry (weight for its second end) in the streams of the nodes' ranges of
// 2^15 labels. A range's forward entries are added to its sums whenever
// kFlushAt of them have gathered (nothing that comes later in the sum of
// any node of the range, its backward entries, has been added yet), and
// their chunks are written again; the backward entries stay until the
// input ends, when each range adds the rest of its forward stream, then
// its backward stream, in order. One range of degrees and strengths stays
// in the nearest caches while its entries are added, where adding in file
// order would jump across all N strengths.
// A range's degrees and strengths (12 bytes a label) take at most the
// second-level cache while its entries are added: 2^15 labels, 384 KiB.
constexpr unsigned kRangeBits = cache_budget::range_bits_within(cache_budget::kL2Bytes, sizeof(offset_t) + sizeof(double));
constexpr node_t kRangeMask = (node_t(1) << kRangeBits) - 1;

// An entry is 32 bits: the label's offset within its range in the low 15,
// and above them the weight as a mantissa m below kEscape, the weight
// being m / 10^nf with the one nf of the run (that of the first weight
// read: 0 for integers and absent weights, 4 for "9.7130"). Decoding
// divides the same exact double by the same power of ten as the parser,
// so it gives the same double. Any other weight is kEscape, with its
// double in the stream's escapes, in the same order.
constexpr std::uint32_t kEscape = (std::uint32_t(1) << (32 - kRangeBits)) - 1;

struct WeightForm {
  std::uint32_t nf = 0;  // the fraction digits of every weight with a mantissa
  double scale = 1.0;    // 10^nf
  explicit WeightForm(std::uint32_t code) {
    if (code != kWeightEscape) nf = code & 15;
    scale = kWeightScale[nf];
  }
  // The weight field of an entry for the weight of code c.
  std::uint32_t field(std::uint32_t c) const {
    return (c & 15) == nf && (c >> 4) < kEscape ? c >> 4 : kEscape;
  }
};

// The weight of an edge from its code and the double beside it, which the
// scan fills in only for a weight without a code.
inline double weight_of(std::uint32_t code, double w) {
  return code == kWeightEscape ? w : weight_of_code(code);
}

// Memory for the chunks, taken from large regions in order. The regions
// are written through in order, so they come in small pages (fresh huge
// pages cost more at their first write: er100m 2.29 -> 1.91 s), taken
// 2 MB at a time as the chunks reach them (take_pages_now).
class ChunkArena {
 public:
  ChunkArena() = default;
  // Taking `step` bytes at a time: the arenas of many threads, each its
  // share of the entries, take smaller steps, so that the pages taken and
  // not yet written stay few.
  explicit ChunkArena(std::size_t step) : step_(step) {}
  ChunkArena(const ChunkArena&) = delete;
  ChunkArena& operator=(const ChunkArena&) = delete;
  ~ChunkArena() {
    for (char* r : regions_) huge_pages_unmap(r, kRegion);
  }
  char* take(std::size_t bytes) {
    if (bytes > left_) {
      regions_.reserve(regions_.size() + 1);  // may throw before the region exists
      cur_ = (char*)small_pages_map(kRegion, false);
      if (!cur_) fatal_nomem("the edge list", kRegion);
      regions_.push_back(cur_);
      left_ = kRegion;
      taken_ = cur_;
    }
    char* p = cur_;
    cur_ += bytes;
    left_ -= bytes;
    if (cur_ > taken_) {
      // Whole steps up to the chunk's end, at most the rest of the region.
      const std::size_t want = ((std::size_t)(cur_ - taken_) + step_ - 1) / step_ * step_;
      const std::size_t step = std::min(want, (std::size_t)(cur_ + left_ - taken_));
      take_pages_now(taken_, step);
      taken_ += step;
    }
    return p;
  }

 private:
  static constexpr std::size_t kRegion = std::size_t(32) << 20;
  std::size_t step_ = std::size_t(2) << 20;
  std::vector<char*> regions_;
  char* cur_ = nullptr;
  std::size_t left_ = 0;
  char* taken_ = nullptr;  // the pages of the region below this are taken
};

// Doubles in chunks from the arena, read back in order: the weights of a
// range's backward entries that have no mantissa.
struct DoubleStream {
  static constexpr std::size_t kFirst = 16, kLargest = 4096;
  std::vector<std::pair<double*, std::size_t>> chunks;
  double* at = nullptr;  // next free slot of the last chunk
  double* end = nullptr;

  __attribute__((noinline)) void push(double x, ChunkArena& arena) {
    if (at == end) {
      const std::size_t cap = chunks.empty() ? kFirst : std::min(2 * chunks.back().second, kLargest);
      at = (double*)arena.take(cap * sizeof(double));
      end = at + cap;
      push_back_or_die(chunks, std::make_pair(at, cap), "the edge list");
    }
    *at++ = x;
  }
  // Reads the doubles back in the order they came.
  class Reader {
   public:
    explicit Reader(const DoubleStream& s) : s_(s) {}
    double next() {
      if (x_ == n_) {
        const auto& c = s_.chunks[c_++];
        p_ = c.first;
        n_ = &c == &s_.chunks.back() ? (std::size_t)(s_.at - c.first) : c.second;
        x_ = 0;
      }
      return p_[x_++];
    }

   private:
    const DoubleStream& s_;
    std::size_t c_ = 0, x_ = 0, n_ = 0;
    const double* p_ = nullptr;
  };
};

// The degrees and strengths, grown by whole ranges as larger labels come.
struct Sums {
  std::vector<offset_t> d;
  std::vector<double> s;
  void cover(std::size_t ranges) {
    resize_or_die(d, ranges << kRangeBits, "the degree sequence");
    resize_or_die(s, ranges << kRangeBits, "the strengths");
  }
};

// Adds the n entries at e to the degrees and strengths of one range, in
// order, taking the weights without a mantissa from `escape` in turn.
template <class Escapes>
inline void add_entries(const std::uint32_t* e, std::size_t n, double scale, offset_t* d,
                        double* s, Escapes&& escape) {
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint32_t o = e[x] & kRangeMask, m = e[x] >> kRangeBits;
    const double w = m == kEscape ? escape() : (double)m / scale;
    ++d[o];
    s[o] += w;
  }
}

// Requests the line two ahead of a stream's end for writing: some 60
// streams grow at once, and an entry that starts a line no longer waits
// for it. Past the end of a chunk the request only costs a line.
inline void prefetch_ahead(const std::uint32_t* at) { PLEXUS_PREFETCH_W(at + 32); }

// The entries bound for one range, in chunks of 64 entries at first,
// doubling up to kLargest, so that a sparse range costs little.
struct EntryStream {
  static constexpr std::size_t kFirst = 64, kLargest = 8192;
  std::uint32_t* at = nullptr;  // next free slot of the last chunk
  std::uint32_t* end = nullptr;
  std::vector<std::pair<std::uint32_t*, std::size_t>> chunks;

  std::size_t next_cap() const {
    return chunks.empty() ? kFirst : std::min(2 * chunks.back().second, kLargest);
  }
  void start_chunk(std::uint32_t* m, std::size_t cap) {
    push_back_or_die(chunks, std::make_pair(m, cap), "the edge list");
    at = m;
    end = m + cap;
  }
  std::size_t count(const std::pair<std::uint32_t*, std::size_t>& c) const {
    return &c == &chunks.back() ? (std::size_t)(at - c.first) : c.second;
  }
};

// A range's forward entries, added to its sums every kFlushAt entries; the
// chunks of kLargest entries go back to a pool, so that the forward entries
// take memory in proportion to the number of ranges, not of edges.
struct ForwardStream : EntryStream {
  static constexpr std::size_t kFlushAt = 65536;
  std::size_t held = 0;  // entries in the full chunks
  std::vector<double> escapes;

  struct Shared {
    ChunkArena& arena;
    std::vector<std::uint32_t*> pool;
    Sums& sums;
    const WeightForm& form;  // the run's, fixed by the first batch
  };

  __attribute__((always_inline)) void push(std::uint32_t entry, std::uint32_t code,
                                           const double& w, std::size_t r, Shared& sh) {
    if (at == end) next_chunk(r, sh);
    *at++ = entry;
    prefetch_ahead(at);
    if (entry >> kRangeBits == kEscape) [[unlikely]]
      push_back_or_die(escapes, weight_of(code, w), "the edge list");
  }
  __attribute__((noinline)) void next_chunk(std::size_t r, Shared& sh) {
    if (!chunks.empty()) held += chunks.back().second;
    std::size_t cap = next_cap();
    if (held >= kFlushAt) {
      add_to(r, sh);
      cap = kLargest;
    }
    std::uint32_t* m;
    if (cap == kLargest && !sh.pool.empty()) {
      m = sh.pool.back();
      sh.pool.pop_back();
    } else {
      m = (std::uint32_t*)sh.arena.take(cap * sizeof(std::uint32_t));
    }
    start_chunk(m, cap);
  }
  // Adds the entries held to the sums of range r and empties the stream.
  void add_to(std::size_t r, Shared& sh) {
    offset_t* const d = sh.sums.d.data() + (r << kRangeBits);
    double* const s = sh.sums.s.data() + (r << kRangeBits);
    // The range's sums have mostly left the caches since its last turn:
    // requested in order first, they come at the memory's full speed.
    for (std::size_t x = 0; x < (std::size_t(1) << kRangeBits); x += 64 / sizeof *d)
      PLEXUS_PREFETCH_W(d + x);
    for (std::size_t x = 0; x < (std::size_t(1) << kRangeBits); x += 64 / sizeof *s)
      PLEXUS_PREFETCH_W(s + x);
    const double* esc = escapes.data();
    for (const auto& c : chunks) {
      add_entries(c.first, count(c), sh.form.scale, d, s, [&] { return *esc++; });
      if (c.second == kLargest) push_back_or_die(sh.pool, c.first, "the edge list");
    }
    chunks.clear();
    escapes.clear();
    held = 0;
    at = end = nullptr;
  }
};

// A range's backward entries, kept until the input ends.
struct BackwardStream : EntryStream {
  DoubleStream escapes;

  // Chunks of at most Largest entries.
  template <std::size_t Largest = kLargest>
  __attribute__((always_inline)) void push(std::uint32_t entry, std::uint32_t code,
                                           const double& w, ChunkArena& arena) {
    if (at == end) {
      const std::size_t cap = std::min(next_cap(), Largest);
      start_chunk((std::uint32_t*)arena.take(cap * sizeof(std::uint32_t)), cap);
    }
    *at++ = entry;
    prefetch_ahead(at);
    if (entry >> kRangeBits == kEscape) [[unlikely]]
      escapes.push(weight_of(code, w), arena);
  }
  void add_to(offset_t* d, double* s, double scale) const {
    DoubleStream::Reader esc(escapes);
    for (const auto& c : chunks) add_entries(c.first, count(c), scale, d, s, [&] { return esc.next(); });
  }
};


// The reader on every thread. The threads that parse the file leave their
// edges' forward and backward entries (coded as above) in streams of their
// own, one pair per range, and mark in each range where every batch's
// entries begin, with the batch's key (its place in the input). The lines
// the walk reads itself (the calling thread's serial batches) go to one
// more part of the same kind. Nothing is added while reading: afterwards
// each range is taken by one thread, which adds the range's forward
// entries of every part, batch by batch in key order, then its backward
// entries the same way, so that every strength is the sum of the same
// doubles in the same order as on one thread.
struct Mark {
  std::uint64_t key;
  std::uint64_t fpos, bpos;  // the entries of the range's streams before the batch
};

// The largest chunk of a part's stream: every part has two streams a range
// with a last chunk part filled, and the arena has taken its pages.
constexpr std::size_t kLaneChunk = 2048;

struct Lane {
  BackwardStream fw, bw;  // kept whole; the forward ones too
  std::uint64_t nf = 0, nb = 0;
  std::uint64_t last = 0;  // the number of the last batch marked here
  std::vector<Mark> marks;
};

struct alignas(128) Part {
  ChunkArena arena{std::size_t(1) << 18};
  WeightForm form{kWeightEscape};
  bool any = false;
  node_t maxl = 0;
  std::uint64_t batch = 0;
  std::vector<Lane> lanes;
};

// Reads the entries of one stream in order, n at a time.
class StreamCursor {
 public:
  explicit StreamCursor(const BackwardStream& s) : s_(s), esc_(s.escapes) {}
  void add(std::uint64_t n, double scale, offset_t* d, double* sum) {
    while (n) {
      const auto& c = s_.chunks[ci_];
      const std::size_t have = s_.count(c) - xi_;
      const std::size_t take = (std::size_t)std::min<std::uint64_t>(n, have);
      add_entries(c.first + xi_, take, scale, d, sum, [&] { return esc_.next(); });
      xi_ += take;
      n -= take;
      if (xi_ == s_.count(c)) {
        ++ci_;
        xi_ = 0;
      }
    }
  }

 private:
  const BackwardStream& s_;
  DoubleStream::Reader esc_;
  std::size_t ci_ = 0, xi_ = 0;
};

class OrderedSink {
 public:
  void threads(unsigned T) {
    grow_or_die([&] {
      parts_.resize(T + 1);
      for (auto& p : parts_) p.reset(new Part);
    }, "the edge list", (T + 1) * sizeof(Part));
  }
  void done(unsigned) {}
  void bulk(unsigned t, std::uint64_t key, const node_t* i, const node_t* j, const double* w,
            const std::uint32_t* c, std::size_t n) {
    take(*parts_[t], key, i, j, w, c, n);
  }
  void serial(std::uint64_t key, const node_t* i, const node_t* j, const double* w,
              const std::uint32_t* c, std::size_t n) {
    take(*parts_.back(), key, i, j, w, c, n);
  }

  // Adds every range's entries in input order; returns the largest label.
  node_t sum(Sums& sums) const {
    std::size_t R = 0;
    node_t maxl = 0;
    for (const auto& p : parts_) {
      R = std::max(R, p->lanes.size());
      if (p->any) maxl = std::max(maxl, p->maxl);
    }
    sums.cover(R);
    std::atomic<std::size_t> next{0};
    run_on_threads(
        [&](unsigned, unsigned) {
          std::vector<StreamCursor> cur;
          std::vector<const Part*> who;
          std::vector<std::size_t> head;
          for (;;) {
            const std::size_t r = next.fetch_add(1, std::memory_order_relaxed);
            if (r >= R) break;
            offset_t* const d = sums.d.data() + (r << kRangeBits);
            double* const s = sums.s.data() + (r << kRangeBits);
            for (int backward = 0; backward < 2; ++backward) {
              cur.clear();
              who.clear();
              for (const auto& p : parts_) {
                if (p->lanes.size() <= r || p->lanes[r].marks.empty()) continue;
                who.push_back(p.get());
                cur.emplace_back(backward ? p->lanes[r].bw : p->lanes[r].fw);
              }
              head.assign(who.size(), 0);
              for (;;) {
                std::size_t best = who.size();
                std::uint64_t bk = 0;
                for (std::size_t x = 0; x < who.size(); ++x) {
                  const auto& mk = who[x]->lanes[r].marks;
                  if (head[x] < mk.size() && (best == who.size() || mk[head[x]].key < bk)) {
                    best = x;
                    bk = mk[head[x]].key;
                  }
                }
                if (best == who.size()) break;
                const Lane& L = who[best]->lanes[r];
                const std::size_t h = head[best]++;
                const bool last = h + 1 == L.marks.size();
                const std::uint64_t n =
                    backward ? (last ? L.nb : L.marks[h + 1].bpos) - L.marks[h].bpos
                             : (last ? L.nf : L.marks[h + 1].fpos) - L.marks[h].fpos;
                cur[best].add(n, who[best]->form.scale, d, s);
              }
            }
          }
        },
        thread_count());
    return maxl;
  }

 private:
  static void take(Part& p, std::uint64_t key, const node_t* i, const node_t* j, const double* w,
                   const std::uint32_t* c, std::size_t n) {
    if (!n) return;
    if (!p.any) p.form = WeightForm(c[0]);
    const node_t mx = batch_max_label(i, j, n, p.any ? p.maxl : 0);
    if ((std::size_t)(mx >> kRangeBits) >= p.lanes.size())
      grow_or_die([&] { p.lanes.resize((std::size_t)(mx >> kRangeBits) + 1); }, "the edge list",
                  ((std::size_t)(mx >> kRangeBits) + 1) * sizeof(Lane));
    p.maxl = mx;
    p.any = true;
    const std::uint64_t b = ++p.batch;
    Lane* const lanes = p.lanes.data();
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t field = p.form.field(c[k]) << kRangeBits;
      Lane& F = lanes[i[k] >> kRangeBits];
      if (F.last != b) {
        F.last = b;
        push_back_or_die(F.marks, Mark{key, F.nf, F.nb}, "the edge list");
      }
      F.fw.push<kLaneChunk>(field | (i[k] & kRangeMask), c[k], w[k], p.arena);
      ++F.nf;
      Lane& B = lanes[j[k] >> kRangeBits];
      if (B.last != b) {
        B.last = b;
        push_back_or_die(B.marks, Mark{key, B.nf, B.nb}, "the edge list");
      }
      B.bw.push<kLaneChunk>(field | (j[k] & kRangeMask), c[k], w[k], p.arena);
      ++B.nb;
    }
  }

  std::vector<std::unique_ptr<Part>> parts_;
};

// A file read on every thread; false when it is not one (the caller reads
// as before).
bool read_bulk(FILE* f, Sums& sums, node_t& N) {
  if (!bulk_readable(f)) return false;
  OrderedSink sink;
  const std::uint64_t m = scan_edges_bulk<true, true>(f, sink);
  if (2 * m > MAX_ENTRIES) fatal_too_many_entries(2 * m);
  const node_t maxl = sink.sum(sums);
  N = m ? maxl + 1 : 0;
  return true;
}

}  // namespace

node_t read_degrees_strengths(FILE* f, std::vector<offset_t>& deg, std::vector<double>& str) {
  {
    Sums sums;
    node_t N = 0;
    if (read_bulk(f, sums, N)) {
      sums.d.resize(N);
      sums.s.resize(N);
      deg = std::move(sums.d);
      str = std::move(sums.s);
      return N;
    }
  }
  ChunkArena arena;
  Sums sums;
  std::vector<ForwardStream> forward;
  std::vector<BackwardStream> backward;
  WeightForm form(kWeightEscape);
  ForwardStream::Shared shared{arena, {}, sums, form};
  node_t maxl = 0;
  std::uint64_t m = scan_coded_edge_batches(
      f, [&](const node_t* i, const node_t* j, const double* w, const std::uint32_t* c,
             std::size_t n) {
        if (forward.empty()) form = WeightForm(c[0]);
        const node_t mx = batch_max_label(i, j, n, maxl);
        if ((std::size_t)(mx >> kRangeBits) >= forward.size()) {
          forward.resize((std::size_t)(mx >> kRangeBits) + 1);
          backward.resize(forward.size());
          sums.cover(forward.size());
        }
        maxl = mx;
        ForwardStream* const fw = forward.data();
        BackwardStream* const bw = backward.data();
        for (std::size_t k = 0; k < n; ++k) {
          const std::uint32_t field = form.field(c[k]) << kRangeBits;
          const std::size_t r = i[k] >> kRangeBits;
          fw[r].push(field | (i[k] & kRangeMask), c[k], w[k], r, shared);
          bw[j[k] >> kRangeBits].push(field | (j[k] & kRangeMask), c[k], w[k], arena);
        }
      });
  if (2 * m > MAX_ENTRIES) fatal_too_many_entries(2 * m);
  const node_t N = m ? maxl + 1 : 0;
  for (std::size_t r = 0; r < forward.size(); ++r) {
    forward[r].add_to(r, shared);
    backward[r].add_to(sums.d.data() + (r << kRangeBits), sums.s.data() + (r << kRangeBits),
                       form.scale);
  }
  sums.d.resize(N);
  sums.s.resize(N);
  deg = std::move(sums.d);
  str = std::move(sums.s);
  return N;
}

void print_degrees_strengths(FILE* out, const offset_t* deg, const double* str, node_t N) {
  if (lines_on_threads(N)) {
    write_lines_on_threads(out, N, 80, [deg, str](std::size_t i, char* p) {
      p = std::to_chars(p, p + 11, deg[i]).ptr;
      *p++ = ' ';
      p = write_g(p, str[i], 18);
      *p++ = '\n';
      return p;
    });
    return;
  }
  OutBuf o(out);
  for (node_t i = 0; i < N; ++i) {
    o.put_int(deg[i]);
    o.put(' ');
    o.put_g(str[i], 18);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("kvec_w", {
      "Compute the degree and the strength sequence of a weighted graph.",
      "",
      "The input file 'graph_in' is an edge list, one weighted edge per line:",
      "   I_1 J_1 W_1",
      "   I_2 J_2 W_2",
      "   ...",
      "   I_K J_K W_K",
      "A missing weight counts as 1. If 'graph_in' is \"-\", the edge list is read from "
      "standard input.",
      "",
      "The output has one line per node, in the order of the node labels:",
      "   k_i s_i",
      "the degree k_i of the node and its strength s_i, the sum of the weights of its "
      "incident edges.",
  });
  std::printf("Usage: %s <graph_in>\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  std::vector<offset_t> deg;
  std::vector<double> str;
  node_t N = read_degrees_strengths(in, deg, str);
  std::fclose(in);
  print_degrees_strengths(stdout, deg.data(), str.data(), N);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

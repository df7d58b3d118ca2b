#include "slap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "edge_bulk.h"
#include "edge_scan.h"
#include "fail.h"
#include "lowlevel.h"
#include "parallel_build.h"
#include "range_place.h"
#include "threads.h"

namespace {

// Edges as read, in blocks so that growth never copies and blocks can be
// released as soon as they have been distributed.
template <bool Weighted>
class EdgeStore {
 public:
  static constexpr std::size_t kBlock = std::size_t(1) << 18;

  // Appends n edges.
  void push_batch(const node_t* i, const node_t* j, const double* w, std::size_t n) {
    while (n) {
      if (fill_ == kBlock || blocks_.empty()) add_block();
      Block& b = **blocks_.back();
      const std::size_t k = std::min(n, kBlock - fill_);
      std::memcpy(b.I + fill_, i, k * sizeof(node_t));
      std::memcpy(b.J + fill_, j, k * sizeof(node_t));
      if constexpr (Weighted) std::memcpy(b.W + fill_, w, k * sizeof(double));
      fill_ += k;
      size_ += k;
      i += k;
      j += k;
      if constexpr (Weighted) w += k;
      n -= k;
    }
  }
  std::uint64_t size() const { return size_; }

  // Calls f(i, j, w) for the edges [begin, end) in input order; with
  // release, each block lying wholly within the span is freed once visited
  // (several threads may visit, and free, disjoint spans at once).
  template <class F>
  void visit_span(std::uint64_t begin, std::uint64_t end, F&& f, bool release) {
    if (begin >= end) return;
    for (std::size_t b = (std::size_t)(begin / kBlock); b <= (std::size_t)((end - 1) / kBlock); ++b) {
      const std::uint64_t b0 = (std::uint64_t)b * kBlock;
      const std::uint64_t b1 = std::min<std::uint64_t>(b0 + kBlock, size_);
      const std::size_t e0 = (std::size_t)(std::max(begin, b0) - b0);
      const std::size_t e1 = (std::size_t)(std::min(end, b1) - b0);
      Block& blk = **blocks_[b];
      if constexpr (Weighted) {
        for (std::size_t e = e0; e < e1; ++e) f(blk.I[e], blk.J[e], blk.W[e]);
      } else {
        for (std::size_t e = e0; e < e1; ++e) f(blk.I[e], blk.J[e], 1.0);
      }
      if (release && b0 >= begin && b1 <= end) blocks_[b].reset();
    }
  }
  // Frees every block.
  void release_all() {
    blocks_.clear();
    fill_ = 0;
    size_ = 0;
  }

  // Calls f(i, j, w) for every edge in input order; with release, each
  // block is freed once visited.
  template <class F>
  void visit(F&& f, bool release) {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      Block& blk = **blocks_[b];
      std::size_t n = b + 1 == blocks_.size() ? fill_ : kBlock;
      if constexpr (Weighted) {
        for (std::size_t e = 0; e < n; ++e) f(blk.I[e], blk.J[e], blk.W[e]);
      } else {
        for (std::size_t e = 0; e < n; ++e) f(blk.I[e], blk.J[e], 1.0);
      }
      if (release) blocks_[b].reset();
    }
    if (release) {
      blocks_.clear();
      fill_ = 0;
      size_ = 0;
    }
  }

 private:
  struct Block {
    node_t I[kBlock];
    node_t J[kBlock];
    double W[Weighted ? kBlock : 1];
  };
  // Blocks in pages of their own (range_place.h), which go back to the
  // system as each block is released. Small pages, taken at once from the
  // second block on: the blocks are written and read in order, and fresh
  // small pages cost less than fresh huge pages (lowlevel.h).
  struct Held {
    explicit Held(PageSize size) : pages(1, "the edge list", size) {}
    Pages<Block> pages;
    Block& operator*() { return *pages.data(); }
  };
  void add_block() {
    try {
      blocks_.emplace_back(new Held(blocks_.empty() ? PageSize::small : PageSize::stream));
    } catch (const std::bad_alloc&) {
      fatal_nomem("the edge list", (unsigned long long)sizeof(Block));
    }
    fill_ = 0;
  }
  std::vector<std::unique_ptr<Held>> blocks_;
  std::size_t fill_ = 0;
  std::uint64_t size_ = 0;
};

// The edges of the bulk reader (edge_bulk.h): each thread keeps the batches
// it parses in blocks of its own, each batch (a piece) with its key; the
// lines the walk reads itself go to a part of their own. Once the scan is
// over, order() puts the pieces in key order, which is the input order, and
// the edges are visited as one sequence, as those of EdgeStore are.
template <bool Weighted>
class KeyedEdges {
 public:
  static constexpr std::size_t kBlock = std::size_t(1) << 16;
  static_assert(kBlock >= edge_bulk_detail::kBulkBatch, "a batch fits in a block");

  // The sink of scan_edges_bulk.
  void threads(unsigned T) {
    grow_or_die([&] { parts_.reset(new Part[T + 1]); }, "the edge list", (T + 1) * sizeof(Part));
    nparts_ = T + 1;
  }
  void bulk(unsigned t, std::uint64_t key, const node_t* i, const node_t* j, const double* w,
            const std::uint32_t*, std::size_t n) {
    add(parts_[t + 1], key, i, j, w, n);
  }
  void serial(std::uint64_t key, const node_t* i, const node_t* j, const double* w,
              const std::uint32_t*, std::size_t n) {
    add(parts_[0], key, i, j, w, n);
  }
  void done(unsigned) {}

  // The pieces of every part in key order (a serial batch cut at a block's
  // end keeps its key on both pieces, in order: the sort is stable).
  void order() {
    std::size_t n = 0;
    for (std::size_t p = 0; p < nparts_; ++p) n += parts_[p].pieces.size();
    grow_or_die([&] {
      pieces_.reserve(n);
      prefix_.reserve(n + 1);
    }, "the edge list", n * (sizeof(Piece) + sizeof(std::uint64_t)));
    for (std::size_t p = 0; p < nparts_; ++p) {
      Part& part = parts_[p];
      pieces_.insert(pieces_.end(), part.pieces.begin(), part.pieces.end());
      std::vector<Piece>().swap(part.pieces);
      if (part.any) {
        maxl_ = std::max(maxl_, part.maxl);
        any_ = true;
      }
    }
    std::stable_sort(pieces_.begin(), pieces_.end(),
                     [](const Piece& x, const Piece& y) { return x.key < y.key; });
    std::uint64_t at = 0;
    for (const Piece& x : pieces_) {
      prefix_.push_back(at);
      at += x.n;
    }
    prefix_.push_back(at);
    size_ = at;
  }
  std::uint64_t size() const { return size_; }
  bool any() const { return any_; }
  node_t max_label() const { return maxl_; }

  // As EdgeStore's: f(i, j, w) for the edges [begin, end) in input order;
  // with release, a block's pages go back once all its edges have been
  // visited (on whichever thread visits the last of them).
  template <class F>
  void visit_span(std::uint64_t begin, std::uint64_t end, F&& f, bool release) {
    if (begin >= end) return;
    std::size_t p = (std::size_t)(std::upper_bound(prefix_.begin(), prefix_.end(), begin) - prefix_.begin()) - 1;
    for (; p < pieces_.size() && prefix_[p] < end; ++p) {
      const Piece& x = pieces_[p];
      const std::size_t e0 = (std::size_t)(std::max(begin, prefix_[p]) - prefix_[p]);
      const std::size_t e1 = (std::size_t)(std::min(end, prefix_[p + 1]) - prefix_[p]);
      Block& b = *x.held->pages.data();
      const node_t* I = b.I + x.at;
      const node_t* J = b.J + x.at;
      if constexpr (Weighted) {
        const double* W = b.W + x.at;
        for (std::size_t e = e0; e < e1; ++e) f(I[e], J[e], W[e]);
      } else {
        for (std::size_t e = e0; e < e1; ++e) f(I[e], J[e], 1.0);
      }
      if (release) {
        const std::uint32_t k = (std::uint32_t)(e1 - e0);
        if (x.held->left.fetch_sub(k, std::memory_order_acq_rel) == k) x.held->pages.release(0, 1);
      }
    }
  }
  template <class F>
  void visit(F&& f, bool release) {
    visit_span(0, size_, f, release);
    if (release) release_all();
  }
  void release_all() {
    parts_.reset();
    nparts_ = 0;
    std::vector<Piece>().swap(pieces_);
    std::vector<std::uint64_t>().swap(prefix_);
    size_ = 0;
  }

 private:
  struct Block {
    node_t I[kBlock];
    node_t J[kBlock];
    double W[Weighted ? kBlock : 1];
  };
  struct Held {
    Held() : pages(1, "the edge list", PageSize::small) {}
    Pages<Block> pages;
    std::atomic<std::uint32_t> left{0};  // edges not yet visited with release
  };
  struct Piece {
    std::uint64_t key;
    Held* held;
    std::uint32_t at, n;
  };
  struct alignas(128) Part {
    std::vector<std::unique_ptr<Held>> blocks;
    std::size_t fill = kBlock;
    std::vector<Piece> pieces;
    node_t maxl = 0;
    bool any = false;
  };

  static void add(Part& part, std::uint64_t key, const node_t* i, const node_t* j,
                  const double* w, std::size_t n) {
    if (!n) return;
    part.maxl = batch_max_label(i, j, n, part.maxl);
    part.any = true;
    // A batch that fits in a block is not cut.
    if (n <= kBlock && part.fill + n > kBlock) part.fill = kBlock;
    while (n) {
      if (part.fill == kBlock) {
        try {
          part.blocks.emplace_back(new Held);
        } catch (const std::bad_alloc&) {
          fatal_nomem("the edge list", (unsigned long long)sizeof(Block));
        }
        part.fill = 0;
      }
      Held& h = *part.blocks.back();
      Block& b = *h.pages.data();
      const std::size_t k = std::min(n, kBlock - part.fill);
      std::memcpy(b.I + part.fill, i, k * sizeof(node_t));
      std::memcpy(b.J + part.fill, j, k * sizeof(node_t));
      if constexpr (Weighted) std::memcpy(b.W + part.fill, w, k * sizeof(double));
      push_back_or_die(part.pieces, Piece{key, &h, (std::uint32_t)part.fill, (std::uint32_t)k},
                       "the edge list");
      h.left.store(h.left.load(std::memory_order_relaxed) + (std::uint32_t)k, std::memory_order_relaxed);
      part.fill += k;
      i += k;
      j += k;
      if constexpr (Weighted) w += k;
      n -= k;
    }
  }

  std::unique_ptr<Part[]> parts_;
  std::size_t nparts_ = 0;
  std::vector<Piece> pieces_;
  std::vector<std::uint64_t> prefix_;  // edges before each piece, and their total
  std::uint64_t size_ = 0;
  node_t maxl_ = 0;
  bool any_ = false;
};

// resize_or_die for the large arrays of a graph, touched at random while
// they are filled and searched: the block is advised for huge pages before
// its first write, which spares most page faults and translation misses.
template <class V>
void resize_huge_or_die(V& v, std::size_t n, const char* what) {
  const unsigned long long bytes = (unsigned long long)n * sizeof(typename V::value_type);
  if (v.capacity() < n) grow_or_die([&] { v.reserve(n); }, what, bytes);
  huge_pages_advise(v.data(), (std::size_t)bytes);
  resize_or_die(v, n, what);
}

// The room of resize_huge_or_die, whose pages are taken on every thread
// (populate_on_threads), for the arrays of the build on several threads;
// the array keeps its size (resize_reserved sets it).
template <class V>
void reserve_huge_on_threads(V& v, std::size_t n, const char* what) {
  const unsigned long long bytes = (unsigned long long)n * sizeof(typename V::value_type);
  if (v.capacity() < n) grow_or_die([&] { v.reserve(n); }, what, bytes);
  huge_pages_advise(v.data(), (std::size_t)bytes);
  populate_on_threads(v.data(), (std::size_t)bytes, thread_count());
}

// Resizes each of the arrays to its size, all of them reserved for it
// (nothing is allocated, so nothing can fail), each array on a thread of
// its own. A resize writes its array through; on one thread one after
// the other, those of the lists took longer than all the lists' pages on
// every thread (about 1.6 ms for 40 MB).
template <class... V>
void resize_reserved(std::pair<V*, std::size_t>... arrays) {
  constexpr unsigned jobs = sizeof...(V);
  run_on_threads(
      [&](unsigned t, unsigned Tn) {
        unsigned k = 0;
        auto one = [&](auto& a) {
          if (k++ % Tn == t) a.first->resize(a.second);
        };
        (one(arrays), ...);
      },
      std::min(thread_count(), jobs));
}

// Per-node counters, N entries once the edges are read.
struct Counts {
  std::vector<offset_t> c;
};

void check_entries(std::uint64_t entries) {
  if (entries > MAX_ENTRIES) fatal_too_many_entries(entries);
}

// Offsets from per-node counts, in the counts' own array (N + 1 entries,
// count[v] for v < N): r[0] = 0, r[v+1] = r[v] + count[v]. The array the
// counts took becomes the offsets, so that no second one is taken.
void offsets_in_place(std::vector<offset_t>& count, node_t N, std::vector<offset_t>& r_slap) {
  resize_or_die(count, (std::size_t)N + 1, "the adjacency offsets");
  std::memmove(count.data() + 1, count.data(), (std::size_t)N * sizeof(offset_t));
  counts_to_offsets(count.data(), N);
  r_slap = std::move(count);
}

template <bool Weighted, class Store = EdgeStore<Weighted>>
struct Loaded {
  Store edges;
  Counts first, second;  // how often each label stands first / second
  node_t N = 0;
};

template <bool Weighted, class S>
void count_endpoints(Loaded<Weighted, S>& L, bool count_first, bool count_second);

// Reads the edges of f into L; with count_first / count_second, counts how
// often each label stands first / second.
template <bool Weighted>
void load(FILE* f, Loaded<Weighted>& L, bool count_first, bool count_second) {
  node_t maxl = 0;
  bool any = false;
  scan_edge_batches<Weighted>(f, [&](const node_t* i, const node_t* j, const double* w, std::size_t n) {
    L.edges.push_batch(i, j, w, n);
    maxl = batch_max_label(i, j, n, maxl);
    any = true;
  });
  L.N = any ? maxl + 1 : 0;
  count_endpoints(L, count_first, count_second);
}

// Reads the edges of f into L on every thread (edge_bulk.h), in input
// order once read.
template <bool Weighted>
void load(FILE* f, Loaded<Weighted, KeyedEdges<Weighted>>& L) {
  scan_edges_bulk<Weighted, false>(f, L.edges);
  L.edges.order();
  L.N = L.edges.any() ? L.edges.max_label() + 1 : 0;
}

template <bool Weighted, class S>
void count_endpoints(Loaded<Weighted, S>& L, bool count_first, bool count_second) {
  const bool any = L.edges.size() > 0;
  // The endpoints are counted in a pass of their own: random increments
  // inside the parsing loop stall it on every cache miss, while a tight loop
  // over the stored edges overlaps the misses (about twice as fast overall).
  if (!any || !(count_first || count_second)) return;
  // One entry more than the nodes: the counts of a list form become its
  // offsets in place (offsets_in_place).
  if (count_first) resize_huge_or_die(L.first.c, (std::size_t)L.N + 1, "the node counters");
  if (count_second) resize_huge_or_die(L.second.c, (std::size_t)L.N + 1, "the node counters");
  offset_t* first = L.first.c.data();
  offset_t* second = L.second.c.data();
  if (count_first && count_second)
    L.edges.visit([&](node_t i, node_t j, double) { ++first[i], ++second[j]; }, false);
  else if (count_first)
    L.edges.visit([&](node_t i, node_t, double) { ++first[i]; }, false);
  else
    L.edges.visit([&](node_t, node_t j, double) { ++second[j]; }, false);
}

// Whether the lists of N owners are placed by ranges of owners
// (range_place.h): when they span several ranges, so that the lists no
// longer fit in cache, and no range holds more than half of the entries
// (its aside copy then takes no more memory than the edges freed before
// it is made).
bool by_ranges(const offset_t* r, node_t N, std::uint64_t entries) {
  return N > (node_t(1) << kOwnerRangeBits) &&
         2 * largest_range(r, N, kOwnerRangeBits) <= entries;
}

// The distribution of the loaded edges into the lists of g (offsets and
// arrays in place) by ranges of owners; the undirected form visits the
// edges once, placing both entries of every edge.
template <bool Weighted, class S>
void build_by_ranges(Loaded<Weighted, S>& L, Form form, Graph& g, bool release) {
  const node_t N = g.N;
  resize_huge_or_die(g.J_slap, g.K, "the adjacency lists");
  if (Weighted) resize_huge_or_die(g.W_slap, g.K, "the edge weights");
  const offset_t* r = g.r_slap.data();
  node_t* J = g.J_slap.data();
  double* W = Weighted ? g.W_slap.data() : nullptr;
  const unsigned bits = kOwnerRangeBits;
  switch (form) {
    case Form::out_lists:
      place_by_ranges<Weighted, false>(
          [&](auto&& emit) {
            L.edges.visit([&](node_t i, node_t j, double w) { emit(i, j, w, false); }, release);
          },
          r, nullptr, N, bits, J, W);
      break;
    case Form::in_lists:
      place_by_ranges<Weighted, false>(
          [&](auto&& emit) {
            L.edges.visit([&](node_t i, node_t j, double w) { emit(j, i, w, false); }, release);
          },
          r, nullptr, N, bits, J, W);
      break;
    case Form::undirected:
      place_by_ranges<Weighted, true>(
          [&](auto&& emit) {
            L.edges.visit(
                [&](node_t i, node_t j, double w) {
                  emit(i, j, w, false);
                  emit(j, i, w, true);
                },
                release);
          },
          r, L.second.c.data(), N, bits, J, W);
      break;
  }
}

// Builds one form from loaded edges; releases the edges when done.
template <bool Weighted, class S>
void build(Loaded<Weighted, S>& L, Form form, Graph& g, bool release = true) {
  const std::uint64_t m = L.edges.size();
  const std::uint64_t entries = form == Form::undirected ? 2 * m : m;
  check_entries(entries);
  g.N = entries ? L.N : 0;
  g.K = (offset_t)entries;
  if (entries == 0) return;
  const node_t N = g.N;
  // Counts per list owner; for the undirected form both ends own an entry.
  std::vector<offset_t> cnt;
  if (form == Form::undirected) {
    cnt = std::move(L.first.c);
    resize_or_die(cnt, std::max<std::size_t>(cnt.size(), N), "the node counters");
    for (node_t v = 0; v < N && v < L.second.c.size(); ++v) cnt[v] += L.second.c[v];
  } else {
    cnt = std::move(form == Form::out_lists ? L.first.c : L.second.c);
  }
  offsets_in_place(cnt, N, g.r_slap);
  if (by_ranges(g.r_slap.data(), N, entries)) {
    build_by_ranges(L, form, g, release);
    return;
  }
  std::vector<offset_t> pos;
  resize_or_die(pos, N, "the node counters");
  ListFill fill(g.r_slap.data(), N, pos.data());
  resize_huge_or_die(g.J_slap, entries, "the adjacency lists");
  if (Weighted) resize_huge_or_die(g.W_slap, entries, "the edge weights");
  node_t* J = g.J_slap.data();
  double* W = Weighted ? g.W_slap.data() : nullptr;
  auto put = [&](node_t owner, node_t nb, double w) {
    offset_t p = fill.slot(owner);
    J[p] = nb;
    if constexpr (Weighted) W[p] = w;
  };
  switch (form) {
    case Form::out_lists:
      L.edges.visit([&](node_t i, node_t j, double w) { put(i, j, w); }, release);
      break;
    case Form::in_lists:
      L.edges.visit([&](node_t i, node_t j, double w) { put(j, i, w); }, release);
      break;
    case Form::undirected:
      L.edges.visit([&](node_t i, node_t j, double w) { put(i, j, w); }, false);
      L.edges.visit([&](node_t i, node_t j, double w) { put(j, i, w); }, release);
      break;
  }
}

std::uint64_t parallel_build_edges = std::uint64_t(1) << 20;

// Whether the lists of the loaded edges are built on several threads: with
// more than one thread, enough edges, and owners spanning several ranges.
template <bool Weighted, class S>
bool on_threads(const Loaded<Weighted, S>& L) {
  return thread_count() > 1 && L.edges.size() >= parallel_build_edges &&
         L.N > (node_t(1) << kOwnerRangeBits);
}

// Builds one form on several threads (parallel_build.h) from edges loaded
// without counts; false, with g untouched and the edges kept, when one
// range of owners holds more than half of the entries.
template <bool Weighted, class S>
bool build_on_threads(Loaded<Weighted, S>& L, Form form, Graph& g, bool release) {
  const std::uint64_t m = L.edges.size();
  const std::uint64_t entries = form == Form::undirected ? 2 * m : m;
  check_entries(entries);
  Graph h;
  h.N = L.N;
  h.K = (offset_t)entries;
  auto allocate = [&] {
    reserve_huge_on_threads(h.r_slap, (std::size_t)h.N + 1, "the adjacency offsets");
    reserve_huge_on_threads(h.J_slap, entries, "the adjacency lists");
    if (Weighted) reserve_huge_on_threads(h.W_slap, entries, "the edge weights");
    resize_reserved(std::pair{&h.r_slap, (std::size_t)h.N + 1}, std::pair{&h.J_slap, (std::size_t)entries},
                    std::pair{&h.W_slap, Weighted ? (std::size_t)entries : std::size_t(0)});
  };
  if (!build_lists_parallel<Weighted>(L.edges, m, form, h, release, thread_count(),
                                      std::max<std::uint64_t>(1, parallel_build_edges >> 3),
                                      allocate))
    return false;
  g = std::move(h);
  return true;
}

template <bool Weighted, class S>
Graph build_form(Loaded<Weighted, S>& L, Form form) {
  const bool count_first = form != Form::in_lists, count_second = form != Form::out_lists;
  Graph g;
  if (on_threads(L) && build_on_threads(L, form, g, true)) return g;
  count_endpoints(L, count_first, count_second);
  build(L, form, g);
  return g;
}

template <bool Weighted>
Graph read_form(FILE* f, Form form) {
  if (bulk_readable(f)) {
    Loaded<Weighted, KeyedEdges<Weighted>> L;
    load(f, L);
    return build_form(L, form);
  }
  Loaded<Weighted> L;
  load(f, L, false, false);
  return build_form(L, form);
}

template <class S>
void build_both(Loaded<false, S>& L, Graph& out, Graph& in) {
  if (on_threads(L) && build_on_threads(L, Form::out_lists, out, false)) {
    if (build_on_threads(L, Form::in_lists, in, true)) return;
    out = Graph();  // the in-lists declined: both are built on one thread
  }
  count_endpoints(L, true, true);
  build(L, Form::out_lists, out, false);
  build(L, Form::in_lists, in, true);
}

}  // namespace

// ---- queries on the lists -----------------------------------------------------

double strength(const offset_t* r_slap, const double* W_slap, int i) {
  double s = 0.0;
  for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p) s += W_slap[p];
  return s;
}

double get_neigh_weight(const node_t* J_slap, const offset_t* r_slap, const double* W_slap,
                        node_t /*N*/, node_t i, node_t j) {
  double s = 0.0;
  for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p)
    if (J_slap[p] == j) s += W_slap[p];
  return s;
}

// ---- one-pass builders --------------------------------------------------------

Graph read_graph(FILE* f, Form form, bool weighted) {
  return weighted ? read_form<true>(f, form) : read_form<false>(f, form);
}

void set_parallel_build_edges(std::uint64_t edges) {
  parallel_build_edges = edges ? edges : std::uint64_t(1) << 20;
}

void read_graph_both(FILE* f, Graph& out, Graph& in) {
  if (bulk_readable(f)) {
    Loaded<false, KeyedEdges<false>> L;
    load(f, L);
    build_both(L, out, in);
    return;
  }
  Loaded<false> L;
  load(f, L, false, false);
  build_both(L, out, in);
}

offset_t read_edge_arrays(FILE* f, std::vector<node_t>& I, std::vector<node_t>& J) {
  Loaded<false> L;
  load(f, L, false, false);
  const std::uint64_t m = L.edges.size();
  check_entries(m);
  std::vector<node_t> i2, j2;
  resize_or_die(i2, m, "the edge list");
  resize_or_die(j2, m, "the edge list");
  std::size_t e = 0;
  L.edges.visit(
      [&](node_t i, node_t j, double) {
        i2[e] = i;
        j2[e] = j;
        ++e;
      },
      true);
  I = std::move(i2);
  J = std::move(j2);
  return (offset_t)m;
}

// The reader of hopstats: the edge list into the edge store
// (hopstats_store.h), on one thread through the library's scan, or, for a
// regular file with several threads, by all of them (docs/hopstats.md,
// "Reading on every thread").
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "edge_scan.h"
#include "fail.h"
#include "hopstats_search.h"
#include "threads.h"

namespace {

// Where the edges of a batch go: the plain store until a label reaches
// layout.from, the buckets from then on (but for the edges with a label
// beyond layout.max_ranges ranges); and the neighbours of the source.
struct StoreFill {
  EdgeGraph& g;
  const BucketLayout& layout;
  std::uint64_t s;    // the source label, ~0 for none
  std::uint64_t cap;  // labels from here on stay in the plain store
  bool buckets = false;
  node_t maxl = 0;

  StoreFill(EdgeGraph& graph, const BucketLayout& l, std::int64_t source)
      : g(graph),
        layout(l),
        s(source < 0 ? ~std::uint64_t(0) : (std::uint64_t)source),
        cap((std::uint64_t)l.max_ranges << l.range_bits) {
    g.B.bits = l.range_bits;
  }

  void operator()(const node_t* i, const node_t* j, std::size_t n) {
    const BatchFacts facts = batch_facts(i, j, n, s);
    buckets |= facts.largest >= layout.from;
    if (!buckets) {
      g.E.push_batch(i, j, n, facts.labels);
    } else if (facts.largest < cap) {
      g.B.push_batch(i, j, n, facts.largest);
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        if (std::max(i[k], j[k]) < cap)
          g.B.push(i[k], j[k]);
        else
          g.E.push(i[k], j[k]);
      }
    }
    maxl = std::max(maxl, facts.largest);
    if (facts.source)
      for (std::size_t k = 0; k < n; ++k) {
        if (i[k] == s) {
          if (j[k] != s) push_back_or_die(g.source_neighbours, j[k], "the neighbours of the node");
        } else if (j[k] == s) {
          push_back_or_die(g.source_neighbours, i[k], "the neighbours of the node");
        }
      }
  }
};

// The library's scan of f from its current position, every edge after the
// first `skip` ones into `fill`. Returns the number of data lines.
std::uint64_t scan_into(FILE* f, StoreFill& fill, std::uint64_t skip) {
  return scan_edge_batches<false>(f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) {
    if (skip >= n) {
      skip -= n;
      return;
    }
    i += skip;
    j += skip;
    n -= (std::size_t)skip;
    skip = 0;
    fill(i, j, n);
  });
}

// The store of one thread of the parallel reader and what its share gave.
struct alignas(128) Part {
  EdgeGraph g;
  node_t maxl = 0;
  std::uint64_t lines = 0;  // the common lines read, all at the start of the share
  bool whole = false;       // every line of the share read
};

// Blocks and slabs of the threads' stores: a pass hands out the blocks of
// the plain store one at a time, and a thread's last slab is part-filled.
constexpr std::size_t kPartBlockBytes = std::size_t(1) << 20;
constexpr std::size_t kPartSlabBytes = std::size_t(1) << 20;

// Lines closer than this to the end of the file are parsed from a copy
// with zeros behind it: the line parser loads 32 bytes at a time.
constexpr std::size_t kTailBytes = 64;

// The mapped text a thread has read is given back as it goes, in steps of
// this many bytes, so that the pages of the file held at once stay few
// (the page cache keeps them; a page a neighbour still reads comes back at
// its next touch).
constexpr std::size_t kReleaseBytes = std::size_t(256) << 10;

void release_text(const char* from, const char* to) {
  const std::uintptr_t page = 4096;
  const std::uintptr_t lo = ((std::uintptr_t)from + page - 1) & ~(page - 1), hi = (std::uintptr_t)to & ~(page - 1);
  if (hi > lo) madvise((void*)lo, hi - lo, MADV_DONTNEED);
}

// The common lines of the share [p, p + len) of a file that ends at `end`,
// as far as they go, into part `pt`.
void read_share(const char* p, std::size_t len, const char* end, Part& pt, const BucketLayout& layout,
                std::int64_t source) {
  const char* released = p;
  pt.g.E.set_block_bytes(kPartBlockBytes);
  pt.g.B.set_slab_bytes(kPartSlabBytes);
  StoreFill fill(pt.g, layout, source);
  constexpr std::size_t kBatch = 512;
  node_t bi[kBatch], bj[kBatch];
  char tail[2 * kTailBytes];
  bool in_tail = false;
  std::size_t left = len;
  for (;;) {
    std::size_t nb = 0;
    while (nb < kBatch) {
      if (!in_tail && (std::size_t)(end - p) < kTailBytes) {
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, p, left);
        p = tail;
        in_tail = true;
      }
      double w;
      std::uint32_t code;
      const std::size_t k = edge_scan_detail::window_line<false>(p, left, bi[nb], bj[nb], w, code);
      if (!k) break;
      p += k;
      left -= k;
      ++nb;
    }
    if (nb) fill(bi, bj, nb);
    pt.lines += nb;
    if (nb < kBatch) break;
    if (!in_tail && p - released >= (std::ptrdiff_t)kReleaseBytes) {
      release_text(released, p);
      released = p;
    }
  }
  pt.g.B.seal();
  pt.maxl = fill.maxl;
  pt.whole = left == 0;
}

// The parallel reader: false, with nothing read, when f is not a regular
// file of at least min_bytes, the run has one thread or the file cannot be
// mapped.
bool read_on_threads(FILE* f, std::int64_t source, const BucketLayout& layout, std::size_t min_bytes,
                     EdgeGraph& g) {
  const unsigned T = thread_count();
  if (T < 2) return false;
  const int fd = fileno(f);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t pos = lseek(fd, 0, SEEK_CUR);
  if (pos < 0 || st.st_size <= pos) return false;
  const std::size_t len = (std::size_t)(st.st_size - pos);
  if (len < min_bytes) return false;
  const off_t page = (off_t)sysconf(_SC_PAGESIZE);
  const off_t at = pos / page * page;
  const std::size_t mapped = len + (std::size_t)(pos - at);
  void* m = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, at);
  if (m == MAP_FAILED) return false;
  const char* const base = (const char*)m + (pos - at);
  const char* const end = base + len;

  std::unique_ptr<Part[]> parts;
  std::vector<std::size_t> bounds;
  try {
    parts.reset(new Part[T]);
    bounds.assign(T + 1, len);
  } catch (const std::bad_alloc&) {
    munmap(m, mapped);
    return false;
  }
  // Each share ends just after the first newline at or past its even cut.
  bounds[0] = 0;
  for (unsigned t = 1; t < T; ++t) {
    std::size_t cut = std::max(bounds[t - 1], len / T * t);
    if (cut > 0 && cut < len) {
      const void* nl = std::memchr(base + cut - 1, '\n', len - (cut - 1));
      cut = nl ? (std::size_t)((const char*)nl - base) + 1 : len;
    }
    bounds[t] = std::min(cut, len);
  }
  try {
    run_on_threads(
        [&](unsigned t, unsigned) {
          if (bounds[t + 1] > bounds[t])
            read_share(base + bounds[t], bounds[t + 1] - bounds[t], end, parts[t], layout, source);
          else
            parts[t].whole = true;
        },
        T);
  } catch (...) {
    munmap(m, mapped);
    throw;
  }
  munmap(m, mapped);

  // The lines before the first share that stopped are all common lines,
  // the first data lines of the file: their edges are kept. The shares
  // after it are read again.
  unsigned kept = 0;
  std::uint64_t lines = 0;
  node_t maxl = 0;
  bool whole = true;
  g.B.bits = layout.range_bits;
  for (; kept < T; ++kept) {
    Part& pt = parts[kept];
    lines += pt.lines;
    if (pt.lines) {
      maxl = std::max(maxl, pt.maxl);
      g.E.absorb(std::move(pt.g.E));
      g.B.absorb(std::move(pt.g.B));
      for (node_t v : pt.g.source_neighbours) push_back_or_die(g.source_neighbours, v, "the neighbours of the node");
    }
    if (!pt.whole) {
      whole = false;
      break;
    }
  }
  parts.reset();
  if (whole) {
    g.edges = lines;
  } else {
    // The rest as one thread reads it, from the start of the file, so that
    // every line after the kept ones has its own line number; the kept
    // edges are passed over.
    EdgeGraph rest;
    StoreFill fill(rest, layout, source);
    g.edges = scan_into(f, fill, lines);
    rest.B.seal();
    if (g.edges > lines) maxl = std::max(maxl, fill.maxl);
    g.E.absorb(std::move(rest.E));
    g.B.absorb(std::move(rest.B));
    for (node_t v : rest.source_neighbours) push_back_or_die(g.source_neighbours, v, "the neighbours of the node");
  }
  g.N = g.edges ? maxl + 1 : 0;
  return true;
}

}  // namespace

EdgeGraph read_edge_graph(FILE* f, std::int64_t source, const BucketLayout& layout,
                          std::size_t parallel_min_bytes) {
  EdgeGraph g;
  if (!read_on_threads(f, source, layout, parallel_min_bytes, g)) {
    StoreFill fill(g, layout, source);
    g.edges = scan_into(f, fill, 0);
    g.B.seal();
    g.N = g.edges ? fill.maxl + 1 : 0;
  }
  // The same limit as every reader of the suite: lists of 32-bit offsets.
  if (2 * g.edges > MAX_ENTRIES) fatal_too_many_entries(2 * g.edges);
  return g;
}

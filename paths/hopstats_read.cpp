// The reader of hopstats: the edge list into the edge store
// (hopstats_store.h), on one thread through the library's scan, or, for a
// regular file with several threads, by all of them (docs/hopstats.md,
// "Reading on every thread").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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
  std::uint64_t lines = 0;  // the data lines of the common lines read, all at the start of the share
  bool whole = false;       // every line of the share read
};

// Blocks and slabs of the threads' stores: a pass hands out the blocks of
// the plain store one at a time, and a thread's last slab is part-filled.
// Their pages are taken as they are first written: fifteen threads taking
// whole blocks at once wait for each other in the kernel (er10m read on 15
// threads: 0.033 s with, 0.026 s without).
constexpr std::size_t kPartBlockBytes = std::size_t(1) << 20;
constexpr std::size_t kPartSlabBytes = std::size_t(1) << 20;

// A thread reads its share in pieces (ReadSplit::piece_bytes) into a
// buffer of its own (pread: the file's pages are copied, never mapped, so
// nothing is left to unmap and no other thread is interrupted).
// The line parser loads 32 bytes at a time and takes only lines that end
// within them: with at least this many bytes left of a piece its answer
// does not depend on the bytes past the piece.
constexpr std::size_t kWindowBytes = 32;

// Reads n bytes at offset `at` of fd, short only at the end of the file;
// false on a read error.
bool read_fully(int fd, char* d, std::size_t n, std::uint64_t at, std::size_t& got) {
  got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, d + got, n - got, (off_t)(at + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    got += (std::size_t)r;
  }
  return true;
}

// The length of the comment line at p (its first byte '#') that a thread
// may pass over: one that ends with its newline within the LineReader's
// line of 255 bytes, which the general rules skip with nothing to say
// (a longer one is cut, and its rest read as a line of its own). 0 when
// there is none in the `left` bytes at p.
std::size_t short_comment(const char* p, std::size_t left) {
  const void* nl = std::memchr(p, '\n', std::min(left, LineReader::kMaxLine));
  return nl ? (std::size_t)((const char*)nl - p) + 1 : 0;
}

// The common lines of the share [from, from + len) of fd, as far as they
// go, into part `pt`: lines of two plain labels (window_line) and short
// comments.
void read_share(int fd, std::uint64_t from, std::size_t len, std::size_t piece, Part& pt,
                const BucketLayout& layout, std::int64_t source) {
  pt.g.E.set_block_bytes(kPartBlockBytes, false);
  pt.g.B.set_slab_bytes(kPartSlabBytes, false);
  StoreFill fill(pt.g, layout, source);
  // A piece goes behind the bytes left of the last one (fewer than
  // kWindowBytes, or a comment's first bytes, fewer than kMaxLine), and
  // zeros behind it.
  const std::size_t kBufBytes = LineReader::kMaxLine + kWindowBytes + piece + LineReader::kPadding;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufBytes]());
  if (!buf) fatal_nomem("the input buffer", kBufBytes);
  constexpr std::size_t kBatch = 512;
  node_t bi[kBatch], bj[kBatch];
  std::size_t carry = 0;    // bytes of the last piece left to the next
  std::uint64_t done = 0;   // bytes of the share read from the file
  for (;;) {
    const std::size_t want = (std::size_t)std::min<std::uint64_t>(piece, len - done);
    std::size_t got;
    // A read that fails or falls short leaves the rest to one thread,
    // which reports what it meets.
    if (!read_fully(fd, buf.get() + carry, want, from + done, got) || got < want) break;
    done += got;
    const bool last = done == len;
    std::memset(buf.get() + carry + got, 0, kWindowBytes + LineReader::kPadding);
    const char* p = buf.get();
    std::size_t left = carry + got;
    // All of the last piece; of the others only the lines whose window
    // lies in the piece (and the comments that end in it).
    const std::size_t keep = last ? 0 : kWindowBytes;
    bool stopped = false, more = false;
    while (left > keep) {
      std::size_t nb = 0;
      while (nb < kBatch && left > keep) {
        double w;
        std::uint32_t code;
        const std::size_t k = edge_scan_detail::window_line<false>(p, left, bi[nb], bj[nb], w, code);
        if (k) {
          p += k;
          left -= k;
          ++nb;
          continue;
        }
        if (*p == '#') {
          if (const std::size_t c = short_comment(p, left)) {
            p += c;
            left -= c;
            continue;
          }
          // Its newline may be in the next piece.
          if (!last && left < LineReader::kMaxLine) {
            more = true;
            break;
          }
        }
        stopped = true;
        break;
      }
      if (nb) fill(bi, bj, nb);
      pt.lines += nb;
      if (stopped || more) break;
    }
    if (stopped || last) {
      pt.whole = !stopped && left == 0;
      break;
    }
    std::memmove(buf.get(), p, left);
    carry = left;
  }
  pt.g.B.seal();
  pt.maxl = fill.maxl;
}

// The offset just after the first newline at or after `at` (>= 1) of fd,
// or `len` when there is none; false on a read error.
bool line_end_from(int fd, std::uint64_t at, std::uint64_t len, std::uint64_t& out) {
  char b[4096];
  for (std::uint64_t q = at - 1; q < len; q += sizeof b) {
    std::size_t got;
    if (!read_fully(fd, b, (std::size_t)std::min<std::uint64_t>(sizeof b, len - q), q, got)) return false;
    if (const void* nl = std::memchr(b, '\n', got)) {
      out = q + (std::uint64_t)((const char*)nl - b) + 1;
      return true;
    }
    if (got < sizeof b) break;
  }
  out = len;
  return true;
}

// The parallel reader: false, with nothing read, when f is not a regular
// file of at least min_bytes, the run has one thread or the shares cannot
// be cut.
bool read_on_threads(FILE* f, std::int64_t source, const BucketLayout& layout, const ReadSplit& split,
                     EdgeGraph& g) {
  const unsigned T = thread_count();
  if (T < 2) return false;
  const int fd = fileno(f);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t pos = lseek(fd, 0, SEEK_CUR);
  if (pos < 0 || st.st_size <= pos) return false;
  const std::uint64_t start = (std::uint64_t)pos, len = (std::uint64_t)(st.st_size - pos);
  if (len < split.min_bytes) return false;
  const std::size_t piece = std::max<std::size_t>(split.piece_bytes, 1);

  // The shares, each with a store of its own, go to whichever thread is
  // free (a thread slow to start leaves its share to another).
  const std::uint64_t S = std::max<std::uint64_t>(
      T, std::min<std::uint64_t>((std::uint64_t)std::max(split.shares_per_thread, 1u) * T,
                                 len / std::max<std::size_t>(split.share_min_bytes, 1)));
  std::unique_ptr<Part[]> parts;
  std::vector<std::uint64_t> bounds;
  try {
    parts.reset(new Part[S]);
    bounds.assign(S + 1, len);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each share ends just after the first newline at or past its even cut.
  bounds[0] = 0;
  for (std::uint64_t t = 1; t < S; ++t) {
    std::uint64_t cut = std::max(bounds[t - 1], len / S * t);
    if (cut > 0 && cut < len) {
      std::uint64_t after;
      if (!line_end_from(fd, start + cut, start + len, after)) return false;
      cut = after - start;
    }
    bounds[t] = std::min(cut, len);
  }
  // Shares past one that stopped are dropped; none is read once a thread
  // has seen such a stop before it.
  std::atomic<std::uint64_t> next{0}, first_stop{S};
  run_on_threads(
      [&](unsigned, unsigned) {
        for (std::uint64_t u; (u = next.fetch_add(1, std::memory_order_relaxed)) < S;) {
          if (u > first_stop.load(std::memory_order_relaxed)) break;
          Part& pt = parts[u];
          if (bounds[u + 1] > bounds[u])
            read_share(fd, start + bounds[u], (std::size_t)(bounds[u + 1] - bounds[u]), piece, pt, layout, source);
          else
            pt.whole = true;
          if (!pt.whole) {
            std::uint64_t f = first_stop.load(std::memory_order_relaxed);
            while (u < f && !first_stop.compare_exchange_weak(f, u, std::memory_order_relaxed)) {
            }
          }
        }
      },
      T);

  // The lines before the first share that stopped are all common lines
  // (short comments and plain data lines): their edges are the edges of
  // the first data lines of the file, and are kept. The shares after it
  // are read again.
  std::uint64_t kept = 0;
  std::uint64_t lines = 0;
  node_t maxl = 0;
  bool whole = true;
  g.B.bits = layout.range_bits;
  for (; kept < S; ++kept) {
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
                          const ReadSplit& split) {
  EdgeGraph g;
  if (!read_on_threads(f, source, layout, split, g)) {
    StoreFill fill(g, layout, source);
    g.edges = scan_edge_batches<false>(
        f, [&](const node_t* i, const node_t* j, const double*, std::size_t n) { fill(i, j, n); });
    g.B.seal();
    g.N = g.edges ? fill.maxl + 1 : 0;
  }
  // The same limit as every reader of the suite: lists of 32-bit offsets.
  if (2 * g.edges > MAX_ENTRIES) fatal_too_many_entries(2 * g.edges);
  return g;
}

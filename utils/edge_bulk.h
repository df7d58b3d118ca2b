// The edge reader on every thread, for programs that can take the edges of
// a stretch of the file in the thread that parsed it (counts, integer sums:
// anything that does not depend on the order in which stretches arrive),
// or that keep the batches with their keys and put them in input order
// afterwards (the adjacency lists of slap.cpp).
//
// With several threads and a regular file of at least 4 MB, the file is
// mapped whole and cut into chunks of 256 KB to 1 MB, each starting just
// after a newline. The threads take the chunks in turn and parse their
// common lines (those of window_line and fast_line, which no rule reads
// otherwise and which carry nothing to warn about), handing the edges to
// the sink on the thread that parsed them. A line that needs the general
// rules leaves a gap: the chunk goes on after that line's newline, which
// always begins a line for the plain loop too (no line piece crosses a
// newline). Then the calling thread walks the chunks in input order: it
// steps over the parsed stretches and reads every gap with the plain loop
// of edge_scan.h, on a LineReader over the same mapped bytes whose
// unread bytes end where the reads of the one-thread reader end them, so
// that comments, warnings, cut lines, the first malformed line and its
// number are exactly those of one thread. docs/reader.md has the details.
//
// Everything else (one thread, pipes, small files, no mapping) reads
// through scan_batches as before, handing every edge to the sink's serial
// side.
#pragma once
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "edge_scan.h"
#include "fail.h"
#include "threads.h"

// The sink of a bulk scan:
//   void threads(unsigned T)   before any edge; bulk calls use t < T
//   void done(unsigned t)      on thread t after its last bulk call; every
//                              thread of the scan calls it (a sink may
//                              wait there for the others)
//   void bulk(unsigned t, std::uint64_t key, const node_t* i, const node_t* j,
//             const double* w, const std::uint32_t* code, std::size_t n)
//     on thread t of the pool, any number of threads at once
//   void serial(std::uint64_t key, i, j, w, code, n)  on the calling thread
// The keys of all the calls increase with the input order of their first
// edges (byte offsets of the lines when mapped), so that a sink can put the
// batches in order. w is null without Weighted; code is meaningful with
// Coded only (see scan_coded_edge_batches).

namespace edge_bulk_detail {

// The sizes the scan is cut by; tests lower them, so that small inputs
// have many chunks.
struct BulkTuning {
  // Files below this size are read as before: a mapping and a job of the
  // pool cost more than they save.
  std::size_t min_bytes = std::size_t(4) << 20;
  std::size_t chunk_min = std::size_t(1) << 18;
  std::size_t chunk_max = std::size_t(1) << 20;
};
inline BulkTuning& bulk_tuning() {
  static BulkTuning t;
  return t;
}
// The bytes of a chunk: small enough that every thread has many of them
// (a thread that is held up delays no one) and that the mapped pages in use
// stay few, large enough that taking one costs nothing.
// The gaps a chunk keeps; after them the rest of the chunk is one gap, so
// that a file full of uncommon lines keeps no long lists.
inline constexpr std::size_t kMaxGaps = 64;
// The fewest threads for which programs choose the bulk reader: with two
// or three, the counting sinks' shares of the counts outgrow the caches,
// and the rounds of edge_scan_parallel.h are as fast.
inline constexpr unsigned kMinBulkThreads = 4;
// The most threads that parse: beyond them the file is read no faster (the
// memory's bandwidth is the limit), and every thread costs the sinks
// buffers of their own.
inline constexpr unsigned kMaxBulkThreads = 32;
// The neighbourhood of a page touched that the kernel maps with it.
inline constexpr std::size_t kFaultAround = std::size_t(1) << 16;
// Edges handed to the sink at a time.
inline constexpr std::size_t kBulkBatch = 4096;

// A regular file mapped whole from its current offset, with readable zero
// bytes after its end for the parsers' window loads.
class FileMap {
 public:
  bool open(int fd, std::size_t min_bytes) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || st.st_size - at < (off_t)min_bytes) return false;
    const std::size_t page = (std::size_t)sysconf(_SC_PAGESIZE);
    const off_t from = at & ~(off_t)(page - 1);
    const std::size_t flen = (std::size_t)(st.st_size - from);
    len_ = (flen + page - 1) / page * page + page;
    void* r = mmap(nullptr, len_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (r == MAP_FAILED) return false;
    region_ = (char*)r;
    end_run_on_mapped_input_fault();
    if (mmap(region_, flen, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, from) == MAP_FAILED) {
      munmap(region_, len_);
      region_ = nullptr;
      return false;
    }
    data_ = region_ + (at - from);
    size_ = (std::size_t)(st.st_size - at);
    end_ = st.st_size;
    start_ = at;
    fd_ = fd;
    return true;
  }
  ~FileMap() {
    if (!region_) return;
    munmap(region_, len_);
    lseek(fd_, end_, SEEK_SET);  // where reading the whole file leaves it
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Copies the n bytes at offset `at` of the mapped data by pread.
  bool read(char* to, std::size_t at, std::size_t n) const {
    while (n) {
      const ssize_t got = pread(fd_, to, n, start_ + (off_t)at);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        return false;
      }
      to += got;
      at += (std::size_t)got;
      n -= (std::size_t)got;
    }
    return true;
  }
  // Gives back the pages of [a, b) (they are read again from the page
  // cache if touched later), so that the pages of the chunks already
  // parsed do not add up in the process's memory.
  void populate(std::size_t a, std::size_t b) const {
    const std::size_t page = (std::size_t)sysconf(_SC_PAGESIZE);
    const std::size_t base = (std::size_t)(data_ - region_);
    std::size_t x = (base + a) / page * page, y = (base + b + page - 1) / page * page;
    if (y > x) madvise(region_ + x, y - x, 22 /* MADV_POPULATE_READ */);
  }
  void release(std::size_t a, std::size_t b) const {
    const std::size_t page = (std::size_t)sysconf(_SC_PAGESIZE);
    const std::size_t base = (std::size_t)(data_ - region_);
    std::size_t x = (base + a + page - 1) / page * page, y = (base + b) / page * page;
    if (y > x) madvise(region_ + x, y - x, MADV_DONTNEED);
  }

 private:
  char* region_ = nullptr;
  std::size_t len_ = 0;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  off_t end_ = 0, start_ = 0;
  int fd_ = -1;
};

// A parsed stretch of common lines [a, b).
struct Stretch {
  std::size_t a, b;
  std::uint64_t lines;
};

struct Chunk {
  std::size_t a = 0, b = 0;
  std::vector<Stretch> parsed;  // in order; gaps between them and after the last
  std::exception_ptr failed;    // the sink failed after the last stretch
};

// The first line start at or after offset x (x itself at 0 or after a
// newline), or `size`.
inline std::size_t line_start_from(const char* d, std::size_t size, std::size_t x) {
  if (x == 0 || x >= size) return std::min(x, size);
  const void* nl = std::memchr(d + x - 1, '\n', size - (x - 1));
  return nl ? (std::size_t)((const char*)nl - d) + 1 : size;
}

// The first line start p with x <= p < y (x > 0), or y.
inline std::size_t first_start_in(const char* d, std::size_t x, std::size_t y) {
  const void* nl = std::memchr(d + x - 1, '\n', y - x);
  return nl ? (std::size_t)((const char*)nl - d) + 1 : y;
}

template <bool Weighted, bool Coded>
struct alignas(128) ParseBatch {
  node_t i[kBulkBatch], j[kBulkBatch];
  double w[Weighted ? kBulkBatch : 1];
  std::uint32_t c[kBulkBatch];
};

// Parses chunk `ch` ([a, b) set) on thread t, handing its edges to the sink.
template <bool Weighted, bool Coded, class Sink>
void parse_chunk(const char* d, Chunk& ch, ParseBatch<Weighted, Coded>& pb, unsigned t,
                 Sink& sink) {
  using namespace edge_scan_detail;
  const std::size_t b = ch.b;
  std::size_t pos = ch.a, gaps = 0;
  while (pos < b) {
    const std::size_t start = pos;
    std::size_t batch_at = pos, nb = 0;
    std::uint64_t lines = 0;
    bool stop = false;
    for (;;) {
      std::size_t n = 0;
      if (pos < b) {
        double w = 0.0;
        n = window_line<Weighted, Coded>(d + pos, b - pos, pb.i[nb], pb.j[nb], w, pb.c[nb]);
        if (!n) {
          w = 1.0;
          pb.c[nb] = kWeightOne;
          n = fast_line<Weighted, Coded>(d + pos, b - pos, pb.i[nb], pb.j[nb], w, pb.c[nb]);
        }
        if constexpr (Weighted) pb.w[nb] = w;
      }
      if (n) {
        pos += n;
        ++nb;
      }
      if (nb == kBulkBatch || (!n && nb)) {
        try {
          sink.bulk(t, batch_at, pb.i, pb.j, Weighted ? pb.w : nullptr, pb.c, nb);
        } catch (...) {
          // Reported when the walk reaches these lines, after whatever the
          // lines before them report.
          ch.failed = std::current_exception();
          pos = batch_at;
          stop = true;
          break;
        }
        lines += nb;
        nb = 0;
        batch_at = pos;
      }
      if (!n) break;
    }
    if (pos > start) ch.parsed.push_back({start, pos, lines});
    if (stop) return;
    if (pos >= b) return;
    // A gap: the line at pos, through its newline (the rest of the chunk
    // once it has had its gaps).
    if (++gaps == kMaxGaps) return;
    const void* nl = std::memchr(d + pos, '\n', b - pos);
    pos = nl ? (std::size_t)((const char*)nl - d) + 1 : b;
  }
}

// Steps `in` over the parsed stretch s, refilling where the one-thread
// reader's loop refills: at the first line it reaches with fewer than
// kMaxLine unread bytes that is not a common window line wholly read (the
// plain loop takes such lines without looking further; any other line
// makes it ensure() kMaxLine bytes first). The bytes around the end of the
// unread bytes are read by pread: touching the mapping there would map a
// whole neighbourhood of pages into the process for every megabyte.
template <bool Weighted, bool Coded>
void step_over(LineReader& in, const FileMap& map, const Stretch& s) {
  using namespace edge_scan_detail;
  constexpr std::size_t M = LineReader::kMaxLine;
  constexpr std::size_t kAfter = M + 64;
  char buf[M + kAfter + LineReader::kPadding];
  std::size_t from = s.a;
  for (;;) {
    const std::size_t E = in.end_offset();
    if (E >= s.b + M - 1 || E == in.mapped_size()) break;
    // The bytes [r0, r1) hold every line the loop can look at before E.
    const std::size_t r0 = std::max(from, E >= M ? E - M : 0);
    const std::size_t r1 = std::min(s.b, E + kAfter);
    if (!map.read(buf, r0, r1 - r0)) {
      // Read from the mapping after all (the same bytes).
      std::memcpy(buf, map.data() + r0, r1 - r0);
    }
    std::memset(buf + (r1 - r0), 0, LineReader::kPadding);
    std::size_t P = from;
    if (E >= M && E - (M - 1) > from) {
      // The first line start at or after E - (M - 1): after a newline at or
      // after E - M (r0 = E - M here).
      const void* nl = std::memchr(buf, '\n', r1 - r0);
      P = nl ? r0 + (std::size_t)((const char*)nl - buf) + 1 : s.b;
    }
    bool refilled = false;
    while (P < s.b) {
      const char* q = buf + (P - r0);
      const void* nl = P < r1 ? std::memchr(q, '\n', r1 - P) : nullptr;
      node_t i, j;
      double w;
      std::uint32_t c;
      // A line that does not end within the bytes read goes past E.
      if (!nl || P + (std::size_t)((const char*)nl - q) + 1 > E ||
          window_line<Weighted, Coded>(q, E - P, i, j, w, c) == 0) {
        in.skip_to(P, 0);
        in.refill_mapped();
        from = P;
        refilled = true;
        break;
      }
      P += (std::size_t)((const char*)nl - q) + 1;
    }
    if (!refilled) break;
  }
  in.skip_to(s.b, s.lines);
}

// Reads the gap from the offset of `in` to `end` (a line start) exactly as
// scan_batches's loop does, handing its edges to sink.serial.
template <bool Weighted, bool Coded, class Sink>
void read_gap(LineReader& in, std::size_t end, std::uint64_t& count, Sink& sink) {
  using namespace edge_scan_detail;
  constexpr std::size_t kBatch = 512;
  node_t bi[kBatch], bj[kBatch];
  double bw[Weighted ? kBatch : 1];
  std::uint32_t bc[kBatch];
  while (in.offset() < end) {
    const std::size_t at = in.offset();
    const char* const start = in.data();
    const char* p = start;
    const char* const lim = start + (end - at);
    std::size_t left = in.avail(), nb = 0;
    while (nb < kBatch && p < lim) {
      double w = 0.0;
      std::size_t n = window_line<Weighted, Coded>(p, left, bi[nb], bj[nb], w, bc[nb]);
      if (!n) break;
      if constexpr (Weighted) bw[nb] = w;
      p += n;
      left -= n;
      ++nb;
    }
    if (nb) {
      in.consume_lines((std::size_t)(p - start), nb);
      sink.serial(at, bi, bj, Weighted ? bw : nullptr, bc, nb);
      count += nb;
      continue;
    }
    if (!in.ensure()) break;
    node_t i, j;
    double w = 1.0;
    std::uint32_t code = kWeightOne;
    std::size_t n = fast_line<Weighted, Coded>(in.data(), in.avail(), i, j, w, code);
    if (n) {
      in.consume_line(n);
    } else if (!general_line<Weighted>(in, count, i, j, w, code)) {
      continue;
    }
    sink.serial(at, &i, &j, Weighted ? &w : nullptr, &code, 1);
    ++count;
  }
}

// The bytes of a chunk for a file of `size` bytes on T threads: about 16
// chunks a thread, each 256 KB to 1 MB (64 KB multiples), so that the
// threads end together and the mapped pages in use stay few.
inline std::size_t chunk_bytes(std::size_t size, unsigned T) {
  const std::size_t c = size / (16 * (std::size_t)T) >> 16 << 16;
  return std::clamp(c, bulk_tuning().chunk_min, std::max(bulk_tuning().chunk_min, bulk_tuning().chunk_max));
}

template <bool Weighted, bool Coded, class Sink>
std::uint64_t scan_mapped(FILE* f, const FileMap& map, unsigned T, Sink& sink) {
  const char* const d = map.data();
  const std::size_t size = map.size();
  const std::size_t C = chunk_bytes(size, T);
  const std::size_t nc = (size + C - 1) / C;
  std::vector<Chunk> chunks;
  std::vector<std::unique_ptr<ParseBatch<Weighted, Coded>>> batches;
  grow_or_die([&] { chunks.resize(nc); }, "the chunks of the input", nc * sizeof(Chunk));
  grow_or_die([&] {
    batches.resize(T);
    for (auto& p : batches) p.reset(new ParseBatch<Weighted, Coded>);
  }, "the chunks of the input", T * sizeof(ParseBatch<Weighted, Coded>));
  sink.threads(T);
  // The threads take the chunks in turn, each handing its edges to the
  // sink, and end with the sink's done(t).
  alignas(128) std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> done_failed;
  grow_or_die([&] { done_failed.resize(T); }, "the chunks of the input", T * sizeof(std::exception_ptr));
  run_on_threads(
      [&](unsigned t, unsigned) {
        for (;;) {
          const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
          if (c >= nc) break;
          Chunk& ch = chunks[c];
          // The chunk holds the lines that start in its cut [cC, cC + C):
          // none when no newline ends in it (a long line goes on), and then
          // the chunk before it reaches further.
          const std::size_t end = std::min(size, (c + 1) * C);
          ch.a = c == 0 ? 0 : first_start_in(d, c * C, end);
          if (ch.a == end) {
            ch.a = ch.b = 0;
            map.release(c * C, end);
            continue;
          }
          ch.b = line_start_from(d, size, end);
          try {
            parse_chunk<Weighted, Coded>(d, ch, *batches[t], t, sink);
          } catch (...) {
            // The list of stretches could not grow: the walk stops after the
            // stretches it has.
            if (!ch.failed) ch.failed = std::current_exception();
          }
          map.release(ch.a, ch.b);
        }
        try {
          sink.done(t);
        } catch (...) {
          done_failed[t] = std::current_exception();
        }
      },
      T);
  // A sink that fails at the end of a thread's part cannot tell where:
  // reported before the walk.
  for (unsigned t = 0; t < T; ++t)
    if (done_failed[t]) std::rethrow_exception(done_failed[t]);
  // The walk in input order, on the calling thread.
  LineReader in(f, d, size);
  std::uint64_t count = 0;
  for (const Chunk& ch : chunks) {
    for (const Stretch& s : ch.parsed) {
      if (in.offset() < s.a) read_gap<Weighted, Coded>(in, s.a, count, sink);
      step_over<Weighted, Coded>(in, map, s);
      count += s.lines;
    }
    if (ch.failed) std::rethrow_exception(ch.failed);
    if (in.offset() < ch.b) read_gap<Weighted, Coded>(in, ch.b, count, sink);
    // The gaps were read from the mapping: give its pages back.
    if (ch.parsed.size() != 1 || ch.parsed[0].a != ch.a || ch.parsed[0].b != ch.b)
      map.release(ch.a >= kFaultAround ? ch.a - kFaultAround : 0, std::min(size, ch.b + kFaultAround));
  }
  return count;
}

}  // namespace edge_bulk_detail

// Reads the edge list `f`, handing its edges to `sink` (above), and returns
// the number of data lines. Whatever the thread count, the sink receives
// the edges the one-thread reader reads, and the run warns, stops and
// reports exactly as it does.
// Whether a program should read `f` through scan_edges_bulk: the run has
// kMinBulkThreads threads or more, and `f` is a regular file of
// bulk_tuning().min_bytes or more from where it stands.
inline bool bulk_readable(FILE* f) {
  if (thread_count() < edge_bulk_detail::kMinBulkThreads) return false;
  struct stat st;
  const int fd = fileno(f);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  return at >= 0 && st.st_size - at >= (off_t)edge_bulk_detail::bulk_tuning().min_bytes;
}

template <bool Weighted, bool Coded, class Sink>
std::uint64_t scan_edges_bulk(FILE* f, Sink& sink) {
  using namespace edge_bulk_detail;
  const unsigned T = std::min(thread_count(), kMaxBulkThreads);
  if (T > 1) {
    FileMap map;
    if (map.open(fileno(f), bulk_tuning().min_bytes)) return scan_mapped<Weighted, Coded>(f, map, T, sink);
  }
  sink.threads(1);
  std::uint64_t key = 0;
  return edge_scan_detail::scan_batches<Weighted, Coded>(
      f, [&](const node_t* i, const node_t* j, const double* w, const std::uint32_t* c,
             std::size_t n) {
        sink.serial(key, i, j, Weighted ? w : nullptr, c, n);
        key += n;
      });
}

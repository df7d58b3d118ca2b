// The side-file readers' parallel rounds: the common lines of a full input
// buffer (a value, a degree, a pair of stubs, a distribution row, a node
// and its group) parsed by every thread of the run, each thread a share of
// the buffer that starts and ends at a line's end, the results then handed
// to the reader in input order. docs/sidefiles.md says why the arrays are
// those of the one-thread reader.
//
// A format's `parse` reads one whole line of at most LineReader::kMaxLine
// bytes, newline included, with the reader's own tokenizer, predicates and
// conversions; it returns kItem for a line whose item the plain rules take
// without a word on standard error, kSkip for a comment they skip silently,
// and kStop for anything else. A share stops at its first kStop line (or a
// line without its newline within kMaxLine bytes), and the round stops with
// it: the items of the shares before it and of its own lines before that
// line are handed over (each share's items in a block of their own, copied
// out by its thread) and their lines consumed, and the reader goes on
// from that line with the plain loop, which reports, warns and counts lines
// exactly as it always does. Lines parsed by the shares after the stop are
// parsed again later, so nothing is read twice into the result.
//
// With one thread, or while the buffer holds less than kSideParallelBytes,
// next() is the reader's next(): the plain loop alone.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fail.h"
#include "textin.h"
#include "threads.h"
#include "warn.h"

namespace side_scan {

// Buffers smaller than this are read by the plain loop alone: a round
// costs two wake-ups of the pool.
inline constexpr std::size_t kSideParallelBytes = std::size_t(1) << 18;
// Lines the plain loop reads after a round has stopped early before the
// next round is tried.
inline constexpr std::uint64_t kPlainLinesAfterStop = 1 << 14;

enum LineKind { kStop, kSkip, kItem };

// Rounds run so far in this process (for the tests: that an input took the
// parallel path at all).
inline std::uint64_t rounds_run = 0;

// The next line of [p, p + left) as the reader would cut it, when it ends
// with its newline within kMaxLine bytes; false otherwise.
inline bool whole_line(const char* p, std::size_t left, Line& line) {
  const std::size_t lim = left < LineReader::kMaxLine ? left : LineReader::kMaxLine;
  const void* nl = std::memchr(p, '\n', lim);
  if (!nl) return false;
  line.begin = p;
  line.end = (const char*)nl + 1;
  return true;
}

template <class Item>
struct Share {
  std::unique_ptr<Item[]> items;  // uninitialised: only what is written is touched
  std::size_t room = 0;
  std::size_t bytes = 0, lines = 0, count = 0;
  bool whole = false;
  std::unique_ptr<Item[]> block;  // the `count` items, handed over
  bool failed = false;            // no memory for the block

  bool reserve(std::size_t n) {
    if (n <= room) return true;
    try {
      items.reset(new Item[n]);
    } catch (const std::bad_alloc&) {
      room = 0;
      return false;
    }
    room = n;
    return true;
  }
};

// Format: a type with `using Item`, and
//   LineKind parse(const Line& line, Item& item) const;
// Sink: called as sink(std::unique_ptr<Item[]> block, std::size_t n) with
// the n items of each block, in input order.
template <class Format, class Sink, bool On = true>
class Rounds {
 public:
  using Item = typename Format::Item;
  Rounds(LineReader& in, Format format, Sink sink)
      : in_(in), format_(format), sink_(sink), T_(thread_count()) {}

  // The next line for the plain rules, after the rounds the buffer allows;
  // false at the end of the input.
  bool next(Line& line) {
    if constexpr (!On) {
      return in_.next(line);
    } else {
      while (wanted()) round();
      if (!in_.next(line)) return false;
      ++plain_lines_;
      return true;
    }
  }

 private:
  bool wanted() const {
    return T_ > 1 && plain_lines_ >= kPlainLinesAfterStop && in_.avail() >= kSideParallelBytes;
  }

  void parse_share(const char* p, std::size_t len, Share<Item>& s) const {
    const char* q = p;
    std::size_t left = len, lines = 0, n = 0;
    Line line;
    while (left && whole_line(q, left, line)) {
      const LineKind k = format_.parse(line, s.items[n]);
      if (k == kStop) break;
      if (k == kItem) ++n;
      const std::size_t b = (std::size_t)(line.end - line.begin);
      q += b;
      left -= b;
      ++lines;
    }
    s.bytes = (std::size_t)(q - p);
    s.lines = lines;
    s.count = n;
    s.whole = left == 0;
    s.failed = false;
    if (n) {
      try {
        s.block.reset(new Item[n]);
      } catch (const std::bad_alloc&) {
        s.failed = true;
        return;
      }
      std::memcpy((void*)s.block.get(), (const void*)s.items.get(), n * sizeof(Item));
    }
  }

  void round() {
    const char* const base = in_.data();
    const std::size_t avail = in_.avail();
    const void* last = memrchr(base, '\n', avail);
    if (!last) {
      plain_lines_ = 0;
      return;
    }
    const std::size_t total = (std::size_t)((const char*)last - base) + 1;
    const unsigned T = T_;
    try {
      if (shares_.size() < T) shares_.resize(T);
      bounds_.assign(T + 1, total);
    } catch (const std::bad_alloc&) {
      T_ = 1;
      return;
    }
    bounds_[0] = 0;
    // Each share ends just after the first newline at or past its even cut.
    for (unsigned t = 1; t < T; ++t) {
      std::size_t at = std::max(bounds_[t - 1], total / T * t);
      if (at > 0 && at < total) {
        const void* nl = std::memchr(base + at - 1, '\n', total - (at - 1));
        at = nl ? (std::size_t)((const char*)nl - base) + 1 : total;
      }
      bounds_[t] = std::min(at, total);
    }
    // The shortest line with an item is two bytes ("0\n").
    for (unsigned t = 0; t < T; ++t)
      if (!shares_[t].reserve((bounds_[t + 1] - bounds_[t]) / 2 + 1)) {
        T_ = 1;
        return;
      }
    ++rounds_run;
    run_on_threads(
        [&](unsigned t, unsigned) {
          parse_share(base + bounds_[t], bounds_[t + 1] - bounds_[t], shares_[t]);
        },
        T);
    // Without memory for a block nothing of the round is used: the plain
    // loop reads its lines instead.
    for (unsigned t = 0; t < T; ++t)
      if (shares_[t].failed) {
        for (unsigned u = 0; u < T; ++u) shares_[u].block.reset();
        T_ = 1;
        return;
      }
    for (unsigned t = 0; t < T; ++t) {
      Share<Item>& s = shares_[t];
      if (s.lines) {
        if (s.count) sink_(std::move(s.block), s.count);
        in_.consume_lines(s.bytes, s.lines);
      }
      if (!s.whole) {
        plain_lines_ = 0;
        return;
      }
    }
  }

  LineReader& in_;
  const Format format_;
  Sink sink_;
  unsigned T_;
  std::uint64_t plain_lines_ = kPlainLinesAfterStop;
  std::vector<Share<Item>> shares_;
  std::vector<std::size_t> bounds_;
};

// On: the rounds are tried at all. The readers are compiled twice, with
// and without them, and runs with one thread take the form without, the
// loop they ran before threads existed.
template <bool On = true, class Format, class Sink>
Rounds<Format, Sink, On> rounds(LineReader& in, Format format, Sink sink) {
  return Rounds<Format, Sink, On>(in, format, sink);
}

// The blocks of the rounds, kept until the end of the input: each goes in
// the reader's vector at the place the plain loop had reached when it came
// (`at`, in the vector's elements). merge() then puts the plain loop's
// elements and the blocks' items into one vector of the final size, copied
// on every thread, so that no item is moved more than once.
template <class Item, bool On = true>
struct Kept {
  struct Block {
    std::size_t at;
    std::unique_ptr<Item[]> items;
    std::size_t n;
  };
  std::vector<Block> blocks;
  std::size_t count = 0;  // items in the blocks

  // The sink of the rounds for the vector v.
  template <class V>
  auto after(const V& v) {
    return [this, &v](std::unique_ptr<Item[]> b, std::size_t n) { add(v.size(), std::move(b), n); };
  }
  // The same, with the out-of-memory exit (`what`, `bytes`) once the
  // elements would pass `most`.
  template <class V>
  auto after_at_most(const V& v, std::size_t most, const char* what, unsigned long long bytes) {
    return [this, &v, most, what, bytes](std::unique_ptr<Item[]> b, std::size_t n) {
      if (v.size() + count + n > most) fatal_nomem(what, bytes);
      add(v.size(), std::move(b), n);
    };
  }
  void add(std::size_t at, std::unique_ptr<Item[]> b, std::size_t n) {
    push_back_or_die(blocks, Block{at, std::move(b), n}, "the input blocks");
    count += n;
  }
  // No element yet, in v or in a block.
  template <class V>
  bool none(const V& v) const {
    return v.empty() && (!On || count == 0);
  }

  // out becomes its elements with the blocks inserted at their places,
  // `per` elements an item, put(item, p) writing an item's at p. The
  // blocks stay (another vector of the same reader may take its share).
  template <class V, class Put>
  void merge(V& out, std::size_t per, const char* what, Put put) const {
    if (!On || blocks.empty()) return;
    using T = typename V::value_type;
    struct Piece {
      const T* plain;      // a stretch of out, or
      const Item* items;   // a block
      std::size_t n;       // elements / items
      std::size_t to;      // where in the result
    };
    std::vector<Piece> pieces;
    std::size_t from = 0, to = 0;
    for (const Block& b : blocks) {
      if (b.at > from) {
        push_back_or_die(pieces, Piece{out.data() + from, nullptr, b.at - from, to}, what);
        to += b.at - from;
        from = b.at;
      }
      push_back_or_die(pieces, Piece{nullptr, b.items.get(), b.n, to}, what);
      to += b.n * per;
    }
    if (out.size() > from) {
      push_back_or_die(pieces, Piece{out.data() + from, nullptr, out.size() - from, to}, what);
      to += out.size() - from;
    }
    V all;
    resize_or_die(all, to, what);
    T* const dst = all.data();
    parallel_ranges(pieces.size(), 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t k = b; k < e; ++k) {
        const Piece& p = pieces[k];
        if (p.plain) {
          std::memcpy((void*)(dst + p.to), (const void*)p.plain, p.n * sizeof(T));
        } else {
          T* q = dst + p.to;
          for (std::size_t i = 0; i < p.n; ++i, q += per) put(p.items[i], q);
        }
      }
    });
    out.swap(all);
  }

  // One element an item, the item itself.
  template <class V>
  void merge(V& out, const char* what) const {
    merge(out, 1, what, [](const Item& x, typename V::value_type* p) { *p = x; });
  }
};

// A partition's blocks, applied as they come: part[node] = group in input
// order, and the largest group.
struct PartitionSink {
  int* part;
  unsigned& max;
  template <class Item>
  void operator()(std::unique_ptr<Item[]> it, std::size_t n) const {
    for (std::size_t k = 0; k < n; ++k) {
      part[it[k].node] = it[k].group;
      if ((unsigned)it[k].group > max) max = (unsigned)it[k].group;
    }
  }
};

// ---- the formats: the plain loops' rules, their quiet paths only ----------

// A value column (read_values): the first token at the line's start, a
// plain decimal, converted as atof.
struct ValueLines {
  using Item = double;
  LineKind parse(const Line& line, double& v) const {
    Tokens tk(line);
    const char *a, *ae;
    if (!tk.next(a, ae)) return kStop;
    if (*a == '#') return kSkip;
    if (!plain_real_token(line, a, ae, true)) return kStop;
    v = parse_double_token(a, ae);
    return std::isfinite(v) ? kItem : kStop;
  }
};

// A degree sequence (read_kvec): the first token, plain digits.
struct IntLines {
  using Item = int;
  LineKind parse(const Line& line, int& v) const {
    Tokens tk(line);
    const char *a, *ae;
    if (!tk.next(a, ae)) return kStop;
    if (*a == '#') return kSkip;
    if (!plain_int_token(line, a, ae, true)) return kStop;
    v = atoi_token(a, ae);
    return kItem;
  }
};

// Stubs (read_stubs): two plain integers; every line is data.
struct StubLines {
  struct Item {
    int a, b;
  };
  LineKind parse(const Line& line, Item& it) const {
    Tokens tk(line);
    const char *a, *ae, *b, *be;
    if (!tk.next(a, ae) || !plain_int_token(line, a, ae, true)) return kStop;
    if (!tk.next(b, be) || !plain_int_token(line, b, be, false)) return kStop;
    it.a = atoi_token(a, ae);
    it.b = atoi_token(b, be);
    return kItem;
  }
};

// A degree distribution (read_deg_distr): two plain integers and a plain
// real, the third token ending at a blank or the newline.
struct DistrLines {
  struct Item {
    int d, s;
    double v;
  };
  LineKind parse(const Line& line, Item& it) const {
    Tokens tk(line);
    const char *a, *ae, *b, *be, *c, *ce;
    if (!tk.next(a, ae)) return kStop;
    if (*a == '#') return kSkip;
    if (!plain_int_token(line, a, ae, true)) return kStop;
    if (!tk.next(b, be) || !plain_int_token(line, b, be, false)) return kStop;
    if (!tk.next_nl(c, ce) || !plain_real_token(line, c, ce, false)) return kStop;
    it.d = atoi_token(a, ae);
    it.s = atoi_token(b, be);
    it.v = parse_double_token(c, ce);
    return kItem;
  }
};

// The three columns of a distribution's blocks into their vectors.
template <bool On>
void merge_columns(const Kept<DistrLines::Item, On>& kept, std::vector<int>& d,
                   std::vector<int>& s, std::vector<double>& v) {
  const char* what = "the degree distribution";
  kept.merge(d, 1, what, [](const DistrLines::Item& it, int* p) { *p = it.d; });
  kept.merge(s, 1, what, [](const DistrLines::Item& it, int* p) { *p = it.s; });
  kept.merge(v, 1, what, [](const DistrLines::Item& it, double* p) { *p = it.v; });
}

// A partition (read_partition): a plain node below N and its plain group;
// '#' in the first column makes a comment.
struct PartitionLines {
  struct Item {
    int node, group;
  };
  unsigned N;
  LineKind parse(const Line& line, Item& it) const {
    if (*line.begin == '#') return kSkip;
    Tokens tk(line);
    const char *a, *ae, *b, *be;
    if (!tk.next(a, ae) || !plain_int_token(line, a, ae, true)) return kStop;
    if (!tk.next(b, be) || !plain_int_token(line, b, be, false)) return kStop;
    it.node = atoi_token(a, ae);
    if ((unsigned)it.node >= N) return kStop;  // the plain loop reports it
    it.group = atoi_token(b, be);
    return kItem;
  }
};

}  // namespace side_scan

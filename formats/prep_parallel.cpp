// edgeprep on every thread. The numbering of the names is fixed by the
// order of first appearance, so the threads never decide it: each name is
// owned by one shard (by its hash), each shard is read in input order by
// one thread, which notes where each of its names first appears; the label
// of a name is then the number of first appearances before its own.
#include "prep_parallel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "big_memory.h"
#include "lowlevel.h"
#include "name_table.h"
#include "prep_text.h"
#include "threads.h"

std::size_t prep_parallel_min_bytes = std::size_t(1) << 20;

namespace {

// Names are spread over 256 shards by the top byte of their hash (the
// tables index slots by the low bits, so the two do not correlate).
constexpr unsigned kShardBits = 8;
constexpr unsigned kShards = 1u << kShardBits;
inline unsigned shard_of(std::uint64_t h) { return (unsigned)(h >> (64 - kShardBits)); }

// An endpoint as the first pass leaves it, in the bucket of its shard: its
// position among the chunk's endpoints (4 bytes), the name's length (one
// byte, or 255 and 4 bytes) and the name's bytes. A shard's bucket is thus
// read front to back, without going back to the text.
inline std::size_t record_size(std::size_t len) { return 5 + (len < 255 ? 0 : 4) + len; }

// memcpy for the short names of most lines, with whole loads and stores
// that stay within the n bytes (no call, no byte loop).
inline void copy_bytes(char* d, const char* s, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    std::memcpy(d, s, n);
  }
}

inline char* put_record(char* p, std::uint32_t pos, std::string_view name) {
  std::memcpy(p, &pos, 4);
  p += 4;
  if (name.size() < 255) {
    *p++ = (char)(unsigned char)name.size();
  } else {
    *p++ = (char)255;
    const std::uint32_t n = (std::uint32_t)name.size();
    std::memcpy(p, &n, 4);
    p += 4;
  }
  copy_bytes(p, name.data(), name.size());
  return p + name.size();
}

// The name of the record at p, and the record's end.
inline std::string_view get_name(const char* p, const char** next) {
  std::size_t n = (unsigned char)p[4];
  const char* q = p + 5;
  if (n == 255) {
    std::uint32_t big;
    std::memcpy(&big, q, 4);
    n = big;
    q += 4;
  }
  *next = q + n;
  return {q, n};
}

// A share of the text, cut at a line end, and what its lines gave.
struct alignas(128) Chunk {
  const char* b = nullptr;
  const char* e = nullptr;
  unsigned long long lines = 0, blanks = 0, comments = 0;
  bool refused = false;                 // a line the plain reader must name
  std::size_t edges = 0;
  char* rec = nullptr;                  // the records, shard by shard, in input order within one
  std::vector<std::uint32_t> start;     // kShards + 1 byte offsets into rec
  std::vector<std::uint32_t> first;     // kShards + 1 offsets into idx
  std::uint32_t* idx = nullptr;         // each endpoint's index in its shard, shard by shard
  std::vector<std::uint8_t> shard;      // the shard of each endpoint, in input order
  std::vector<double> w;
};

struct alignas(128) Scratch {
  std::vector<std::string_view> names;
  std::vector<std::string_view> fields;
  std::deque<std::string> owned;
};

// The lines of one chunk, by the rules of the plain reader. A line that
// reader would reject stops the chunk: the plain reader then runs and
// names the first such line of the file.
void read_chunk(const DelimLayout& lay, Chunk& c, Scratch& s, BigArena& arena) {
  if (c.e - c.b >= (std::ptrdiff_t(1) << 30)) {
    c.refused = true;  // offsets of 32 bits would not do (a line of a GB)
    return;
  }
  s.names.clear();
  s.owned.clear();
  c.shard.clear();
  c.shard.reserve((std::size_t)(c.e - c.b) / 8);
  if (lay.wcol >= 0) c.w.reserve((std::size_t)(c.e - c.b) / 12);
  auto own = [&](std::string&& str) -> std::string_view {
    s.owned.push_back(std::move(str));
    return s.owned.back();
  };
  std::uint32_t bytes[kShards] = {}, count[kShards] = {};
  const char* p = c.b;
  while (p < c.e) {
    const char* q = (const char*)std::memchr(p, '\n', (std::size_t)(c.e - p));
    if (!q) q = c.e;
    const char* b = p;
    const char* e = q;
    if (e > b && e[-1] == '\r') --e;
    p = q + 1;
    ++c.lines;
    const char c0 = b < e ? *b : '\0';
    if (c0 == '#' || c0 == '%' || c0 == '/' || c0 == ' ' || c0 == '\t' || b == e) {
      const LineKind k = classify(b, e);
      if (k == LineKind::blank) {
        ++c.blanks;
        continue;
      }
      if (k == LineKind::comment) {
        ++c.comments;
        continue;
      }
    }
    if (b == lay.header_line) continue;
    if (!split_fields_with(b, e, lay.sep, lay.need, s.fields, own) || s.fields.size() < lay.need ||
        s.fields[0].empty() || s.fields[1].empty()) {
      c.refused = true;
      return;
    }
    if (lay.wcol >= 0) {
      double w = 0;
      if (!parse_number(s.fields[(std::size_t)lay.wcol], w)) {
        c.refused = true;
        return;
      }
      c.w.push_back(w);
    }
    for (int t = 0; t < 2; ++t) {
      const std::string_view name = s.fields[(std::size_t)t];
      const unsigned sh = shard_of(hash_bytes(name.data(), name.size()));
      s.names.push_back(name);
      c.shard.push_back((std::uint8_t)sh);
      bytes[sh] += (std::uint32_t)record_size(name.size());
      ++count[sh];
    }
  }
  // The records bucketed by shard, each bucket in input order.
  const std::size_t m = s.names.size();
  c.edges = m / 2;
  c.start.assign(kShards + 1, 0);
  c.first.assign(kShards + 1, 0);
  for (unsigned t = 0; t < kShards; ++t) {
    c.start[t + 1] = c.start[t] + bytes[t];
    c.first[t + 1] = c.first[t] + count[t];
  }
  c.rec = arena.take(c.start[kShards]);
  c.idx = (std::uint32_t*)arena.take(4 * m);
  if (!c.rec || !c.idx) {
    c.refused = true;  // the plain reader, in memory of its own
    return;
  }
  char* fill[kShards];
  for (unsigned t = 0; t < kShards; ++t) fill[t] = c.rec + c.start[t];
  for (std::size_t k = 0; k < m; ++k) fill[c.shard[k]] = put_record(fill[c.shard[k]], (std::uint32_t)k, s.names[k]);
  c.shard.shrink_to_fit();
}

// One shard's names in the order of their first appearance.
struct alignas(128) ShardNames {
  std::vector<std::uint64_t> first;   // each name's first endpoint (2 * edge + end)
  std::string bytes;                  // the names, one after another
  std::vector<std::size_t> end;       // where each ends in bytes
  std::vector<std::uint32_t> label;   // the final label of each
};

// Ranks over a bitmap of the endpoints: a count before each block of 512
// bits.
struct RankBits {
  std::unique_ptr<std::uint64_t[]> word;
  std::unique_ptr<std::uint32_t[]> before;
  std::uint32_t rank(std::uint64_t x) const {
    const std::size_t w = (std::size_t)(x >> 6);
    std::uint32_t r = before[w >> 3];
    for (std::size_t k = w & ~std::size_t(7); k < w; ++k) r += (std::uint32_t)std::popcount(word[k]);
    return r + (std::uint32_t)std::popcount(word[w] & ((std::uint64_t(1) << (x & 63)) - 1));
  }
};

// Room for the pass when nothing is dropped: 8 bytes an edge, 8 a slot of
// the tables (at most 3 an edge), and rounding.
std::size_t count_room(std::size_t K) { return 33 * K + (std::size_t(1) << 20); }

// Items are claimed one at a time from a shared counter: each result has
// its slot, so which thread computes it changes nothing.
template <class Body>
void claim_each(std::size_t n, Body&& body) {
  std::atomic<std::size_t> next{0};
  run_on_threads([&](unsigned, unsigned) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) body(i);
  });
}

}  // namespace

namespace {

bool read_on_threads(const char* text, std::size_t n, const DelimLayout& lay, PrepGraph& g) {
  const std::uintptr_t kPage = (std::uintptr_t)sysconf(_SC_PAGESIZE);
  const unsigned T = thread_count();
  if (T < 2 || n < prep_parallel_min_bytes) return false;
  // Chunks of about 2 MB (a chunk's scratch then stays in the caches),
  // eight per thread or more, cut after a newline.
  std::size_t C = std::max<std::size_t>(8 * (std::size_t)T, n / (std::size_t(2) << 20) + 1);
  C = std::min<std::size_t>(C, std::max<std::size_t>(1, n / 256));
  std::vector<Chunk> chunks(C);
  // The records and indices of all chunks in one region: a record takes at
  // most 10 bytes more than the text of its name and its separator, an
  // index 4 bytes, and a line holds 2 names in at least 4 bytes.
  auto arena = std::make_unique<BigArena>(6 * n + 128 * C + (std::size_t(1) << 20));
  if (!arena->ok()) return false;
  const char* end = text + n;
  const char* at = text;
  for (std::size_t k = 0; k < C; ++k) {
    chunks[k].b = at;
    const char* cut = k + 1 == C ? end : std::max(at, text + (n / C) * (k + 1));
    if (cut < end) {
      const char* q = (const char*)std::memchr(cut, '\n', (std::size_t)(end - cut));
      cut = q ? q + 1 : end;
    }
    chunks[k].e = at = cut;
  }
  {
    std::vector<Scratch> scratch(T);
    std::atomic<std::size_t> next{0};
    run_on_threads([&](unsigned t, unsigned) {
      for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < C;) {
        read_chunk(lay, chunks[k], scratch[t], *arena);
        // The chunk's names are in its records now: the pages wholly
        // inside it go (a file's pages come back from the file if the
        // plain reader must run).
        if (g.text_mapped) {
          const std::uintptr_t b = ((std::uintptr_t)chunks[k].b + kPage - 1) & ~(kPage - 1);
          const std::uintptr_t e = (std::uintptr_t)chunks[k].e & ~(kPage - 1);
          if (b < e) madvise((void*)b, e - b, MADV_DONTNEED);
        }
      }
    });
  }
  for (const Chunk& c : chunks)
    if (c.refused) return false;
  std::vector<std::size_t> base(C + 1, 0);  // the first edge of each chunk
  for (std::size_t k = 0; k < C; ++k) base[k + 1] = base[k] + chunks[k].edges;
  const std::size_t K = base[C];
  // The region keeps what the chunks took, and room for the count of the
  // pairs that may run beside the writers.
  arena->trim(count_room(K));

  // Each shard reads its records chunk by chunk, so in input order, and
  // notes each name's first endpoint.
  RankBits bits;
  const std::size_t words = (2 * K) / 64 + 1;
  const std::size_t blocks = (words + 7) / 8;
  bits.word.reset(new std::uint64_t[blocks * 8]);
  bits.before.reset(new std::uint32_t[blocks]);
  std::memset(bits.word.get(), 0, blocks * 8 * sizeof(std::uint64_t));
  std::vector<ShardNames> shards(kShards);
  claim_each(kShards, [&](std::size_t s) {
    NameTable table;
    ShardNames& sh = shards[s];
    for (std::size_t k = 0; k < C; ++k) {
      Chunk& c = chunks[k];
      const char* p = c.rec + c.start[s];
      const char* const e = c.rec + c.start[s + 1];
      std::uint32_t* out = c.idx + c.first[s];
      while (p < e) {
        const char* next;
        const std::string_view name = get_name(p, &next);
        bool fresh;
        const std::uint32_t idx = table.intern(name, &fresh);
        if (fresh) {
          std::uint32_t pos;
          std::memcpy(&pos, p, 4);
          const std::uint64_t x = 2 * base[k] + pos;
          sh.first.push_back(x);
          std::atomic_ref<std::uint64_t>(bits.word[x >> 6]).fetch_or(std::uint64_t(1) << (x & 63),
                                                                     std::memory_order_relaxed);
          sh.bytes.append(name);
          sh.end.push_back(sh.bytes.size());
        }
        *out++ = idx;
        p = next;
      }
    }
  });
  std::size_t D = 0;
  for (const ShardNames& sh : shards) D += sh.first.size();
  if (D > 0x7fffffffu) return false;  // the plain reader names the line

  // The label of a name: the first appearances before its own (the bits
  // were set as the shards found them), a count before every block.
  for (std::size_t k = 0, c = 0; k < blocks; ++k) {
    bits.before[k] = (std::uint32_t)c;
    for (std::size_t j = 0; j < 8; ++j) c += (std::size_t)std::popcount(bits.word[k * 8 + j]);
  }
  // The names' bytes stay in g.owned_sets (a deque moves whole, so the views
  // into its strings stay valid); the names point into them.
  std::deque<std::string> kept;
  for (ShardNames& sh : shards) kept.push_back(std::move(sh.bytes));
  g.owned_sets.push_back(std::move(kept));
  const std::deque<std::string>& held = g.owned_sets.back();
  g.names.resize(D);
  claim_each(kShards, [&](std::size_t s) {
    ShardNames& sh = shards[s];
    const char* bytes = held[s].data();
    sh.label.resize(sh.first.size());
    std::size_t from = 0;
    for (std::size_t l = 0; l < sh.first.size(); ++l) {
      const std::uint32_t lab = bits.rank(sh.first[l]);
      sh.label[l] = lab;
      g.names[lab] = std::string_view(bytes + from, sh.end[l] - from);
      from = sh.end[l];
    }
    std::vector<std::uint64_t>().swap(sh.first);
    std::vector<std::size_t>().swap(sh.end);
  });
  bits.word.reset();
  bits.before.reset();

  // Every endpoint gets its label, chunk by chunk.
  const bool weighted = lay.wcol >= 0;
  g.I.resize(K);
  g.J.resize(K);
  if (weighted) g.W.resize(K);
  claim_each(C, [&](std::size_t k) {
    Chunk& c = chunks[k];
    const std::uint32_t* cur[kShards];
    for (unsigned s = 0; s < kShards; ++s) cur[s] = c.idx + c.first[s];
    std::uint32_t* I = g.I.data() + base[k];
    std::uint32_t* J = g.J.data() + base[k];
    auto label = [&](unsigned s) { return shards[s].label[*cur[s]++]; };
    for (std::size_t x = 0; x < c.edges; ++x) {
      I[x] = label(c.shard[2 * x]);
      J[x] = label(c.shard[2 * x + 1]);
    }
    if (weighted) std::copy(c.w.begin(), c.w.end(), g.W.begin() + (std::ptrdiff_t)base[k]);
    std::vector<std::uint8_t>().swap(c.shard);
    std::vector<double>().swap(c.w);
  });
  g.scratch = std::move(arena);  // for the pass over the pairs
  for (Chunk& c : chunks) {
    g.lines += c.lines;
    g.blanks += c.blanks;
    g.comments += c.comments;
  }
  return true;
}

}  // namespace

bool read_delimited_parallel(const char* text, std::size_t n, const DelimLayout& lay, PrepGraph& g) {
  try {
    return read_on_threads(text, n, lay, g);
  } catch (const std::bad_alloc&) {
    // The threads' form needs more memory than the plain reader: when it
    // runs out, everything it took is given back and the plain reader runs
    // (which ends through the out-of-memory exit if it runs out too).
    g.names = {};
    g.I = {};
    g.J = {};
    g.W = {};
    g.owned_sets.clear();
    g.scratch.reset();
    g.lines = g.blanks = g.comments = 0;
    return false;
  }
}

// ---- Loops and repeats ----------------------------------------------------

namespace {

// The loops and repeats pass, its parts run by each(n, body) (body(i) for
// i < n, on any threads, in any order).
template <class Each>
void loops_and_repeats(PrepGraph& g, const PrepOptions& opt, PrepReport& r, unsigned T, Each&& each) {
  const std::size_t K = g.I.size();
  const bool unordered = opt.undirected || g.directed == 0;
  const bool merge = opt.merge != PrepMerge::none || opt.undirected;
  const bool sum = opt.merge == PrepMerge::sum;
  if (merge && sum && g.W.empty()) g.W.assign(K, 1.0);  // the count becomes the weight
  const bool w = !g.W.empty();
  const std::uint32_t* I = g.I.data();
  const std::uint32_t* J = g.J.data();
  auto key = [&](std::size_t e, std::uint32_t& a, std::uint32_t& b) {
    a = I[e], b = J[e];
    if (unordered && a > b) std::swap(a, b);
  };
  // Edges bucketed by the shard of their pair, range by range, so that
  // each bucket is in input order: the pair and the edge's index.
  const std::size_t R = std::min<std::size_t>(4 * (std::size_t)T, K);
  std::vector<std::uint32_t> count(R * kShards + 1, 0);  // [shard][range]
  std::vector<unsigned long long> loops(R, 0);
  std::vector<std::size_t> caps(kShards);
  // The memory of the pass: the reader's region when it is large enough.
  const bool dropping = merge || opt.drop_loops;
  std::unique_ptr<BigArena> own;
  BigArena* arena = g.scratch.get();
  std::uint8_t* drop = nullptr;
  auto cap_of = [](std::size_t m) {
    std::size_t c = 16;
    while (c < m + m / 2 + 2) c *= 2;
    return c;
  };
  auto take = [&](std::size_t bytes) {
    char* p = arena ? arena->take(bytes) : nullptr;
    if (!p) throw std::bad_alloc();
    return p;
  };
  each(R, [&](std::size_t q) {
    const Share sh = share_of(K, (unsigned)q, (unsigned)R);
    std::uint32_t local[kShards] = {};
    unsigned long long lp = 0;
    for (std::size_t e = sh.begin; e < sh.end; ++e) {
      if (I[e] == J[e]) {
        ++lp;
        if (opt.drop_loops) continue;
      }
      std::uint32_t a, b;
      key(e, a, b);
      ++local[shard_of(hash_pair(a, b))];
    }
    loops[q] = lp;
    for (unsigned s = 0; s < kShards; ++s) count[s * R + q + 1] = local[s];
  });
  for (std::size_t k = 0; k < R * kShards; ++k) count[k + 1] += count[k];
  const std::size_t B = count[R * kShards];
  // The first edge of each pair matters only for a merge: otherwise the
  // pairs are only counted.
  const std::size_t per_edge = merge ? 12 : 8, per_slot = merge ? 12 : 8;
  std::size_t need = per_edge * B + K + 64 * 4 + 64 * 2 * kShards;
  for (unsigned s = 0; s < kShards; ++s) {
    caps[s] = cap_of(count[(s + 1) * R] - count[s * R]);
    need += per_slot * caps[s];
  }
  if (arena && arena->capacity() >= need) {
    arena->reset();
  } else {
    own = std::make_unique<BigArena>(need);
    arena = own->ok() ? own.get() : nullptr;
  }
  std::uint64_t* bkey = (std::uint64_t*)take(8 * B);
  std::uint32_t* bidx = merge ? (std::uint32_t*)take(4 * B) : nullptr;
  if (dropping) drop = (std::uint8_t*)take(K);
  std::vector<std::uint64_t*> tkey(kShards);
  std::vector<std::uint32_t*> tval(kShards);
  for (unsigned s = 0; s < kShards; ++s) {
    tkey[s] = (std::uint64_t*)take(8 * caps[s]);
    if (merge) tval[s] = (std::uint32_t*)take(4 * caps[s]);
  }
  each(R, [&](std::size_t q) {
    const Share sh = share_of(K, (unsigned)q, (unsigned)R);
    std::uint32_t fill[kShards];
    for (unsigned s = 0; s < kShards; ++s) fill[s] = count[s * R + q];
    for (std::size_t e = sh.begin; e < sh.end; ++e) {
      const bool loop = I[e] == J[e];
      if (dropping) drop[e] = loop && opt.drop_loops;
      if (loop && opt.drop_loops) continue;
      std::uint32_t a, b;
      key(e, a, b);
      const std::uint32_t at = fill[shard_of(hash_pair(a, b))]++;
      bkey[at] = ((std::uint64_t)a << 32) | b;
      if (merge) bidx[at] = (std::uint32_t)e;
    }
  });
  // Each shard's pairs in input order: the first edge of a pair stays, and
  // a sum adds the repeats' weights to it in input order. No pair of two
  // labels below 2^32 - 1 has the key of an empty slot.
  constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
  std::vector<unsigned long long> repeats(kShards, 0);
  double* W = w ? g.W.data() : nullptr;
  each(kShards, [&](std::size_t s) {
    const std::uint32_t b = count[s * R], e = count[(s + 1) * R];
    std::uint64_t* tk = tkey[s];
    std::uint32_t* tv = tval[s];
    const std::size_t mask = caps[s] - 1;
    std::fill(tk, tk + caps[s], kEmpty);
    constexpr std::uint32_t kAhead = 16;
    unsigned long long rep = 0;
    for (std::uint32_t k = b; k < e; ++k) {
      if (k + kAhead < e) {
        const std::uint64_t kk = bkey[k + kAhead];
        const std::size_t i = (std::size_t)hash_pair((std::uint32_t)(kk >> 32), (std::uint32_t)kk) & mask;
        PLEXUS_PREFETCH(tk + i);
        if (merge) PLEXUS_PREFETCH(tv + i);
      }
      const std::uint64_t kk = bkey[k];
      std::size_t i = (std::size_t)hash_pair((std::uint32_t)(kk >> 32), (std::uint32_t)kk) & mask;
      while (tk[i] != kk && tk[i] != kEmpty) i = (i + 1) & mask;
      if (tk[i] == kEmpty) {
        tk[i] = kk;
        if (merge) tv[i] = bidx[k];
        continue;
      }
      ++rep;
      if (merge) {
        const std::uint32_t x = bidx[k], first = tv[i];
        drop[x] = 1;
        if (sum) W[first] += W[x];
      }
    }
    repeats[s] = rep;
  });
  for (unsigned long long v : loops) r.loops += v;
  for (unsigned long long v : repeats) r.repeats += v;
  if (!dropping) return;
  // The edges kept, in order, into new arrays.
  std::vector<std::size_t> kept(R + 1, 0);
  each(R, [&](std::size_t q) {
    const Share sh = share_of(K, (unsigned)q, (unsigned)R);
    std::size_t c = 0;
    for (std::size_t e = sh.begin; e < sh.end; ++e) c += !drop[e];
    kept[q + 1] = c;
  });
  for (std::size_t q = 0; q < R; ++q) kept[q + 1] += kept[q];
  if (kept[R] == K) return;
  PrepVec<std::uint32_t> I2(kept[R]), J2(kept[R]);
  PrepVec<double> W2(w ? kept[R] : 0);
  each(R, [&](std::size_t q) {
    const Share sh = share_of(K, (unsigned)q, (unsigned)R);
    std::size_t o = kept[q];
    for (std::size_t e = sh.begin; e < sh.end; ++e) {
      if (drop[e]) continue;
      I2[o] = I[e];
      J2[o] = J[e];
      if (w) W2[o] = g.W[e];
      ++o;
    }
  });
  g.I.swap(I2);
  g.J.swap(J2);
  if (w) g.W.swap(W2);
}

}  // namespace

bool drop_loops_and_repeats_parallel(PrepGraph& g, const PrepOptions& opt, PrepReport& r) {
  const unsigned T = thread_count();
  const std::size_t K = g.I.size();
  if (T < 2 || K < prep_parallel_min_bytes / 16 || K > 0xffffffffu) return false;
  loops_and_repeats(g, opt, r, T, [](std::size_t n, auto&& body) { claim_each(n, body); });
  return true;
}

// The count runs on threads of its own, the writers on the rest of the
// run's count: side threads claim the parts as the pool's would.
struct LaterCount {
  std::thread thread;
  PrepReport part;
  std::exception_ptr error;
};

LaterCount* count_later(PrepGraph& g, const PrepOptions& opt) {
  const unsigned T = thread_count();
  const std::size_t K = g.I.size();
  if (T < 2 || K < prep_parallel_min_bytes / 16 || K > 0xffffffffu) return nullptr;
  // Only what changes no edge and no label (the writers read them while
  // the count runs).
  if (opt.drop_loops || opt.merge != PrepMerge::none || opt.undirected || opt.keep != PrepKeep::all ||
      opt.numeric)
    return nullptr;
  if (!g.scratch || g.scratch->capacity() < count_room(K)) return nullptr;
  const unsigned side = T / 2;
  auto later = std::make_unique<LaterCount>();
  LaterCount* l = later.get();
  l->thread = std::thread([&g, &opt, l, side] {
    try {
      auto each = [side](std::size_t n, auto&& body) {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
          for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) body(i);
        };
        std::vector<std::thread> helpers;
        try {
          for (unsigned k = 1; k < side; ++k) helpers.emplace_back(work);
        } catch (...) {
          // Fewer helpers: the parts left are this thread's.
        }
        work();
        for (std::thread& h : helpers) h.join();
      };
      loops_and_repeats(g, opt, l->part, side, each);
    } catch (...) {
      l->error = std::current_exception();
    }
  });
  set_writer_threads(T - side);
  return later.release();
}

void finish_count(LaterCount* later, PrepReport& r) {
  later->thread.join();
  set_writer_threads(0);
  std::unique_ptr<LaterCount> l(later);
  if (l->error) std::rethrow_exception(l->error);
  r.loops += l->part.loops;
  r.repeats += l->part.repeats;
}

// ---- Writers ----------------------------------------------------------------

// Threads the writers use: all of the run's, or fewer while a count runs
// beside them.
static unsigned writer_threads = 0;
void set_writer_threads(unsigned n) { writer_threads = n; }

namespace {

// Lines 0 .. n-1 formatted in chunks on every thread and written in chunk
// order: the bytes of the plain loop. A round formats 2T chunks while the
// calling thread writes those of the round before. format(begin, end, buf) appends
// lines [begin, end) to buf.
template <class Format>
void write_in_order(FILE* out, std::size_t n, std::size_t per_chunk, Format&& format) {
  const unsigned T = writer_threads ? writer_threads : thread_count();
  const std::size_t round_chunks = 2 * (std::size_t)T;
  const std::size_t chunks = (n + per_chunk - 1) / per_chunk;
  struct alignas(128) Buf {
    std::string s;
  };
  std::vector<Buf> buf(2 * round_chunks);
  std::fflush(out);
  bool failed = false;
  auto write_set = [&](std::size_t set) {
    for (std::size_t t = 0; t < round_chunks && !failed; ++t) {
      std::string& s = buf[set * round_chunks + t].s;
      if (!s.empty() && std::fwrite(s.data(), 1, s.size(), out) != s.size()) failed = true;
      s.clear();
    }
  };
  std::size_t set = 0;
  for (std::size_t round = 0; round < chunks && !failed; round += round_chunks, set ^= 1) {
    // Task 0 writes the other set (the round before); tasks 1.. format.
    // The calling thread writes (so that a write error's errno is the one
    // check_output reads), then formats with the others.
    std::atomic<std::size_t> next{0};
    run_on_threads([&](unsigned t, unsigned) {
      if (t == 0 && round > 0) write_set(set ^ 1);
      for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < round_chunks;) {
        const std::size_t c = round + k;
        if (c < chunks) format(c * per_chunk, std::min(n, (c + 1) * per_chunk), buf[set * round_chunks + k].s);
      }
    }, T);
  }
  if (!failed) write_set(set ^ 1);
}

constexpr std::size_t kLinesPerChunk = std::size_t(1) << 15;

}  // namespace

bool write_edges_parallel(FILE* out, const PrepGraph& g) {
  const std::size_t K = g.I.size();
  if (thread_count() < 2 || K < prep_parallel_min_bytes / 16) return false;
  const bool w = !g.W.empty();
  write_in_order(out, K, kLinesPerChunk, [&](std::size_t b, std::size_t e, std::string& s) {
    s.resize((e - b) * (w ? 48 : 24));
    char* p = s.data();
    for (std::size_t x = b; x < e; ++x) {
      p = std::to_chars(p, p + 12, g.I[x]).ptr;
      *p++ = ' ';
      p = std::to_chars(p, p + 12, g.J[x]).ptr;
      if (w) {
        // The shortest text that reads back as the same double.
        *p++ = ' ';
        p = std::to_chars(p, p + 32, g.W[x]).ptr;
      }
      *p++ = '\n';
    }
    s.resize((std::size_t)(p - s.data()));
  });
  return true;
}

bool write_map_parallel(FILE* out, const PrepGraph& g) {
  const std::size_t N = g.names.size();
  if (thread_count() < 2 || N < prep_parallel_min_bytes / 64) return false;
  write_in_order(out, N, kLinesPerChunk, [&](std::size_t b, std::size_t e, std::string& s) {
    std::size_t len = 0;
    for (std::size_t x = b; x < e; ++x) len += g.names[x].size() + 12;
    s.resize(len);
    char* p = s.data();
    for (std::size_t x = b; x < e; ++x) {
      p = std::to_chars(p, p + 11, x).ptr;
      *p++ = ' ';
      std::memcpy(p, g.names[x].data(), g.names[x].size());
      p += g.names[x].size();
      *p++ = '\n';
    }
    s.resize((std::size_t)(p - s.data()));
  });
  return true;
}

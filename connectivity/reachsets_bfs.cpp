#include "reachsets_bfs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>

#include "fail.h"
#include "lowlevel.h"
#include "pages.h"
#include "threads.h"

namespace {

using Word = std::uint64_t;

constexpr std::uint64_t kDefaultParallelLevel = std::uint64_t(1) << 14;
std::uint64_t parallel_level = kDefaultParallelLevel;

// The switches between the two directions, GAP's: bottom-up once the
// frontier's arcs exceed 1/kAlpha of the arcs not yet examined, back to
// top-down once the frontier shrinks below N/kBeta nodes.
constexpr std::uint64_t kAlpha = 15, kBeta = 18;

// Frontier nodes a thread takes at a time in a top-down level, and words
// (64 nodes each) in a bottom-up level or a conversion: 64 and 256 at the
// default level, fewer where the tests lower it, so that small graphs are
// shared among the threads too.
std::size_t node_chunk() { return std::clamp<std::uint64_t>(parallel_level / 256, 1, 64); }
std::size_t word_chunk() { return std::clamp<std::uint64_t>(parallel_level / 64, 1, 256); }
// Nodes a thread collects before it appends them to the shared queue.
constexpr std::size_t kBuffer = 2048;

std::size_t word_count(node_t N) { return ((std::size_t)N + 63) / 64; }

// The bits of word w that stand for nodes below N.
Word valid_bits(std::size_t w, node_t N) {
  const std::size_t last = word_count(N) - 1;
  const unsigned rest = (unsigned)(N & 63);
  return w == last && rest ? (Word(1) << rest) - 1 : ~Word(0);
}

inline bool has_bit(const Word* b, node_t v) { return (b[v >> 6] >> (v & 63)) & 1; }

// Sets the bit of v; true when this call set it (no other thread did).
inline bool claim(Word* b, node_t v) {
  std::atomic_ref<Word> a(b[v >> 6]);
  const Word bit = Word(1) << (v & 63);
  if (a.load(std::memory_order_relaxed) & bit) return false;
  return !(a.fetch_or(bit, std::memory_order_relaxed) & bit);
}

inline std::uint64_t degree(const StepLists& L, node_t v) {
  std::uint64_t d = L.r[0][v + 1] - L.r[0][v];
  if (L.forms == 2) d += L.r[1][v + 1] - L.r[1][v];
  return d;
}

// A thread's own record, on cache lines of its own: the nodes it found
// and not yet appended to the queue, and its counts of the level.
struct alignas(128) Worker {
  std::uint64_t scout = 0;  // the arcs of the nodes it found
  std::size_t found = 0;    // the nodes it found
  std::size_t fill = 0;
  node_t buffer[kBuffer];
};

class Search {
 public:
  Search(node_t N, const StepLists& down, const StepLists* up, NodeBits& seen)
      : N_(N), words_(word_count(N)), down_(down), up_(up), queue_(N, "the search queue"),
        seen_(seen) {
    seen_.N = N;
    std::vector<Word> w;
    resize_or_die(w, words_, "the search marks");
    seen_.words = std::move(w);
    bits_ = seen_.words.data();
    q_ = queue_.data();
    threads_ = thread_count();
    average_degree_ = N ? (down.entries + N - 1) / N : 0;
  }

  node_t run(node_t start) {
    bits_[start >> 6] |= Word(1) << (start & 63);
    q_[0] = start;
    head_ = 0;
    tail_ = 1;
    node_t count = 1;
    std::uint64_t unexamined = down_.entries;
    std::uint64_t scout = up_ ? degree(down_, start) : average_degree_;
    while (head_ < tail_) {
      if (up_ && scout > unexamined / kAlpha) {
        queue_to_front();
        std::size_t awake = tail_ - head_, old;
        do {
          old = awake;
          awake = bottom_up_level();
          count += (node_t)awake;
        } while (awake >= old || awake > N_ / kBeta);
        front_to_queue(awake);
        scout = 1;
        continue;
      }
      unexamined -= std::min(unexamined, scout);
      const std::size_t before = tail_;
      if (threads_ > 1 && (tail_ - head_) + scout >= parallel_level)
        scout = top_down_parallel();
      else
        scout = top_down_serial();
      count += (node_t)(tail_ - before);
    }
    return count;
  }

 private:
  // One level top-down on this thread: the frontier q[head, tail) expands
  // into q[tail, ...).
  std::uint64_t top_down_serial() {
    return up_ ? top_down_serial<true>() : top_down_serial<false>();
  }

  // The arcs of the nodes found are counted only where a bottom-up level
  // may follow. The lists of a queued node are requested a few places
  // before its turn, and its offsets when it is queued.
  template <bool Scout>
  std::uint64_t top_down_serial() {
    constexpr std::size_t kAhead = 8;
    std::uint64_t scout = 0;
    std::size_t fill = tail_;
    const node_t* J0 = down_.J[0];
    const offset_t* r0 = down_.r[0];
    for (std::size_t i = head_; i < tail_; ++i) {
      if (i + kAhead < fill) PLEXUS_PREFETCH(&J0[r0[q_[i + kAhead]]]);
      const node_t v = q_[i];
      for (unsigned f = 0; f < down_.forms; ++f) {
        const node_t* J = down_.J[f];
        for (offset_t p = down_.r[f][v], end = down_.r[f][v + 1]; p < end; ++p) {
          const node_t w = J[p];
          const Word bit = Word(1) << (w & 63);
          if (bits_[w >> 6] & bit) continue;
          bits_[w >> 6] |= bit;
          q_[fill++] = w;
          PLEXUS_PREFETCH(&r0[w]);
          if constexpr (Scout) scout += degree(down_, w);
        }
      }
    }
    head_ = tail_;
    tail_ = fill;
    return Scout ? scout : (tail_ - head_) * average_degree_;
  }

  void ensure_workers() {
    if (workers_.empty()) resize_or_die(workers_, threads_, "the search buffers");
  }

  // Appends a thread's found nodes at the end of the shared queue.
  void flush(Worker& me) {
    const std::size_t at = qfill_.fetch_add(me.fill, std::memory_order_relaxed);
    std::memcpy(q_ + at, me.buffer, me.fill * sizeof(node_t));
    me.fill = 0;
  }

  // The same level on every thread: frontier nodes taken a chunk at a
  // time, each node found claimed by its bit, the found nodes appended to
  // the queue in buffers (in no particular order: only the set matters).
  std::uint64_t top_down_parallel() {
    ensure_workers();
    std::atomic<std::size_t> next{head_};
    qfill_.store(tail_, std::memory_order_relaxed);
    const std::size_t end_front = tail_;
    const std::size_t chunk = node_chunk();
    run_on_threads([&](unsigned t, unsigned) {
      Worker& me = workers_[t];
      me.scout = 0;
      me.fill = 0;
      for (;;) {
        const std::size_t b = next.fetch_add(chunk, std::memory_order_relaxed);
        if (b >= end_front) break;
        const std::size_t e = std::min(b + chunk, end_front);
        for (std::size_t i = b; i < e; ++i) {
          if (i + 4 < e) PLEXUS_PREFETCH(&down_.J[0][down_.r[0][q_[i + 4]]]);
          const node_t v = q_[i];
          for (unsigned f = 0; f < down_.forms; ++f) {
            const node_t* J = down_.J[f];
            const offset_t p0 = down_.r[f][v], end = down_.r[f][v + 1];
            for (offset_t p = p0; p < end && p < p0 + 8; ++p) PLEXUS_PREFETCH(&bits_[J[p] >> 6]);
            for (offset_t p = p0; p < end; ++p) {
              const node_t w = J[p];
              if (!claim(bits_, w)) continue;
              if (me.fill == kBuffer) flush(me);
              me.buffer[me.fill++] = w;
              if (up_) me.scout += degree(down_, w);
            }
          }
        }
      }
      if (me.fill) flush(me);
    });
    std::uint64_t scout = 0;
    for (unsigned t = 0; t < threads_; ++t) {
      scout += workers_[t].scout;
      workers_[t].scout = 0;
    }
    head_ = tail_;
    tail_ = qfill_.load(std::memory_order_relaxed);
    return up_ ? scout : (tail_ - head_) * average_degree_;
  }

  void ensure_fronts() {
    if (!front_.empty()) return;
    resize_or_die(front_, words_, "the search frontier");
    resize_or_die(next_, words_, "the search frontier");
  }

  // The frontier q[head, tail) as bits.
  void queue_to_front() {
    ensure_fronts();
    std::fill(front_.begin(), front_.end(), Word(0));
    Word* fb = front_.data();
    const std::size_t n = tail_ - head_;
    const node_t* q = q_ + head_;
    if (threads_ == 1 || n < parallel_level) {
      for (std::size_t i = 0; i < n; ++i) fb[q[i] >> 6] |= Word(1) << (q[i] & 63);
      return;
    }
    parallel_ranges(n, node_chunk(), [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) claim(fb, q[i]);
    });
  }

  // One level bottom-up: every unvisited node whose lists of `up` hold a
  // frontier node joins the next frontier. Words are taken a chunk at a
  // time; each word of `seen` and `next` is written by the thread that
  // took it. Returns the nodes found.
  std::size_t bottom_up_level() {
    ensure_workers();
    std::atomic<std::size_t> next{0};
    const Word* fb = front_.data();
    Word* nb = next_.data();
    const std::size_t chunk = word_chunk();
    run_on_threads([&](unsigned t, unsigned) {
      Worker& me = workers_[t];
      me.found = 0;
      for (;;) {
        const std::size_t b = next.fetch_add(chunk, std::memory_order_relaxed);
        if (b >= words_) break;
        const std::size_t e = std::min(b + chunk, words_);
        for (std::size_t w = b; w < e; ++w) {
          Word open = ~bits_[w] & valid_bits(w, N_);
          Word got = 0;
          while (open) {
            const unsigned k = (unsigned)std::countr_zero(open);
            open &= open - 1;
            const node_t u = (node_t)(w * 64 + k);
            for (unsigned f = 0; f < up_->forms; ++f) {
              const node_t* J = up_->J[f];
              offset_t p = up_->r[f][u];
              const offset_t end = up_->r[f][u + 1];
              for (; p < end; ++p)
                if (has_bit(fb, J[p])) break;
              if (p < end) {
                got |= Word(1) << k;
                break;
              }
            }
          }
          nb[w] = got;
          bits_[w] |= got;
          me.found += (std::size_t)std::popcount(got);
        }
      }
    });
    std::size_t found = 0;
    for (unsigned t = 0; t < threads_; ++t) {
      found += workers_[t].found;
      workers_[t].found = 0;  // a part the pool did not run adds nothing next time
    }
    front_.swap(next_);
    return found;
  }

  // The frontier bits (n nodes) back into q[0, n), for the top-down levels.
  void front_to_queue(std::size_t n) {
    head_ = 0;
    tail_ = n;
    if (n == 0) return;
    const Word* fb = front_.data();
    if (threads_ == 1 || n < parallel_level) {
      std::size_t fill = 0;
      for (std::size_t w = 0; w < words_; ++w)
        for (Word x = fb[w]; x; x &= x - 1)
          q_[fill++] = (node_t)(w * 64 + (unsigned)std::countr_zero(x));
      return;
    }
    ensure_workers();
    std::atomic<std::size_t> next{0};
    qfill_.store(0, std::memory_order_relaxed);
    const std::size_t chunk = word_chunk();
    run_on_threads([&](unsigned t, unsigned) {
      Worker& me = workers_[t];
      me.fill = 0;
      for (;;) {
        const std::size_t b = next.fetch_add(chunk, std::memory_order_relaxed);
        if (b >= words_) break;
        const std::size_t e = std::min(b + chunk, words_);
        for (std::size_t w = b; w < e; ++w)
          for (Word x = fb[w]; x; x &= x - 1) {
            if (me.fill == kBuffer) flush(me);
            me.buffer[me.fill++] = (node_t)(w * 64 + (unsigned)std::countr_zero(x));
          }
      }
      if (me.fill) flush(me);
    });
  }

  const node_t N_;
  const std::size_t words_;
  const StepLists& down_;
  const StepLists* up_;
  Pages<node_t> queue_;
  NodeBits& seen_;
  Word* bits_ = nullptr;
  node_t* q_ = nullptr;
  unsigned threads_ = 1;
  // Without bottom-up levels the arcs of a frontier are only needed to
  // choose the threads of the next level; its nodes times this stand in.
  std::uint64_t average_degree_ = 0;
  std::size_t head_ = 0, tail_ = 0;
  std::atomic<std::size_t> qfill_{0};
  std::vector<Worker> workers_;
  std::vector<Word> front_, next_;
};

}  // namespace

node_t reach_bits(node_t start, node_t N, const StepLists& down, const StepLists* up,
                  NodeBits& seen) {
  Search s(N, down, up, seen);
  return s.run(start);
}

void set_reach_parallel_level(std::uint64_t work) {
  parallel_level = work ? work : kDefaultParallelLevel;
}

node_t count_common(const NodeBits& a, const NodeBits& b) {
  node_t n = 0;
  for (std::size_t w = 0; w < a.words.size(); ++w)
    n += (node_t)std::popcount(a.words[w] & b.words[w]);
  return n;
}

void intersect(NodeBits& a, const NodeBits& b) {
  for (std::size_t w = 0; w < a.words.size(); ++w) a.words[w] &= b.words[w];
}

namespace {

// " %d" for the members in words [b, e) of `set`, at p; returns the end.
char* format_members(const Word* words, std::size_t b, std::size_t e, char* p) {
  for (std::size_t w = b; w < e; ++w)
    for (Word x = words[w]; x; x &= x - 1) {
      *p++ = ' ';
      p = std::to_chars(p, p + 11, (node_t)(w * 64 + (unsigned)std::countr_zero(x))).ptr;
    }
  return p;
}

// The digits of v.
unsigned digits(node_t v) {
  unsigned d = 1;
  for (; v >= 10; v /= 10) ++d;
  return d;
}

// The bytes " %d" takes for the members in words [b, e).
std::size_t member_bytes(const Word* words, std::size_t b, std::size_t e) {
  std::size_t n = 0;
  for (std::size_t w = b; w < e; ++w)
    for (Word x = words[w]; x; x &= x - 1)
      n += 1 + digits((node_t)(w * 64 + (unsigned)std::countr_zero(x)));
  return n;
}

}  // namespace

void append_members(std::string& text, const NodeBits& set, node_t size) {
  const Word* words = set.words.data();
  const std::size_t nw = set.words.size();
  const std::size_t start = text.size();
  const unsigned T = thread_count();
  // Sets of 4 levels' work (2^16 members by default) or more.
  if (T == 1 || size < 4 * parallel_level) {
    resize_or_die(text, start + (std::size_t)size * 11, "the output");
    char* end = format_members(words, 0, nw, text.data() + start);
    text.resize((std::size_t)(end - text.data()));
    return;
  }
  // Side by side: the bytes of each thread's share of the words, then each
  // share formatted at its place.
  std::vector<std::size_t> at;
  resize_or_die(at, (std::size_t)T + 1, "the output");
  unsigned parts = 1;
  run_on_threads([&](unsigned t, unsigned Tn) {
    if (t == 0) parts = Tn;
    const Share s = share_of(nw, t, Tn);
    at[t + 1] = member_bytes(words, s.begin, s.end);
  });
  at[0] = start;
  for (unsigned t = 0; t < parts; ++t) at[t + 1] += at[t];
  resize_or_die(text, at[parts], "the output");
  char* base = text.data();
  run_on_threads([&](unsigned t, unsigned Tn) {
    const Share s = share_of(nw, t, Tn);
    format_members(words, s.begin, s.end, base + at[t]);
  }, parts);
}

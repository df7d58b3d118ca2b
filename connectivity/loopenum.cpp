#include "loopenum.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <mutex>
#include <memory>
#include <map>
#include <condition_variable>
#include <string_view>

#include "args.h"
#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "progress.h"
#include "slap.h"
#include "textin.h"
#include "threads.h"

// How the search is confined.
//
// A cycle through s of three or more nodes uses two distinct edges at each
// of its nodes, so all its nodes lie in the 2-core of the graph G_s induced
// by the nodes >= s (the largest subgraph in which every node keeps at
// least two neighbours, loops not counted). The cycles s -> w -> s of an
// edge are closed as soon as w is entered from s. Entering any other node
// outside that core can close no cycle, so the search skips such branches,
// and a neighbour w of s outside the core (or any neighbour, when s itself
// is outside) just closes its cycles s -> w -> s: one per entry of s in the
// list of w, which is the number of entries of w in the list of s.
//
// Skipping branches that hold no cycle changes no count and no listed line:
// the blocking of Johnson's method only ever cuts such branches too, so the
// cycles come out in the order of the plain depth-first enumeration either
// way. The cores of G_0, G_1, ... are nested, so one peeling carried from
// start to start (remove s-1, peel what falls below two neighbours) finds
// them all in O(N + K) time. Without this, a ring of a million nodes would
// cost a search of the whole ring from every start.

namespace {

// The largest count a sum of 1.0 steps reaches in double precision: from
// 2^53 on, adding 1.0 leaves the sum unchanged.
constexpr double kCountLimit = 9007199254740992.0;

inline void count_cycle(cycle_search& cs, std::uint32_t L) { cs.counts[L] += 1.0; }

// Writes the path from its top to its bottom, "%d " each, and a newline:
// the bytes of stack_dump.
void list_path(cycle_search& cs, node_t extra, bool with_extra) {
  OutBuf& o = *cs.listing;
  if (with_extra) {
    o.put_int(extra);
    o.put(' ');
  }
  const int* items = cs.path->items;
  for (int i = cs.path->top; i >= 0; --i) {
    o.put_int(items[i]);
    o.put(' ');
  }
  o.put('\n');
  if (cs.after_listed) cs.after_listed(cs.after_listed_ctx);
}

// The node is touched by the search from s: its flags are cleared before
// the next start.
inline void touch(cycle_search& cs, node_t s, node_t x) {
  if (cs.stamp[x] != s + 1) {
    cs.stamp[x] = s + 1;
    cs.touched.push_back(x);
  }
}

// Removes x from the search subgraph and peels every node left with fewer
// than two neighbours in it.
void peel_from(cycle_search& cs, node_t x) {
  const node_t* J = cs.J_slap;
  const offset_t* r = cs.r_slap;
  std::size_t n = 0;
  node_t* q = cs.peel_queue.data();
  q[n++] = x;
  while (n > 0) {
    node_t u = q[--n];
    if (!cs.alive[u]) continue;
    cs.alive[u] = 0;
    for (offset_t p = r[u]; p < r[u + 1]; ++p) {
      node_t y = J[p];
      if (y == u || !cs.alive[y]) continue;
      // Queued once: when its count drops from two to one.
      if (--cs.live_deg[y] == 1) q[n++] = y;
    }
  }
}

// The cycles s -> w -> s of a neighbour w of s whose branch can close no
// longer cycle: one for each entry of w in the list of s.
void close_at_once(cycle_search& cs, node_t w) {
  for (offset_t k = cs.mult[w]; k > 0; --k) {
    count_cycle(cs, 2);
    if (cs.show) list_path(cs, w, true);
  }
}

}  // namespace

void cycle_search_init(cycle_search& cs, node_t N, offset_t K, const node_t* J_slap,
                       const offset_t* r_slap, stack* path, std::int32_t max_length, bool show,
                       OutBuf* listing) {
  cs.N = N;
  cs.K = K;
  cs.J_slap = J_slap;
  cs.r_slap = r_slap;
  cs.path = path;
  cs.max_length = max_length;
  cs.num_lengths = (std::uint32_t)max_length + 1;
  cs.show = show ? 1 : 0;
  cs.listing = listing;
  // Counts by length up to the longest possible cycle, not up to the limit
  // asked for: a limit far above N must not cost memory.
  const std::uint32_t counted = std::min<std::uint64_t>(cs.num_lengths, (std::uint64_t)N + 1);
  resize_or_die(cs.counts, counted, "the cycle counts");
  resize_or_die(cs.B_len, N, "the B lists");
  resize_or_die(cs.B, K, "the B lists");
  resize_or_die(cs.blocked, N, "the blocked flags");
  resize_or_die(cs.cursor, N, "the search state");
  resize_or_die(cs.found, N, "the search state");
  resize_or_die(cs.unblock_stack, N, "the search state");
  resize_or_die(cs.alive, N, "the search state");
  resize_or_die(cs.live_deg, N, "the search state");
  resize_or_die(cs.peel_queue, N, "the search state");
  resize_or_die(cs.stamp, N, "the search state");
  resize_or_die(cs.mult, N, "the search state");
  cs.touched.clear();
}

void set_B(cycle_search& cs, node_t v, node_t w) {
  std::uint32_t* list = cs.B.data() + cs.r_slap[w];
  std::uint32_t n = cs.B_len[w];
  for (std::uint32_t k = 0; k < n; ++k)
    if (list[k] == v) return;
  list[n] = v;
  cs.B_len[w] = n + 1;
}

void unblock(cycle_search& cs, node_t u) {
  // Each entry of the explicit stack is a call in progress; its state is
  // the remaining length of its node's B list, so popping the last entry
  // of that list and calling on it is the recursive step, and an exhausted
  // list is the return. A node is pushed only when it goes from blocked to
  // unblocked, so the stack never holds more than N calls.
  node_t* st = cs.unblock_stack.data();
  std::size_t n = 0;
  cs.blocked[u] = 0;
  st[n++] = u;
  while (n > 0) {
    node_t x = st[n - 1];
    std::uint32_t len = cs.B_len[x];
    if (len == 0) {
      --n;
      continue;
    }
    cs.B_len[x] = --len;
    node_t w = cs.B[cs.r_slap[x] + len];
    if (cs.blocked[w]) {
      cs.blocked[w] = 0;
      st[n++] = w;
    }
  }
}

int circuit(cycle_search& cs, node_t s, node_t v) {
  if (v < s) return 0;
  stack* path = cs.path;
  if (stack_size(path) == cs.max_length) return 1;
  const node_t* J = cs.J_slap;
  const offset_t* r = cs.r_slap;
  const std::uint8_t* alive = cs.alive.data();
  std::uint8_t* blocked = cs.blocked.data();
  const int base = stack_size(path);
  const bool s_in_core = s < cs.N && alive[s];

  // The call in progress: node x, its next list position p, the end of its
  // list and its found flag. Calls below it on the path keep theirs in
  // cursor[] and found[] (a node is on the path at most once).
  node_t x = v;
  offset_t p = r[x], end = r[x + 1];
  std::uint8_t found = 0;
  stack_push(path, (int)x);
  blocked[x] = 1;
  touch(cs, s, x);
  int size = base + 1;  // nodes on the path

  for (;;) {
    if (p < end) {
      node_t w = J[p++];
      if (w == s) {
        count_cycle(cs, (std::uint32_t)size);
        if (cs.show) list_path(cs, 0, false);
        found = 1;
      }
      if (w >= s && !blocked[w]) {
        if (size == cs.max_length) {
          // circuit(s, w) returns 1 at once: the length limit.
          found = 1;
        } else if (s_in_core && alive[w]) {
          // The call circuit(s, w): suspend x, enter w.
          cs.cursor[x] = p;
          cs.found[x] = found;
          x = w;
          p = r[x];
          end = r[x + 1];
          found = 0;
          stack_push(path, (int)x);
          ++size;
          blocked[x] = 1;
          touch(cs, s, x);
        } else if (x == s) {
          close_at_once(cs, w);
          found = 1;
        }
      }
      continue;
    }
    // The scan of x is over.
    if (found) {
      unblock(cs, x);
    } else {
      for (offset_t q = r[x]; q < end; ++q) {
        node_t w = J[q];
        if (w > s && alive[w]) {
          set_B(cs, x, w);
          touch(cs, s, w);
        }
      }
    }
    int popped;
    stack_pop(path, &popped);
    --size;
    if (size == base) return found;
    // A pop is the return of the recursive call: the caller resumes its
    // scan, found if the call found.
    std::uint8_t child_found = found;
    x = (node_t)path->items[path->top];
    p = cs.cursor[x];
    end = r[x + 1];
    found = cs.found[x] | child_found;
  }
}

namespace {

// The 2-core of the whole graph, in cs.alive and cs.live_deg.
void peel_to_core(cycle_search& cs) {
  const node_t N = cs.N;
  const node_t* J = cs.J_slap;
  const offset_t* r = cs.r_slap;
  std::size_t n = 0;
  for (node_t v = 0; v < N; ++v) {
    offset_t d = 0;
    for (offset_t p = r[v]; p < r[v + 1]; ++p) d += J[p] != v;
    cs.live_deg[v] = d;
    cs.alive[v] = 1;
  }
  for (node_t v = 0; v < N; ++v)
    if (cs.live_deg[v] < 2) cs.peel_queue[n++] = v;
  while (n > 0) peel_from(cs, cs.peel_queue[--n]);
}

// The search from start s, its subgraph (nodes >= s, peeled to their
// 2-core) already in cs.alive; the flags and B lists are cleared after.
void search_from(cycle_search& cs, node_t s) {
  const node_t* J = cs.J_slap;
  const offset_t* r = cs.r_slap;
  for (offset_t p = r[s]; p < r[s + 1]; ++p)
    if (J[p] != s) ++cs.mult[J[p]];
  circuit(cs, s, s);
  for (offset_t p = r[s]; p < r[s + 1]; ++p) cs.mult[J[p]] = 0;
  // All blocked flags and B lists back to 0 for the next start.
  for (node_t x : cs.touched) {
    cs.blocked[x] = 0;
    cs.B_len[x] = 0;
  }
  cs.touched.clear();
}

// Spare entries behind a thread's counts, a cache line and more.
constexpr std::size_t kCountsPad = 16;

// Starts handed out at a time to a thread of the parallel count.
constexpr node_t kStartsAtOnce = 16;

// The cycles listed by several threads, written in the order of their
// starts. A stretch of starts is a unit; units are taken in increasing
// order and written in that order. The thread of the unit to be written
// next (the head) writes its lines as they come (in blocks); the others
// keep theirs in memory, at most listing_room bytes of the unit in progress before
// they wait for their unit to become the head, and at most kListPending
// finished units before they wait to take another. So the memory held is
// bounded by the threads, not by the number of cycles, and the head never
// waits: whichever thread finishes the head unit writes it and then every
// finished unit that follows.
constexpr unsigned kListPending = 4;

class OrderedListing {
 public:
  explicit OrderedListing(OutBuf* out, unsigned threads) : out_(out), pending_(threads, 0) {}

  // The lines of one thread: an OutBuf over a stream that appends to a
  // string of its own.
  struct Lines {
    OrderedListing* shared = nullptr;
    unsigned owner = 0;
    std::size_t unit = 0;
    std::size_t room = 0;
    std::string text;
    FILE* stream = nullptr;
    std::unique_ptr<OutBuf> buf;

    void open(OrderedListing* s, unsigned t, std::size_t r) {
      shared = s;
      owner = t;
      room = r;
      cookie_io_functions_t io{nullptr, &Lines::append, nullptr, nullptr};
      stream = fopencookie(this, "w", io);
      if (!stream) fatal_nomem("the listing of a thread", room);
      // Unbuffered, and the OutBuf no larger than the room, so that the
      // text grows as the lines are written (within one block).
      std::setvbuf(stream, nullptr, _IONBF, 0);
      buf = std::make_unique<OutBuf>(stream, std::clamp<std::size_t>(room, 64, 1 << 16));
    }
    ~Lines() {
      buf.reset();
      if (stream) std::fclose(stream);
    }
    static ssize_t append(void* self, const char* p, std::size_t n) {
      static_cast<Lines*>(self)->text.append(p, n);
      return (ssize_t)n;
    }
    // After a listed cycle: a unit that has grown past its room waits to
    // be the head, and is then written so far.
    static void after_line(void* self) {
      Lines& l = *static_cast<Lines*>(self);
      if (l.text.size() < l.room) return;
      l.buf->flush();
      l.shared->spill(l);
    }
  };

  // Before thread t takes a unit: waits while it has kListPending finished
  // units not yet written.
  void before_unit(unsigned t) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return pending_[t] < kListPending; });
  }

  // The unit of `l` is done: written now if it is the head (with the
  // finished units after it), kept otherwise.
  void finish(Lines& l) {
    l.buf->flush();
    std::unique_lock<std::mutex> lock(m_);
    if (head_ == l.unit) {
      out_->put(std::string_view(l.text));
      ++head_;
      for (auto it = done_.find(head_); it != done_.end(); it = done_.find(head_)) {
        out_->put(std::string_view(it->second.text));
        --pending_[it->second.owner];
        done_.erase(it);
        ++head_;
      }
      cv_.notify_all();
    } else {
      done_.emplace(l.unit, Done{std::move(l.text), l.owner});
      ++pending_[l.owner];
    }
    l.text.clear();
  }

 private:
  struct Done {
    std::string text;
    unsigned owner;
  };
  void spill(Lines& l) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return head_ == l.unit; });
    out_->put(std::string_view(l.text));
    l.text.clear();
  }

  OutBuf* out_;  // null when nothing is listed
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t head_ = 0;
  std::map<std::size_t, Done> done_;
  std::vector<unsigned> pending_;
};

// The counts on several threads: each thread takes stretches of starts in
// increasing order from a shared counter, with a search state of its own
// whose subgraph it peels forward from one of its starts to the next (the
// peeling only ever removes nodes below the start). Counts are whole
// numbers: each thread's own are exact below 2^53, their sum is taken in
// integers, and the total is what adding 1.0 per cycle gives on one
// thread, the sum itself until it reaches 2^53, where such a sum stops.
void count_on_threads(cycle_search& cs, unsigned T) {
  const node_t N = cs.N;
  // Each thread's record on cache lines of its own: the search writes
  // fields of it (the end of `touched`) at every step.
  struct alignas(128) OwnSearch {
    cycle_search cs;
    stack path{0, -1, nullptr};
  };
  std::vector<OwnSearch> own(T);
  OrderedListing listing(cs.listing, T);
  std::vector<OrderedListing::Lines> lines(cs.show ? T : 0);
  for (unsigned t = 0; t < T; ++t) {
    cycle_search_init(own[t].cs, N, cs.K, cs.J_slap, cs.r_slap, &own[t].path, cs.max_length,
                      cs.show, nullptr);
    if (cs.show) {
      lines[t].open(&listing, t, cs.listing_room);
      own[t].cs.listing = lines[t].buf.get();
      own[t].cs.after_listed = &OrderedListing::Lines::after_line;
      own[t].cs.after_listed_ctx = &lines[t];
    }
  }
  // The listing goes to standard error: no indicator beside it.
  Progress bar(cs.show ? stderr : nullptr);
  bar.stage("start nodes searched", N);
  std::atomic<node_t> taken{0};
  std::atomic<std::uint64_t> done{0};
  try {
    run_on_threads(
        [&](unsigned t, unsigned) {
          cycle_search& my = own[t].cs;
          // The path and the counts, written at every step, are taken here
          // on the thread itself: small blocks taken one after the other on
          // one thread would share cache lines between the threads.
          stack_create(&own[t].path);
          std::vector<double>(my.counts.size() + kCountsPad).swap(my.counts);
          peel_to_core(my);
          node_t peeled = 0;  // the subgraph holds the nodes >= peeled
          for (;;) {
            if (my.show) listing.before_unit(t);
            const node_t b = taken.fetch_add(kStartsAtOnce, std::memory_order_relaxed);
            if (b >= N) break;
            const node_t e = N - b < kStartsAtOnce ? N : b + kStartsAtOnce;
            if (my.show) lines[t].unit = b / kStartsAtOnce;
            for (node_t s = b; s < e; ++s) {
              for (; peeled < s; ++peeled)
                if (my.alive[peeled]) peel_from(my, peeled);
              search_from(my, s);
            }
            if (my.show) listing.finish(lines[t]);
            const std::uint64_t d = done.fetch_add(e - b, std::memory_order_relaxed) + (e - b);
            if (t == 0) bar.update(d);
          }
        },
        T);
  } catch (...) {
    for (OwnSearch& o : own) std::free(o.path.items);
    throw;
  }
  for (std::size_t L = 0; L < cs.counts.size(); ++L) {
    std::uint64_t sum = 0;
    for (const OwnSearch& o : own) sum += (std::uint64_t)o.cs.counts[L];
    cs.counts[L] = sum < (std::uint64_t)kCountLimit ? (double)sum : kCountLimit;
  }
  for (OwnSearch& o : own) std::free(o.path.items);
}

}  // namespace

void loopenum(cycle_search& cs) {
  const node_t N = cs.N;
  // The starts split among the threads; listed cycles are written in the
  // order of their starts (OrderedListing).
  const unsigned T = N < 2 * kStartsAtOnce || (cs.show && !cs.listing) ? 1 : thread_count();
  if (T > 1) {
    count_on_threads(cs, T);
    return;
  }
  peel_to_core(cs);

  // The listing of SHOW goes to standard error: no indicator beside it.
  Progress bar(cs.show ? stderr : nullptr);
  bar.stage("start nodes searched", N);
  for (node_t s = 0; s < N; ++s) {
    bar.update(s);
    // The search subgraph of s: nodes >= s, peeled to their 2-core.
    if (s > 0 && cs.alive[s - 1]) peel_from(cs, s - 1);
    search_from(cs, s);
  }
}

void print_counts(FILE* out, const cycle_search& cs) {
  OutBuf o(out);
  char buf[64];
  const std::uint32_t counted = (std::uint32_t)cs.counts.size();
  std::uint32_t L = 2;
  for (; L < counted; ++L) {
    double c = cs.counts[L];
    o.put_int(L);
    o.put(' ');
    // A count is a whole number of at most 2^53, which "%1.20g" writes as
    // its plain digits.
    if (c >= 0 && c <= kCountLimit && c == std::floor(c)) {
      o.put_int((std::uint64_t)c);
    } else {
      int len = std::snprintf(buf, sizeof buf, "%1.20g", c);
      o.put(std::string_view(buf, (std::size_t)len));
    }
    o.put('\n');
  }
  // Lengths above N: no cycle, so "L 0" up to the limit. Those can be
  // billions of lines; once the stream has failed (a closed pipe, a full
  // disk) the rest would be lost too, and the run ends sooner without them.
  for (; L < cs.num_lengths; ++L) {
    o.put_int(L);
    o.put(" 0\n");
    if ((L & 0xffff) == 0 && std::ferror(out)) break;
  }
}

void usage(char** argv) {
  print_banner("loopenum", {
      "Enumerate all the elementary cycles of a graph given as an edge list "
      "('graph_in', \"-\" for standard input). Cycles longer than 'max_length' are "
      "ignored.",
      "",
      "The output is one row per cycle length:",
      "   length number_of_cycles",
      "In undirected graphs every cycle is counted twice, once for each direction "
      "of travel.",
      "",
      "If 'SHOW' is given as third parameter, every cycle is printed on standard "
      "error as the list of its l nodes in reverse order of traversal, without "
      "repeating the start node N_0:",
      "   N_(l-1) N_(l-2)... N_0",
      "Cycles of length 2 are reported too: in an undirected graph they are the "
      "edges, traversed in both directions.",
  });
  std::printf("Usage: %s <graph_in> [<max_length> [SHOW]]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  FILE* in = open_input(argv[1]);
  Graph g = read_graph(in, Form::undirected);
  std::fclose(in);

  stack path;
  stack_create(&path);
  std::int32_t max_length = (std::int32_t)g.N;
  bool show = false;
  if (argc > 2) max_length = arg_int(argv[2]);
  if (argc > 3) show = my_strcasecmp(argv[3], "show") == 0;
  if (max_length < 0) {
    std::fprintf(stderr,
                 "Error: the maximum cycle length must be 0 or more, not %d -- Exiting!!!\n",
                 max_length);
    std::free(path.items);
    return STATUS_USAGE;
  }
  {
    OutBuf listing(stderr);
    cycle_search cs;
    cycle_search_init(cs, g.N, g.K, g.J_slap.data(), g.r_slap.data(), &path, max_length, show,
                      &listing);
    loopenum(cs);
    listing.flush();
    print_counts(stdout, cs);
  }
  std::free(path.items);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

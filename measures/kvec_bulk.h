// Label counts of an edge list read by the bulk reader (edge_bulk.h) on
// every thread, each count kept by one thread, its owner.
//
// The labels are cut into ranges of 2^14, dealt to the T threads in turn
// (range r to thread r mod T). A thread that parses lines puts each label
// in its box for the label's owner; a full box goes to the owner's inbox,
// and the thread takes an empty one. Between batches of lines every thread
// counts the boxes of its inbox into the counts of its ranges, and sends
// each box back to the thread it came from. An owner's ranges are a T-th of
// the counts, so that they stay in its caches; no count is kept twice, and
// a thread has at most 2T boxes (when none is free it counts its inbox
// until one comes back), so the memory is that of the counts and of a few
// MB of boxes. The counts are the output array itself, reserved for every
// label and given pages only where labels fall, so that it never grows;
// with arcs a label's two counts stand side by side, so that the code of an
// end (2v for a tail, 2v + 1 for a head) is its place.
// Counts are whole numbers: the order in which labels are counted does not
// matter.
#pragma once
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edge_bulk.h"
#include "fail.h"
#include "threads.h"

class BulkLabelCounts {
 public:
  static constexpr unsigned kRangeBits = 14;
  static constexpr std::size_t kBox = 1024;  // labels a box

  // Arcs: out-degrees (tails) and in-degrees (heads) apart; otherwise both
  // ends of an edge alike.
  explicit BulkLabelCounts(bool arcs) : arcs_(arcs) {}
  ~BulkLabelCounts() {
    if (counts_) munmap(counts_, reserved_);
  }
  BulkLabelCounts(const BulkLabelCounts&) = delete;
  BulkLabelCounts& operator=(const BulkLabelCounts&) = delete;

  // The address space of the counts; false when it cannot be had (a limit
  // on it): the caller then reads as one thread does.
  bool reserve() {
    const std::size_t bytes = (arcs_ ? 2 : 1) * kLabels * sizeof(offset_t);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    counts_ = (offset_t*)p;
    reserved_ = bytes;
    return true;
  }

  void threads(unsigned T) {
    T_ = T;
    const std::size_t per = 2 * (std::size_t)T;  // boxes a thread
    grow_or_die([&] {
      boxes_.reset(new Box[per * T]);
      threads_.reset(new Thread[T]);
      part_.resize((std::size_t)(MAX_LABEL >> kRangeBits) + 1);
    }, "the degree sequence", per * T * sizeof(Box) + T * sizeof(Thread));
    for (std::size_t r = 0; r < part_.size(); ++r) part_[r] = (std::uint16_t)(r % T);
    for (unsigned t = 0; t < T; ++t) {
      Thread& th = threads_[t];
      Box* const mine = boxes_.get() + t * per;
      grow_or_die([&] { th.cur.resize(T); }, "the degree sequence", T * sizeof(Box*));
      for (std::size_t k = 0; k < per; ++k) {
        mine[k].from = t;
        mine[k].next = k + 1 < per ? &mine[k + 1] : nullptr;
      }
      th.spare = mine;
      for (unsigned o = 0; o < T; ++o) th.cur[o] = take(th, t);
    }
  }

  void bulk(unsigned t, std::uint64_t, const node_t* i, const node_t* j, const double*,
            const std::uint32_t*, std::size_t n) {
    Thread& th = threads_[t];
    th.maxl = batch_max_label(i, j, n, th.maxl);
    const std::uint16_t* const part = part_.data();
    Box** const cur = th.cur.data();
    const std::uint32_t a = arcs_ ? 1 : 0;
    for (std::size_t k = 0; k < n; ++k) {
      put(th, t, cur[part[i[k] >> kRangeBits]], i[k] << a);
      put(th, t, cur[part[j[k] >> kRangeBits]], j[k] << a | a);
    }
    count_inbox(t);
  }

  // Sends the boxes that are not empty, then counts what comes in until
  // every thread has sent its last.
  void done(unsigned t) {
    Thread& th = threads_[t];
    for (unsigned o = 0; o < T_; ++o)
      if (th.cur[o]->n) send(th.cur[o], o);
    finished_.fetch_add(1, std::memory_order_acq_rel);
    for (unsigned spins = 0; finished_.load(std::memory_order_acquire) < T_;)
      if (!count_inbox(t)) wait(spins);
    // Every box has been sent: the last ones counted under the lock.
    for (unsigned spins = 0; !threads_[t].lock.try_lock();) wait(spins);
    count_locked(t);
    threads_[t].lock.unlock();
  }

  // The lines that the walk reads itself, on the calling thread while no
  // thread counts.
  void serial(std::uint64_t, const node_t* i, const node_t* j, const double*,
              const std::uint32_t*, std::size_t n) {
    serial_max_ = batch_max_label(i, j, n, serial_max_);
    const std::size_t a = arcs_ ? 1 : 0;
    for (std::size_t k = 0; k < n; ++k) {
      ++counts_[(std::size_t)i[k] << a];
      ++counts_[((std::size_t)j[k] << a) | a];
    }
  }

  // The largest label read (0 when none).
  node_t max_label() const {
    node_t m = serial_max_;
    for (unsigned t = 0; t < T_ && threads_; ++t) m = std::max(m, threads_[t].maxl);
    return m;
  }
  // The counts of every label: the degrees (counts()[v]), or with arcs
  // the out-degree of v at 2v and its in-degree at 2v + 1.
  const offset_t* counts() const { return counts_; }

 private:
  static constexpr std::size_t kLabels = (std::size_t)MAX_LABEL + 1;
  // A short wait, and from the 1024th on a yield, so that a thread that
  // was held up gets its core back.
  static void wait(unsigned& spins) {
    if (++spins < 1024) {
#if defined(__SSE2__)
      _mm_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }

  struct Box {
    Box* next = nullptr;
    unsigned from = 0;  // the thread whose box it is
    std::uint32_t n = 0;
    std::uint32_t v[kBox];
  };
  struct alignas(128) Lock {
    std::atomic<bool> held{false};
    bool try_lock() {
      return !held.load(std::memory_order_relaxed) && !held.exchange(true, std::memory_order_acquire);
    }
    void unlock() { held.store(false, std::memory_order_release); }
  };
  struct alignas(128) Thread {
    Lock lock;                            // held while this owner's counts are written
    alignas(128) std::atomic<Box*> inbox{nullptr};  // full boxes for this owner
    alignas(128) std::atomic<Box*> back{nullptr};  // this thread's boxes, counted
    alignas(128) Box* spare = nullptr;    // this thread's empty boxes
    std::vector<Box*> cur;                // the box being filled for each owner
    node_t maxl = 0;
  };

  static void push(std::atomic<Box*>& list, Box* b) {
    Box* h = list.load(std::memory_order_relaxed);
    do b->next = h;
    while (!list.compare_exchange_weak(h, b, std::memory_order_release, std::memory_order_relaxed));
  }
  void send(Box* b, unsigned owner) { push(threads_[owner].inbox, b); }

  // An empty box of thread t: a spare one, one sent back, or (none being
  // free) one that comes back while t counts its inbox and, when the owner
  // of a box is held up, the inboxes of the others.
  Box* take(Thread& th, unsigned t) {
    for (unsigned spins = 0, o = t; !th.spare;) {
      th.spare = th.back.exchange(nullptr, std::memory_order_acquire);
      if (th.spare || count_inbox(t)) continue;
      o = o + 1 < T_ ? o + 1 : 0;
      if (!count_inbox(o)) wait(spins);
    }
    Box* b = th.spare;
    th.spare = b->next;
    b->n = 0;
    return b;
  }
  void put(Thread& th, unsigned t, Box*& b, std::uint32_t code) {
    b->v[b->n++] = code;
    if (b->n == kBox) [[unlikely]] {
      const unsigned owner = part_[(code >> (arcs_ ? 1 : 0)) >> kRangeBits];
      send(b, owner);
      b = take(th, t);
    }
  }

  // Counts the boxes in the inbox of owner o, when no other thread is
  // counting them, and sends them back; false when there were none.
  bool count_inbox(unsigned o) {
    Thread& ow = threads_[o];
    if (!ow.inbox.load(std::memory_order_relaxed) || !ow.lock.try_lock()) return false;
    const bool any = count_locked(o);
    ow.lock.unlock();
    return any;
  }
  bool count_locked(unsigned o) {
    Box* b = threads_[o].inbox.exchange(nullptr, std::memory_order_acquire);
    if (!b) return false;
    offset_t* const cnt = counts_;
    while (b) {
      Box* const next = b->next;
      const std::uint32_t* v = b->v;
      const std::uint32_t n = b->n;
      for (std::uint32_t k = 0; k < n; ++k) ++cnt[v[k]];
      push(threads_[b->from].back, b);
      b = next;
    }
    return true;
  }

  bool arcs_;
  unsigned T_ = 0;
  offset_t* counts_ = nullptr;  // the codes' counts (kLabels, or 2 kLabels with arcs)
  std::size_t reserved_ = 0;
  std::unique_ptr<Box[]> boxes_;
  std::unique_ptr<Thread[]> threads_;
  std::vector<std::uint16_t> part_;  // the owner of each range
  alignas(128) std::atomic<unsigned> finished_{0};
  node_t serial_max_ = 0;
};

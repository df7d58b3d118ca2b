#include "brokerload_chunked.h"

#include <algorithm>
#include <cfloat>

#include "fail.h"
#include "lowlevel.h"

namespace {

// Levels modulo 128 in one byte per node: the search only compares the
// level of a node with that of a neighbour, and those differ by at most one.
constexpr std::uint8_t kUnseen = 0xFF;
constexpr std::uint8_t kLevelMask = 0x7F;
// The level of the padding labels: never unseen, never a predecessor.
constexpr std::uint8_t kPadding = 0x80;
// Chunks of a list written out without a test (the pieces past the list's
// end are overwritten by the next list), and pieces read ahead for the
// prefetch; the pieces' array has room for both past its end.
constexpr unsigned kPiecesAtOnce = 4;
constexpr unsigned kPiecesAhead = 24;
constexpr std::size_t kPieceSlack = kPiecesAtOnce + kPiecesAhead;
// Nodes ahead whose list bounds are fetched while the chunks are written.
constexpr std::size_t kNodesAhead = 16;

// An entry: the scanned node in the high half, the predecessor in the low.
template <class Entry>
constexpr int kHalf = 4 * sizeof(Entry);
template <class Entry>
inline node_t owner_of(Entry e) {
  return (node_t)(e >> kHalf<Entry>);
}
template <class Entry>
inline node_t pred_of(Entry e) {
  return (node_t)(e & ((Entry(1) << kHalf<Entry>) - 1));
}

// One neighbour v of the scanned node (owner = its label, shifted): the
// queue slot, the entry slot and the level byte are written in any case;
// the queue end moves if v is new, the entries' end if v is on the
// previous level. On x86-64 (GCC, Clang) the step is written out with
// conditional moves: the compiler makes a jump of the shared condition,
// and that jump is mispredicted at nearly every new node.
template <class Entry>
inline void scan_one(node_t v, std::uint8_t* level, node_t*& qt, Entry*& ep, Entry owner,
                     std::uint8_t next, std::uint8_t prev) {
#if defined(__x86_64__) && defined(__GNUC__)
  std::uint64_t lv, t;
  if constexpr (sizeof(Entry) == 4)
    asm("movzbl (%[lvl],%[v]), %k[lv]\n\t"
        "movl %k[v], (%[qt])\n\t"
        "leal (%k[own],%k[v]), %k[t]\n\t"
        "movl %k[t], (%[ep])\n\t"
        "leaq 4(%[ep]), %[t]\n\t"
        "cmpb %b[lv], %b[prev]\n\t"
        "cmoveq %[t], %[ep]\n\t"
        "leaq 4(%[qt]), %[t]\n\t"
        "cmpb $0xff, %b[lv]\n\t"
        "cmoveq %[t], %[qt]\n\t"
        "cmovel %k[next], %k[lv]\n\t"
        "movb %b[lv], (%[lvl],%[v])"
        : [lv] "=&r"(lv), [t] "=&r"(t), [qt] "+r"(qt), [ep] "+r"(ep)
        : [lvl] "r"(level), [v] "r"((std::uint64_t)v), [own] "r"((std::uint64_t)owner),
          [next] "r"((std::uint32_t)next), [prev] "q"((std::uint32_t)prev)
        : "cc", "memory");
  else
    asm("movzbl (%[lvl],%[v]), %k[lv]\n\t"
        "movl %k[v], (%[qt])\n\t"
        "leaq (%[own],%[v]), %[t]\n\t"
        "movq %[t], (%[ep])\n\t"
        "leaq 8(%[ep]), %[t]\n\t"
        "cmpb %b[lv], %b[prev]\n\t"
        "cmoveq %[t], %[ep]\n\t"
        "leaq 4(%[qt]), %[t]\n\t"
        "cmpb $0xff, %b[lv]\n\t"
        "cmoveq %[t], %[qt]\n\t"
        "cmovel %k[next], %k[lv]\n\t"
        "movb %b[lv], (%[lvl],%[v])"
        : [lv] "=&q"(lv), [t] "=&r"(t), [qt] "+r"(qt), [ep] "+r"(ep)
        : [lvl] "r"(level), [v] "r"((std::uint64_t)v), [own] "r"((std::uint64_t)owner),
          [next] "r"((std::uint32_t)next), [prev] "q"((std::uint32_t)prev)
        : "cc", "memory");
#else
  const std::uint8_t lv = level[v];
  *qt = v;
  *ep = owner + v;  // the halves do not overlap
  qt += lv == kUnseen;
  ep += lv == prev;
  level[v] = lv == kUnseen ? next : lv;
#endif
}

}  // namespace

ChunkedSweep::ChunkedSweep(node_t N, const node_t* J, const offset_t* r) : N_(N), r_(r) {
  // Each list rounded up to whole chunks (an empty one to one chunk, so
  // that every scan step reads a chunk); the padding of a chunk uses the
  // labels N, N + 1, ..., distinct within the chunk.
  std::size_t slots = 0;
  for (node_t u = 0; u < N; ++u) {
    const std::size_t d = r[u + 1] - r[u];
    slots += d == 0 ? kChunk : (d + kChunk - 1) / kChunk * kChunk;
  }
  narrow_ = (std::size_t)N + kChunk <= 0x10000;
  if (narrow_)
    resize_or_die(narrow_lists_, slots, "the padded lists");
  else
    resize_or_die(lists_, slots, "the padded lists");
  resize_or_die(start_, (std::size_t)N + 1, "the padded lists");
  std::size_t at = 0;
  for (node_t u = 0; u < N; ++u) {
    start_[u] = at;
    const std::size_t d = r[u + 1] - r[u];
    if (narrow_)
      std::copy(J + r[u], J + r[u + 1], narrow_lists_.begin() + at);
    else
      std::copy(J + r[u], J + r[u + 1], lists_.begin() + at);
    std::size_t k = d;
    if (k == 0 || k % kChunk != 0) {
      do {
        const node_t pad = N + (node_t)(k % kChunk);
        if (narrow_)
          narrow_lists_[at + k] = (std::uint16_t)pad;
        else
          lists_[at + k] = pad;
      } while (++k % kChunk != 0);
    }
    at += k;
  }
  start_[N] = at;
  lists_at_ = lists_.data();
  narrow_at_ = narrow_lists_.data();
  start_at_ = start_.data();

  const std::size_t edges = r[N] / 2;
  room_ = std::min<std::size_t>(edges, 4 * (std::size_t)N) + 1;
  // None of a node's edges is recorded before its own scan, so with room
  // for every edge the check can only fail at a node with a self-loop
  // (counted twice in its degree, never recorded).
  bool loops = false;
  for (node_t u = 0; u < N && !loops; ++u)
    for (offset_t p = r[u]; p < r[u + 1]; ++p) loops |= J[p] == u;
  check_room_ = room_ <= edges || loops;
  allocate_search(slots);
}

ChunkedSweep::ChunkedSweep(const ChunkedSweep& lists, SharedLists)
    : N_(lists.N_),
      r_(lists.r_),
      narrow_(lists.narrow_),
      lists_at_(lists.lists_at_),
      narrow_at_(lists.narrow_at_),
      start_at_(lists.start_at_),
      room_(lists.room_),
      check_room_(lists.check_room_) {
  allocate_search(start_at_[N_]);
}

// The arrays one search writes, for lists of `slots` padded entries.
void ChunkedSweep::allocate_search(std::size_t slots) {
  const node_t N = N_;
  resize_or_die(level_, (std::size_t)N + kChunk, "the levels");
  std::fill(level_.begin(), level_.begin() + N, kUnseen);
  std::fill(level_.begin() + N, level_.end(), kPadding);
  // One spare slot: the scan writes the queue slot after the last node
  // whether or not it appends.
  resize_or_die(queue_, (std::size_t)N + 1, "the search queue");
  resize_or_die(pieces_, slots / kChunk + kPieceSlack, "the search queue");
  if (narrow_)
    resize_or_die(narrow_entry_, room_, "the predecessors");
  else
    resize_or_die(entry_, room_, "the predecessors");
  resize_or_die(pd_, N, "the path counts");
}

// Level-by-level search from s: the nodes of one level are scanned in queue
// order, each one's neighbours in list order, and a neighbour met for the
// first time joins the next level; a neighbour on the previous level is a
// predecessor, recorded as an entry (node, predecessor). Each neighbour
// costs the same few operations whatever it turns out to be: the level
// byte and the queue slot are written in any case (with the values they
// had, unless the neighbour is new), the entry slot too, and only the
// ends of the queue and of the entries move. With kCheckRoom, a node's
// degree is checked against the entries left before its scan (for a whole
// stretch of nodes at once, below), so that the entries never overflow
// (without, they cannot). Returns the number of
// reached nodes; fits = false if the entries ran short (the search stopped
// there).
template <class Label, class Entry, bool kCheckRoom>
std::size_t ChunkedSweep::search(const Label* const lists, Entry* const entry, node_t s, bool& fits) {
  const std::size_t* const start = start_at_;
  const offset_t* const r = r_;
  std::uint8_t* const level = level_.data();
  node_t* const queue = queue_.data();

  level[s] = 0;
  queue[0] = s;
  std::size_t head = 0;
  node_t* qt = queue + 1;  // the queue's end
  Entry* ep = entry;       // the entries' end
  std::uint8_t here = 0;   // the level of the run being scanned
  const std::size_t room = room_;
  fits = true;
  Piece* const pieces = pieces_.data();
  while (queue + head < qt) {
    const std::uint8_t next = (here + 1) & kLevelMask, prev = (here + kLevelMask) & kLevelMask;
    const std::size_t run_end = qt - queue;
    while (head < run_end) {
      // The chunks of the next nodes of the run, in queue order and list
      // order, so that the scan is one loop over them with no end of a list
      // to guess. With kCheckRoom the stretch stops before the degrees of
      // its nodes reach the entries left: a node records at most its degree
      // in entries, so each node of the stretch passes the check of its
      // own degree against the entries left before its scan.
      Piece* pe = pieces;
      const std::size_t left = room - (std::size_t)(ep - entry);
      std::size_t degrees = 0, q = head;
      for (; q < run_end; ++q) {
        const node_t x = queue[q];
        // The bounds (and degree) of a node further on.
        const node_t ahead = queue[std::min(q + kNodesAhead, run_end - 1)];
        PLEXUS_PREFETCH(start + ahead);
        if (kCheckRoom) PLEXUS_PREFETCH(r + ahead);
        if (kCheckRoom) {
          degrees += r[x + 1] - r[x];
          if (degrees >= left) break;
        }
        const std::size_t b = start[x], n = (start[x + 1] - b) / kChunk;
        const std::uint64_t owner = std::uint64_t(x) << kHalf<Entry>;
        for (unsigned k = 0; k < kPiecesAtOnce; ++k) pe[k] = Piece{b + k * kChunk, owner};
        for (std::size_t k = kPiecesAtOnce; k < n; ++k) pe[k] = Piece{b + k * kChunk, owner};
        pe += n;
      }
      if (kCheckRoom && q == head) {
        // The node at head fails the check itself.
        fits = false;
        entries_ = ep - entry;
        return qt - queue;
      }
      const std::size_t count = pe - pieces;
      for (std::size_t c = 0; c < count; ++c) {
        PLEXUS_PREFETCH(lists + pieces[c + kPiecesAhead].at);
        const std::size_t p = pieces[c].at;
        const Entry owner = (Entry)pieces[c].node;
        for (unsigned k = 0; k < kChunk; ++k) scan_one(lists[p + k], level, qt, ep, owner, next, prev);
      }
      head = q;
    }
    here = next;
  }
  entries_ = ep - entry;
  return qt - queue;
}

// Path counts from the entries, in their order: a node's count is 0 plus
// the counts of its predecessors in the order of its own list, and the
// entries of its predecessors all come before its own. A count past the
// double range becomes infinity (the counts only grow) and is caught by
// the reverse pass.
template <class Entry>
void ChunkedSweep::count_paths(const Entry* const entry, node_t s) {
  PathData* const pd = pd_.data();
  pd[s].sigma = 1.0;
  for (std::size_t i = 0; i < entries_; ++i) {
    const node_t u = owner_of(entry[i]), v = pred_of(entry[i]);
    pd[u].sigma = pd[u].sigma + pd[v].sigma;
  }
}

// Dependencies in reverse order of discovery: the entries backwards, each
// adding (delta_w + 1) * (sigma_v / sigma_w) into its predecessor v. Going
// backwards takes the nodes in reverse queue order, so every dependency
// receives its terms in the order of the plain reverse pass; and a node's
// own entries come after those of every node below it, so its dependency
// is final when they are reached. The counts are final here, so the
// quotients of two entries are taken in one two-lane division (the same
// correctly rounded quotients); the products and sums then go entry by
// entry as before. Every reached node but the source owns an entry, so the
// pass sees every count (the source's is 1): returns false if one of them
// is past the double range, and the dependencies are then of no use.
template <class Entry>
bool ChunkedSweep::accumulate(const Entry* const entry) {
  typedef double Pair __attribute__((vector_size(16)));
  typedef long long Mask __attribute__((vector_size(16)));
  PathData* const pd = pd_.data();
  const Pair largest = {DBL_MAX, DBL_MAX};
  Mask beyond = {0, 0};
  std::size_t i = entries_;
  for (; i >= 2; i -= 2) {
    const Entry a = entry[i - 1], b = entry[i - 2];
    const node_t wa = owner_of(a), va = pred_of(a), wb = owner_of(b), vb = pred_of(b);
    const Pair num = {pd[va].sigma, pd[vb].sigma}, den = {pd[wa].sigma, pd[wb].sigma};
    beyond |= den > largest;
    const Pair q = num / den;
    pd[va].delta = (pd[wa].delta + 1.0) * q[0] + pd[va].delta;
    pd[vb].delta = (pd[wb].delta + 1.0) * q[1] + pd[vb].delta;
  }
  bool finite = !(beyond[0] | beyond[1]);
  if (i) {
    const node_t w = owner_of(entry[0]), v = pred_of(entry[0]);
    const double coef = pd[w].delta + 1.0;
    finite &= pd[w].sigma <= DBL_MAX;
    pd[v].delta = coef * (pd[v].sigma / pd[w].sigma) + pd[v].delta;
  }
  return finite;
}

// Every reached node but the source adds its dependency into the result;
// levels and path data go back to their initial values.
void ChunkedSweep::finish(std::size_t R, double* result) {
  PathData* const pd = pd_.data();
  std::uint8_t* const level = level_.data();
  const node_t* const queue = queue_.data();
  pd[queue[0]] = PathData{0.0, 0.0};
  level[queue[0]] = kUnseen;
  for (std::size_t q = 1; q < R; ++q) {
    const node_t w = queue[q];
    result[w] += pd[w].delta;
    pd[w] = PathData{0.0, 0.0};
    level[w] = kUnseen;
  }
}

void ChunkedSweep::clear_levels(std::size_t R) {
  std::uint8_t* const level = level_.data();
  const node_t* const queue = queue_.data();
  for (std::size_t q = 0; q < R; ++q) level[queue[q]] = kUnseen;
}

template <class Label, class Entry>
ChunkedSweep::Outcome ChunkedSweep::run(const Label* lists, Entry* entry, node_t s, double* result) {
  bool fits;
  const std::size_t R = check_room_ ? search<Label, Entry, true>(lists, entry, s, fits)
                                    : search<Label, Entry, false>(lists, entry, s, fits);
  if (!fits) {
    clear_levels(R);
    return Outcome::no_room;
  }
  count_paths(entry, s);
  if (!accumulate(entry)) {
    clear_levels(R);
    for (std::size_t q = 0; q < R; ++q) pd_[queue_[q]] = PathData{0.0, 0.0};
    return Outcome::overflow;
  }
  finish(R, result);
  return Outcome::done;
}

ChunkedSweep::Outcome ChunkedSweep::add_source(node_t s, double* result) {
  if (narrow_) return run(narrow_at_, narrow_entry_.data(), s, result);
  return run(lists_at_, entry_.data(), s, result);
}

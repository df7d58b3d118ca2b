#include "scc_search.h"

#include <algorithm>
#include <cstdint>

#include "fail.h"
#include "lowlevel.h"
#include "packed_labels.h"
#include "pages.h"

namespace {

// A suspended call of the recursive search: the node and the position of
// its next neighbour to examine.
struct Frame {
  node_t v;
  offset_t next;
};

// Doubles the explicit call stack of dfs (4096 frames at first).
void grow_call_stack(std::vector<Frame>& call_stack) {
  std::size_t want = std::max<std::size_t>(4096, 2 * call_stack.size());
  resize_or_die(call_stack, want, "the search stack");
}

// The search waits on memory at every step: the marks and the list offsets
// of the nodes it may enter next are far apart. Announcing them when a node
// is entered lets the loads of its first few neighbours run side by side
// instead of one after the other.
inline void prefetch_neighbours(const node_t* J_slap, const offset_t* r_slap, const node_t* marks,
                                offset_t p, offset_t end) {
  offset_t stop = end - p > 8 ? p + 8 : end;
  for (; p < stop; ++p) {
    PLEXUS_PREFETCH(&marks[J_slap[p]]);
    PLEXUS_PREFETCH(&r_slap[J_slap[p]]);
  }
}

}  // namespace

node_t dfs(node_t start, const node_t* J_slap, const offset_t* r_slap, node_t tree,
           node_t* marks, node_t* order, int reset) {
  static node_t time = 0;
  // The explicit call stack, kept between searches so that a forest of many
  // small trees allocates it once. It grows to the deepest search seen.
  static std::vector<Frame> call_stack;
  if (reset) time = 0;
  if (call_stack.empty()) grow_call_stack(call_stack);
  Frame* frames = call_stack.data();
  std::size_t depth = 0;  // suspended calls below the current one
  node_t count = 1;
  marks[start] = tree;
  // The current call, held in registers: node v, next position p, end of
  // its list.
  node_t v = start;
  offset_t p = r_slap[v];
  offset_t end = r_slap[v + 1];
  for (;;) {
    while (p < end && marks[J_slap[p]] != 0) ++p;
    if (p < end) {
      // A call on the unmarked neighbour w: suspend v and descend.
      node_t w = J_slap[p];
      if (depth == call_stack.size()) {
        grow_call_stack(call_stack);
        frames = call_stack.data();
      }
      frames[depth++] = {v, p + 1};
      marks[w] = tree;
      ++count;
      v = w;
      p = r_slap[w];
      end = r_slap[w + 1];
      prefetch_neighbours(J_slap, r_slap, marks, p, end);
      continue;
    }
    // All neighbours done: v finishes.
    if (order) order[time] = v;
    ++time;
    if (depth == 0) break;
    // A pop is the return of the recursive call.
    --depth;
    v = frames[depth].v;
    p = frames[depth].next;
    end = r_slap[v + 1];
  }
  return count;
}

node_t components(const node_t* J_slap, const offset_t* r_slap, node_t N,
                  std::vector<node_t>& marks, std::vector<node_t>& order,
                  std::vector<std::int32_t>& sizes) {
  std::vector<node_t> m, o;
  std::vector<std::int32_t> s;
  resize_or_die(m, N, "the search marks");
  resize_or_die(o, N, "the finishing order");
  resize_or_die(s, (std::size_t)N + 1, "the component sizes");
  node_t trees = 0;
  for (node_t i = 0; i < N; ++i) {
    if (m[i] != 0) continue;
    ++trees;
    s[trees] = (std::int32_t)dfs(i, J_slap, r_slap, trees, m.data(), o.data(), trees == 1);
  }
  marks = std::move(m);
  order = std::move(o);
  sizes = std::move(s);
  return trees;
}

node_t components_rev(const node_t* J_slap, const offset_t* r_slap, node_t N,
                      const node_t* order, std::vector<node_t>& marks,
                      std::vector<std::int32_t>& sizes) {
  std::vector<node_t> m;
  std::vector<std::int32_t> s;
  resize_or_die(m, N, "the component marks");
  resize_or_die(s, (std::size_t)N + 1, "the component sizes");
  node_t comps = 0;
  // Each search marks the nodes that reach v through unmarked nodes: its
  // finishing order is not needed, and the marked set does not depend on
  // the order of the visits, so the faster breadth-first marking stands in
  // for the depth-first search.
  for (node_t t = N; t-- > 0;) {
    node_t v = order[t];
    if (m[v] != 0) continue;
    ++comps;
    s[comps] = (std::int32_t)mark_reachable(v, J_slap, r_slap, comps, m.data());
  }
  marks = std::move(m);
  sizes = std::move(s);
  return comps;
}

namespace {

// The lists as the one-pass search reads them: 32-bit labels as the reader
// gives them, or packed to the bits of the largest label (packed_labels.h).
struct PlainLabels {
  const node_t* J;
  node_t operator[](std::size_t p) const { return J[p]; }
  const node_t* at(std::size_t p) const { return J + p; }
};

// A suspended visit: the position of the neighbour being visited, the end
// of the node's list, the node and its own visit index.
struct RootFrame {
  offset_t p;
  offset_t end;
  node_t v;
  node_t own;
};

// The search itself: leaves in comp each node's component id, given from
// N downwards in completion order, and returns the last id given minus one.
template <class Labels>
node_t search_lists(const Labels J, const offset_t* r_slap, node_t N, std::vector<node_t>& comp) {
  // rindex[v] (held in comp until the end): 0 before v is visited; while v
  // is open, the smallest visit index known to be reachable from it; once
  // its component is complete, the component's id. Ids are given from N
  // downwards, so that they stay above every visit index still in use and
  // never lower an open node's value (the invariant of Pearce's
  // algorithm). A node is the first visited of its component when its
  // value is still its own index at the end of its visit.
  std::vector<node_t> rindex;
  resize_or_die(rindex, N, "the component marks");
  node_t* ri = rindex.data();
  // Visited nodes, one bit each: small enough to stay in cache, so that the
  // choice of the next node to visit does not wait on rindex.
  std::vector<std::uint64_t> bits;
  resize_or_die(bits, ((std::size_t)N + 63) / 64, "the search marks");
  std::uint64_t* seen = bits.data();
  auto is_seen = [seen](node_t v) { return (seen[v >> 6] >> (v & 63)) & 1; };
  auto set_seen = [seen](node_t v) { seen[v >> 6] |= std::uint64_t(1) << (v & 63); };

  // At most N - 1 visits are suspended at once, and at most N nodes open.
  // The stacks live in pages of their own, which take memory only as deep
  // as the search goes; small pages, since they are used in order.
  Pages<RootFrame> frame_pages(N, "the search stack");
  Pages<node_t> open_pages(N, "the search stack");
  RootFrame* frames = frame_pages.data();
  node_t* open_nodes = open_pages.data();
  node_t index = 1;
  node_t id = N;
  std::size_t top = 0;
  for (node_t s = 0; s < N; ++s) {
    if (is_seen(s)) continue;
    std::size_t depth = 0;
    // No value in this tree is below the root's index: the earlier trees'
    // nodes all carry ids, and the nodes of this tree take indices after
    // the root's while the root is open. A value at this floor cannot be
    // lowered, so the values of visited neighbours need not be read then
    // (about two thirds of those reads on a random graph with a giant
    // component).
    const node_t floor = index;
    // The visit in progress, in registers: node v, its own index, its value
    // so far (rindex[v] once suspended), its next list position and end.
    node_t v = s;
    node_t own = index++;
    node_t low = own;
    offset_t p = r_slap[v], end = r_slap[v + 1];
    set_seen(v);
    ri[v] = own;  // read back through a self-loop
    for (;;) {
      // Neighbours already visited only lower the value.
      while (p < end && low != floor) {
        node_t w = J[p];
        if (!is_seen(w)) break;
        node_t x = ri[w];
        low = x < low ? x : low;
        ++p;
      }
      while (p < end && is_seen(J[p])) ++p;
      if (p < end) {
        // Visit the unvisited neighbour: suspend v at it.
        const node_t w = J[p];
        frames[depth++] = {p, end, v, own};
        ri[v] = low;
        v = w;
        own = index++;
        low = own;
        set_seen(v);
        ri[v] = own;
        p = r_slap[v];
        end = r_slap[v + 1];
        // Its neighbours' lists, for the visits it may make next.
        for (offset_t q = p, stop = end - p > 8 ? p + 8 : end; q < stop; ++q)
          PLEXUS_PREFETCH(J.at(r_slap[J[q]]));
        continue;
      }
      // v is done.
      if (low == own) {
        // v is the first-visited node of a component: the open nodes
        // visited after it form the rest of it.
        --index;
        while (top > 0 && low <= ri[open_nodes[top - 1]]) {
          ri[open_nodes[--top]] = id;
          --index;
        }
        ri[v] = id--;
      } else {
        ri[v] = low;
        open_nodes[top++] = v;
      }
      if (depth == 0) break;
      // A pop is the return of the recursive visit: the parent takes the
      // child's value into account, then moves to its next neighbour.
      node_t child = v;
      const RootFrame f = frames[--depth];
      // When the search unwinds, the suspended visits resume one after the
      // other: request the lists a few frames up, then the values of their
      // next neighbours, so that they are at hand when their turn comes.
      if (depth >= 8) PLEXUS_PREFETCH(J.at(frames[depth - 8].p + 1));
      if (depth >= 4) {
        const RootFrame& g = frames[depth - 4];
        offset_t q = g.p + 1, stop = g.end - q > 4 ? q + 4 : g.end;
        for (; q < stop; ++q) PLEXUS_PREFETCH(&ri[J[q]]);
      }
      v = f.v;
      p = f.p + 1;
      end = f.end;
      own = f.own;
      low = ri[v];
      node_t x = ri[child];
      low = x < low ? x : low;
    }
  }
  comp = std::move(rindex);
  return id;
}

// Ids run from N down to id + 1 in completion order; the numbering of the
// two-pass method is that order reversed. The ids are turned into those
// numbers in place, and sizes receives the sizes. Called once the lists and
// the stacks are gone, so that the sizes take memory they have given back.
node_t number_components(node_t N, node_t id, std::vector<node_t>& comp,
                         std::vector<std::int32_t>& sizes) {
  const node_t num = N - id;
  std::vector<std::int32_t> sz;
  resize_or_die(sz, (std::size_t)N + 1, "the component sizes");
  node_t* const c = comp.data();
  for (node_t v = 0; v < N; ++v) {
    c[v] -= id;
    ++sz[c[v]];
  }
  sizes = std::move(sz);
  return num;
}

}  // namespace

node_t strong_components(const node_t* J_slap, const offset_t* r_slap, node_t N,
                         std::vector<node_t>& comp, std::vector<std::int32_t>& sizes) {
  const node_t id = search_lists(PlainLabels{J_slap}, r_slap, N, comp);
  return number_components(N, id, comp, sizes);
}

node_t strong_components(std::vector<node_t>&& J_slap, const offset_t* r_slap, node_t N,
                         std::vector<node_t>& comp, std::vector<std::int32_t>& sizes) {
  return strong_components(std::move(J_slap), r_slap, N, label_bits(N), comp, sizes);
}

node_t strong_components(std::vector<node_t>&& J_slap, const offset_t* r_slap, node_t N,
                         unsigned bits, std::vector<node_t>& comp,
                         std::vector<std::int32_t>& sizes) {
  node_t id;
  if (labels_fit_packed(J_slap.size(), bits))
    id = search_lists(pack_labels(J_slap, bits), r_slap, N, comp);
  else
    id = search_lists(PlainLabels{J_slap.data()}, r_slap, N, comp);
  std::vector<node_t>().swap(J_slap);
  return number_components(N, id, comp, sizes);
}

node_t mark_reachable(node_t start, const node_t* J_slap, const offset_t* r_slap, node_t mark,
                      node_t* marks) {
  // The queue, kept between calls so that many small searches allocate it
  // once; it grows to the largest search seen.
  static std::vector<node_t> queue;
  if (queue.empty()) resize_or_die(queue, 4096, "the search queue");
  node_t* q = queue.data();
  std::size_t head = 0, tail = 1;
  q[0] = start;
  marks[start] = mark;
  // Lookahead: the offsets of a queued node are requested when it is queued,
  // its list a few places before its turn.
  constexpr std::size_t kAhead = 8;
  while (head < tail) {
    if (head + kAhead < tail) PLEXUS_PREFETCH(&J_slap[r_slap[q[head + kAhead]]]);
    node_t u = q[head++];
    for (offset_t p = r_slap[u], end = r_slap[u + 1]; p < end; ++p) {
      node_t w = J_slap[p];
      if (marks[w] != 0) continue;
      marks[w] = mark;
      if (tail == queue.size()) {
        resize_or_die(queue, 2 * queue.size(), "the search queue");
        q = queue.data();
      }
      q[tail++] = w;
      PLEXUS_PREFETCH(&r_slap[w]);
    }
  }
  return (node_t)tail;
}

void group_by_mark(const node_t* marks, node_t N, node_t count, std::vector<node_t>& start,
                   std::vector<node_t>& members) {
  std::vector<node_t> st, mem;
  resize_or_die(st, (std::size_t)count + 1, "the component offsets");
  resize_or_die(mem, N, "the component members");
  // Counting sort by mark, stable in label order: count, exclusive prefix
  // sums (st[t] = first slot of mark t), then distribute, which leaves st[t]
  // at the end of mark t, that is the start of mark t + 1.
  for (node_t j = 0; j < N; ++j) ++st[marks[j]];
  node_t sum = 0;
  for (node_t t = 0; t <= count; ++t) {
    node_t c = st[t];
    st[t] = sum;
    sum += c;
  }
  for (node_t j = 0; j < N; ++j) mem[st[marks[j]]++] = j;
  start = std::move(st);
  members = std::move(mem);
}

#include "scc_search.h"

#include <algorithm>

#include "fail.h"

namespace {

// A suspended call of the recursive search: the node and the position of
// its next neighbour to examine.
struct Frame {
  node_t v;
  offset_t next;
};

// The explicit call stack, kept between searches so that a forest of many
// small trees allocates it once. It grows to the deepest search seen.
std::vector<Frame> call_stack;

void grow_call_stack() {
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
    __builtin_prefetch(&marks[J_slap[p]]);
    __builtin_prefetch(&r_slap[J_slap[p]]);
  }
}

// The queue of mark_reachable, kept between calls like the call stack.
std::vector<node_t> queue;

}  // namespace

node_t dfs(node_t start, const node_t* J_slap, const offset_t* r_slap, node_t tree,
           node_t* marks, node_t* order, int reset) {
  static node_t time = 0;
  if (reset) time = 0;
  if (call_stack.empty()) grow_call_stack();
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
        grow_call_stack();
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
// A suspended visit of the one-pass search: the node, the position of the
// neighbour being visited, and whether the node may still be the first
// visited node of its component.
struct RootFrame {
  node_t v;
  offset_t p;
  std::uint32_t root;
};
}  // namespace

node_t strong_components(const node_t* J_slap, const offset_t* r_slap, node_t N,
                         std::vector<node_t>& comp, std::vector<std::int32_t>& sizes) {
  // rindex[v]: 0 before v is visited; while v is open, the smallest visit
  // index known to be reachable from it; once its component is complete,
  // the component's id. Ids are given from N downwards, so that they stay
  // above every visit index still in use and never lower an open node's
  // value (the invariant of Pearce's algorithm).
  std::vector<node_t> rindex;
  resize_or_die(rindex, N, "the component marks");
  std::vector<RootFrame> frames;
  std::vector<node_t> open_nodes;  // visited, not yet in a complete component
  resize_or_die(frames, std::min<std::size_t>(N, 4096), "the search stack");
  resize_or_die(open_nodes, std::min<std::size_t>(N, 4096), "the search stack");
  node_t* ri = rindex.data();
  node_t index = 1;
  node_t id = N;
  std::size_t top = 0;
  for (node_t s = 0; s < N; ++s) {
    if (ri[s] != 0) continue;
    std::size_t depth = 0;
    node_t v = s;
    node_t low = index++;  // rindex of v, kept in a register while v is current
    bool root = true;
    offset_t p = r_slap[v], end = r_slap[v + 1];
    ri[v] = low;
    prefetch_neighbours(J_slap, r_slap, ri, p, end);
    for (;;) {
      if (p < end) {
        node_t w = J_slap[p];
        node_t x = ri[w];
        if (x == 0) {
          // Visit w: suspend v at this neighbour.
          if (depth == frames.size()) resize_or_die(frames, 2 * frames.size(), "the search stack");
          frames[depth++] = {v, p, root};
          ri[v] = low;
          v = w;
          low = index++;
          root = true;
          ri[v] = low;
          p = r_slap[v];
          end = r_slap[v + 1];
          prefetch_neighbours(J_slap, r_slap, ri, p, end);
          continue;
        }
        if (x < low) {
          low = x;
          root = false;
        }
        ++p;
        continue;
      }
      // v is done.
      if (root) {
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
        if (top == open_nodes.size())
          resize_or_die(open_nodes, 2 * open_nodes.size(), "the search stack");
        open_nodes[top++] = v;
      }
      if (depth == 0) break;
      // A pop is the return of the recursive visit: the parent takes the
      // child's value into account, then moves to its next neighbour.
      node_t child = v;
      const RootFrame& f = frames[--depth];
      v = f.v;
      p = f.p + 1;
      root = f.root != 0;
      end = r_slap[v + 1];
      low = ri[v];
      if (ri[child] < low) {
        low = ri[child];
        root = false;
      }
    }
  }
  // Ids run from N down to N - num + 1 in completion order; the numbering
  // of the two-pass method is that order reversed.
  const node_t num = N - id;
  std::vector<std::int32_t> sz;
  resize_or_die(sz, (std::size_t)N + 1, "the component sizes");
  for (node_t v = 0; v < N; ++v) {
    ri[v] -= id;
    ++sz[ri[v]];
  }
  comp = std::move(rindex);
  sizes = std::move(sz);
  return num;
}

node_t mark_reachable(node_t start, const node_t* J_slap, const offset_t* r_slap, node_t mark,
                      node_t* marks) {
  if (queue.empty()) resize_or_die(queue, 4096, "the search queue");
  node_t* q = queue.data();
  std::size_t head = 0, tail = 1;
  q[0] = start;
  marks[start] = mark;
  // Lookahead: the offsets of a queued node are requested when it is queued,
  // its list a few places before its turn.
  constexpr std::size_t kAhead = 8;
  while (head < tail) {
    if (head + kAhead < tail) __builtin_prefetch(&J_slap[r_slap[q[head + kAhead]]]);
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
      __builtin_prefetch(&r_slap[w]);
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

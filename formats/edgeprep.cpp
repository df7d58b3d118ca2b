/*
 * Turns a graph file into an edge list, a map of node names and a report. run() drives it: the
 * keywords become a PrepOptions, read_any fills a PrepGraph, clean_graph changes that graph in
 * place and returns a PrepReport, and the writers and print_report then only read both. The
 * clean-up order matters: loops and repeats go first, then the smaller components, and the nodes
 * are renumbered last, on the edges that remain. Loops, repeats, edge list and map each try a
 * parallel routine first and fall back to a serial loop here when it declines.
 */
#include "edgeprep.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <numeric>

#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "prep_parallel.h"
#include "textout.h"
#include "threads.h"

// Walks argv once from `first`; a keyword that takes a further word advances i itself. A keyword
// given again overwrites the earlier choice: HEADER NOHEADER ends as 0, and MERGE SUM MERGE ends
// as first.
PrepOptions parse_prep_options(int argc, char** argv, int first) {
  PrepOptions o;
  auto is = [](const char* a, const char* k) { return my_strcasecmp(a, k) == 0; };
  for (int i = first; i < argc; ++i) {
    const char* a = argv[i];
    const bool has_next = i + 1 < argc;
    if (is(a, "FORMAT")) {
      if (!has_next) prep_option_error("FORMAT needs one of EDGES, GML, GRAPHML, PAJEK, MM");
      const char* f = argv[++i];
      if (is(f, "EDGES")) o.format = PrepFormat::edges;
      else if (is(f, "GML")) o.format = PrepFormat::gml;
      else if (is(f, "GRAPHML")) o.format = PrepFormat::graphml;
      else if (is(f, "PAJEK")) o.format = PrepFormat::pajek;
      else if (is(f, "MM")) o.format = PrepFormat::mm;
      else prep_option_error(std::string("unknown format '") + f + "': EDGES, GML, GRAPHML, PAJEK or MM");
    } else if (is(a, "HEADER")) {
      o.header = 1;
    } else if (is(a, "NOHEADER")) {
      o.header = 0;
    } else if (is(a, "NUMERIC")) {
      o.numeric = true;
    } else if (is(a, "NOLOOPS")) {
      o.drop_loops = true;
    } else if (is(a, "MERGE")) {
      o.merge = PrepMerge::first;
      // The word after MERGE is optional and consumed only when it is SUM or FIRST. In MERGE
      // NOLOOPS the second word stays in place and is parsed as the next keyword.
      if (has_next && is(argv[i + 1], "SUM")) o.merge = PrepMerge::sum, ++i;
      else if (has_next && is(argv[i + 1], "FIRST")) ++i;
    } else if (is(a, "UNDIRECTED")) {
      o.undirected = true;
    } else if (is(a, "LARGEST")) {
      o.keep = PrepKeep::weak;
      if (has_next && is(argv[i + 1], "STRONG")) o.keep = PrepKeep::strong, ++i;
      else if (has_next && is(argv[i + 1], "WEAK")) ++i;
    } else if (is(a, "WEIGHT")) {
      // An empty column is refused because an empty o.weight stands for "no WEIGHT given" in the
      // check after the loop.
      if (!has_next || !argv[i + 1][0]) prep_option_error("WEIGHT needs a column name or number");
      o.weight = argv[++i];
    } else if (is(a, "UNWEIGHTED")) {
      o.unweighted = true;
    } else {
      prep_option_error(std::string("unknown keyword '") + a + "' (see edgeprep --help)");
    }
  }
  // Tested after the loop so that the conflict is found in whichever order the two keywords come.
  if (o.unweighted && !o.weight.empty()) prep_option_error("WEIGHT and UNWEIGHTED exclude each other");
  return o;
}

namespace {

// Union-find with path halving; the root of a set is its smallest node.
std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    // Links x to its grandparent and jumps there. For the chain 5, 3, 1, 0 a search from 5 sets
    // parent[5] = 1, goes on at 1 and ends at 0, so the next search from 5 is shorter.
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

// Component number of every node: weak (direction ignored) or strong
// (Tarjan's algorithm with an explicit stack of (node, next offset): a pop
// is the return of the recursive call). Returns the number of components.
std::size_t components(const PrepGraph& g, std::size_t N, bool strong, std::vector<std::uint32_t>& comp) {
  const std::size_t K = g.I.size();
  comp.assign(N, 0);
  if (!strong) {
    std::vector<std::uint32_t> parent(N);
    std::iota(parent.begin(), parent.end(), 0u);
    for (std::size_t e = 0; e < K; ++e) {
      std::uint32_t a = find_root(parent, g.I[e]), b = find_root(parent, g.J[e]);
      // The larger root goes below the smaller one, which keeps parent[x] <= x and makes the root
      // the smallest member of its set.
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    // id maps a root to its component number. Nodes are visited in ascending order, so numbers are
    // given by smallest member, and a node without edges gets a component of its own.
    std::vector<std::uint32_t> id(N, UINT32_MAX);
    std::size_t c = 0;
    for (std::size_t v = 0; v < N; ++v) {
      std::uint32_t r = find_root(parent, (std::uint32_t)v);
      if (id[r] == UINT32_MAX) id[r] = (std::uint32_t)c++;
      comp[v] = id[r];
    }
    return c;
  }
  // Out-lists by a counting sort.
  std::vector<std::uint64_t> off(N + 1, 0);
  // Counts are stored one place to the right, so that the running sum turns off[v] into the start
  // of v's list and off[v + 1] into its end. Sources 0, 0, 2 with N = 3 give off = 0, 2, 2, 3.
  for (std::size_t e = 0; e < K; ++e) ++off[g.I[e] + 1];
  for (std::size_t v = 0; v < N; ++v) off[v + 1] += off[v];
  std::vector<std::uint32_t> adj(K);
  {
    // A copy of the list starts is advanced while filling, because off itself is still needed as
    // the bounds in the search below.
    std::vector<std::uint64_t> fill(off.begin(), off.end() - 1);
    for (std::size_t e = 0; e < K; ++e) adj[fill[g.I[e]]++] = g.J[e];
  }
  constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> index(N, kNone), low(N, 0), stack;
  std::vector<char> on(N, 0);
  struct Frame {
    std::uint32_t v;
    std::uint64_t next;
  };
  std::vector<Frame> call;
  std::uint32_t counter = 0;
  std::size_t c = 0;
  // Components are numbered in the order their roots finish, then
  // renumbered by their smallest member so that ties go to first appearance.
  for (std::size_t s = 0; s < N; ++s) {
    if (index[s] != kNone) continue;
    call.push_back({(std::uint32_t)s, off[s]});
    index[s] = low[s] = counter++;
    stack.push_back((std::uint32_t)s);
    on[s] = 1;
    while (!call.empty()) {
      Frame& f = call.back();
      // v is copied out because the push_back further down may reallocate `call` and leave f
      // dangling; f is not used after that push.
      const std::uint32_t v = f.v;
      if (f.next < off[v + 1]) {
        const std::uint32_t w = adj[f.next++];
        if (index[w] == kNone) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          on[w] = 1;
          call.push_back({w, off[w]});
        } else if (on[w]) {
          // Only nodes still on the stack may lower low[v]. A visited node that has left it
          // belongs to a finished component, and counting it would wrongly join the two.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      call.pop_back();
      // This is what the recursive call would hand back: the caller takes over the lowest index
      // that v could reach.
      if (!call.empty()) low[call.back().v] = std::min(low[call.back().v], low[v]);
      // Nothing below v reaches an older node on the stack, so v and the nodes stacked above it
      // form one complete component.
      if (low[v] == index[v]) {
        std::uint32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          on[w] = 0;
          comp[w] = (std::uint32_t)c;
        } while (w != v);
        ++c;
      }
    }
  }
  // For the edges 0→1, 1→0, 1→2 node 2 finishes first, so comp is 1, 1, 0 here; the loop below
  // turns it into 0, 0, 1.
  std::vector<std::uint32_t> id(c, kNone);
  std::size_t k = 0;
  for (std::size_t v = 0; v < N; ++v) {
    if (id[comp[v]] == kNone) id[comp[v]] = (std::uint32_t)k++;
    comp[v] = id[comp[v]];
  }
  return c;
}

// Accepts a name only when the whole of it is consumed and fits a long long: "12x", an empty name
// and an overflowing number give false. The plus sign is removed first because from_chars does not
// accept one.
bool integer_name(std::string_view s, long long& v) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The loops dropped (on request), the repeats counted, and merged (on
// request): the plain loop, on one thread.
void drop_loops_and_repeats(PrepGraph& g, const PrepOptions& opt, PrepReport& r) {
  // Loops.
  std::size_t k = 0;
  const bool weighted = !g.W.empty();
  for (std::size_t e = 0; e < g.I.size(); ++e) {
    if (g.I[e] == g.J[e]) {
      ++r.loops;
      if (opt.drop_loops) continue;
    }
    // k never exceeds e, so the move overwrites only slots that have already been read.
    g.move_edge(k++, e);
  }
  g.keep_edges(k);
  // Repeats: counted always (a multigraph changes what several programs
  // compute), merged on request. A pair is unordered when the output is
  // undirected: UNDIRECTED, or a format that says so.
  const bool unordered = opt.undirected || g.directed == 0;
  // UNDIRECTED merges even without MERGE, and then keeps the first weight.
  const bool merge = opt.merge != PrepMerge::none || opt.undirected;
  const bool sum = opt.merge == PrepMerge::sum;
  {
    PairTable pairs(g.I.size());
    // With a weight of 1 per edge, the sums below are multiplicities: an edge found three times
    // ends with weight 3. This also applies after UNWEIGHTED, which has emptied W by now.
    if (merge && sum && !weighted) g.W.assign(g.I.size(), 1.0);  // the count becomes the weight
    std::size_t kept = 0;
    // The slots of the next edges are prefetched a batch ahead, so that
    // the misses of a batch overlap.
    constexpr std::size_t kAhead = 32;
    // Only the key is put in order, not the edge: 5 2 and 2 5 share the key (2, 5), and a merged
    // pair is written in the direction of its first occurrence.
    auto key = [&](std::size_t e, std::uint32_t& a, std::uint32_t& b) {
      a = g.I[e], b = g.J[e];
      if (unordered && a > b) std::swap(a, b);
    };
    const std::size_t K = g.I.size();
    // The main loop prefetches for edge e + kAhead, so the first batch has to be done here.
    for (std::size_t e = 0; e < std::min(K, kAhead); ++e) {
      std::uint32_t a, b;
      key(e, a, b);
      pairs.prefetch(hash_pair(a, b));
    }
    for (std::size_t e = 0; e < K; ++e) {
      if (e + kAhead < K) {
        std::uint32_t a, b;
        key(e + kAhead, a, b);
        pairs.prefetch(hash_pair(a, b));
      }
      std::uint32_t a, b;
      key(e, a, b);
      const std::uint32_t first = pairs.find_or_insert(a, b, (std::uint32_t)kept);
      // Any result other than `kept` is the slot of an earlier edge with this key. With unordered
      // pairs and SUM, the edges 1 2, 3 4, 2 1 of weights 2, 1, 5 leave two edges, and W[0]
      // becomes 7. Without merging the repeat is counted and still kept.
      if (first != kept) {
        ++r.repeats;
        if (merge) {
          if (sum) g.W[first] += g.W[e];
          continue;
        }
      }
      g.move_edge(kept++, e);
    }
    g.keep_edges(kept);
  }
}

}  // namespace

PrepReport clean_graph(PrepGraph& g, const PrepOptions& opt, LaterCount** later) {
  PrepReport r;
  const std::size_t N = g.names.size();
  r.nodes_read = N;
  r.edges_read = g.I.size();
  // Must come before the repeats are handled, or MERGE SUM would add up the weights that were to
  // be dropped.
  if (opt.unweighted) g.W.clear();
  // When a count is left running, r.loops and r.repeats are not final on return; the caller has to
  // pass r to finish_count before reporting.
  if (later && (*later = count_later(g, opt))) {
    // counted while the output is written
  } else if (!drop_loops_and_repeats_parallel(g, opt, r)) {
    drop_loops_and_repeats(g, opt, r);
  }
  const bool unordered = opt.undirected || g.directed == 0;
  // The largest component, and the numbering of the nodes kept: with
  // neither, every node keeps its number.
  const bool same_nodes = opt.keep == PrepKeep::all && !opt.numeric;
  std::vector<char> keep(same_nodes ? 0 : N, 1);
  if (opt.keep != PrepKeep::all && N > 0) {
    std::vector<std::uint32_t> comp;
    // In an undirected graph a stored edge stands for both directions, so weak and strong
    // components coincide. The strong search would follow it one way only and split them.
    const bool strong = opt.keep == PrepKeep::strong && !unordered;
    r.components = components(g, N, strong, comp);
    std::vector<std::size_t> size(r.components, 0);
    for (std::size_t v = 0; v < N; ++v) ++size[comp[v]];
    // Components are numbered by first member, so the first largest wins a tie.
    const std::uint32_t best = (std::uint32_t)(std::max_element(size.begin(), size.end()) - size.begin());
    for (std::size_t v = 0; v < N; ++v) keep[v] = comp[v] == best;
    std::size_t kept = 0;
    for (std::size_t e = 0; e < g.I.size(); ++e) {
      // Both ends are tested because an edge may lead from one strong component into another.
      if (!keep[g.I[e]] || !keep[g.J[e]]) continue;
      g.move_edge(kept++, e);
    }
    g.keep_edges(kept);
  }
  std::vector<std::uint32_t> order;  // old indices in the new order
  if (!same_nodes) {
    order.reserve(N);
    for (std::size_t v = 0; v < N; ++v)
      if (keep[v]) order.push_back((std::uint32_t)v);
  }
  if (opt.numeric) {
    // Indexed by old node number and filled only for the nodes kept, so a name that is not an
    // integer does no harm in a component that was dropped.
    std::vector<long long> val(N, 0);
    for (std::uint32_t v : order)
      if (!integer_name(g.names[v], val[v])) {
        std::fprintf(stderr, "edgeprep: NUMERIC: the node name '%.*s' is not an integer\n",
                     (int)std::min<std::size_t>(g.names[v].size(), 40), g.names[v].data());
        fatal_exit(STATUS_MALFORMED);
      }
    // A stable sort leaves names of equal value, such as "7" and "07", in order of first
    // appearance.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return val[a] < val[b]; });
  }
  // Without NUMERIC, `order` is ascending, so when it holds all N nodes it is the identity and the
  // relabelling can be skipped.
  const bool renumber = !same_nodes && (opt.numeric || order.size() != N);
  if (renumber) {
    // Maps old numbers to new ones. If node 1 of 4 is dropped, order is 0, 2, 3 and the edge 3 2
    // becomes 2 1. Dropped nodes hold a meaningless 0, which no remaining edge looks up.
    std::vector<std::uint32_t> label(N, 0);
    PrepVec<std::string_view> names(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      label[order[i]] = (std::uint32_t)i;
      names[i] = g.names[order[i]];
    }
    parallel_ranges(g.I.size(), 1 << 16, [&](std::size_t b, std::size_t e) {
      for (; b < e; ++b) {
        g.I[b] = label[g.I[b]];
        g.J[b] = label[g.J[b]];
      }
    });
    g.names = std::move(names);
  }
  // A list of edges names its nodes only in its edges: with every edge
  // kept, no node is isolated.
  if (g.nodes_from_edges && g.I.size() == r.edges_read) return r;
  // Reached when nodes may have lost their last edge, as when a dropped loop was the only edge of
  // its node, or when the format can list nodes without edges.
  std::vector<std::uint8_t> touched(g.names.size(), 0);
  parallel_ranges(g.I.size(), 1 << 16, [&](std::size_t b, std::size_t e) {
    for (; b < e; ++b) {
      // Read first: a line that every thread only reads stays in every cache.
      for (const std::uint32_t x : {g.I[b], g.J[b]}) {
        // Several threads may mark the same node, hence the atomic access. Relaxed order is
        // enough, since 1 is the only value stored and the flags are counted after the parallel
        // pass.
        std::atomic_ref<std::uint8_t> t(touched[x]);
        if (!t.load(std::memory_order_relaxed)) t.store(1, std::memory_order_relaxed);
      }
    }
  });
  r.isolated = (std::size_t)std::count(touched.begin(), touched.end(), 0);
  return r;
}

void write_edges(FILE* out, const PrepGraph& g) {
  // A false result has to mean that nothing was written yet, because the loop below starts again
  // from edge 0.
  if (write_edges_parallel(out, g)) return;
  OutBuf o(out, std::size_t(1) << 20);
  const bool w = !g.W.empty();
  // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of room
  // here.
  char num[64];
  for (std::size_t e = 0; e < g.I.size(); ++e) {
    o.put_int(g.I[e]);
    o.put(' ');
    o.put_int(g.J[e]);
    if (w) {
      // The shortest text that reads back as the same double.
      char* end = std::to_chars(num, num + sizeof num, g.W[e]).ptr;
      o.put(' ');
      o.put(std::string_view(num, (std::size_t)(end - num)));
    }
    o.put('\n');
  }
}

// The line number, counted from 0, is the label. Isolated nodes are listed too, and for those
// above the largest label in the edge list this is the only trace in the output.
void write_map(FILE* out, const PrepGraph& g) {
  if (write_map_parallel(out, g)) return;
  OutBuf o(out, std::size_t(1) << 20);
  for (std::size_t i = 0; i < g.names.size(); ++i) {
    o.put_int(i);
    o.put(' ');
    o.put(g.names[i]);
    o.put('\n');
  }
}

void print_report(FILE* err, const PrepGraph& g, const PrepReport& r, const PrepOptions& opt) {
  const char* p = "edgeprep";
  std::fprintf(err, "%s: format: %s\n", p, g.format.c_str());
  std::fprintf(err, "%s: lines read: %llu\n", p, g.lines);
  std::fprintf(err, "%s: comment lines skipped: %llu\n", p, g.comments);
  std::fprintf(err, "%s: header lines skipped: %llu\n", p, g.headers);
  std::fprintf(err, "%s: blank lines skipped: %llu\n", p, g.blanks);
  std::fprintf(err, "%s: edges read: %zu, nodes read: %zu\n", p, r.edges_read, r.nodes_read);
  std::fprintf(err, "%s: self-loops %s: %llu\n", p, opt.drop_loops ? "dropped" : "kept", r.loops);
  // Repeats the merge condition of drop_loops_and_repeats, as `strong` below repeats the one in
  // clean_graph; change them together or the report will describe something that was not done.
  const bool merged = opt.merge != PrepMerge::none || opt.undirected;
  std::fprintf(err, "%s: repeated %s %s: %llu\n", p,
               (opt.undirected || g.directed == 0) ? "pairs" : "edges",
               merged ? (opt.merge == PrepMerge::sum ? "merged, weights summed" : "merged, first weight kept") : "kept",
               r.repeats);
  if (opt.keep != PrepKeep::all) {
    const bool strong = opt.keep == PrepKeep::strong && !(opt.undirected || g.directed == 0);
    std::fprintf(err, "%s: %s connected components: %zu, the largest kept\n", p, strong ? "strongly" : "weakly",
                 r.components);
  }
  // These are the sizes after the clean-up, unlike the "edges read, nodes read" line above.
  std::fprintf(err, "%s: nodes: %zu\n", p, g.names.size());
  std::fprintf(err, "%s: edges: %zu%s\n", p, g.I.size(), g.W.empty() ? "" : " (weighted)");
  if (r.isolated)
    std::fprintf(err, "%s: isolated nodes: %zu (in the map; an edge list shows them only below its largest label)\n", p,
                 r.isolated);
}

void usage(char** argv) {
  print_banner("edgeprep", {
      "Turn a graph file as it comes (edge lists with names, CSV, TSV, SNAP, KONECT, GML, "
      "GraphML, Pajek .net, Matrix Market) into an edge list of this suite.",
      "",
      "The nodes are numbered 0, 1, 2, ... in order of first appearance; 'map_out' receives "
      "one line per node, \"label name\". The edge list goes to standard output, with the "
      "weights as a third column when the file has them; what was read and done is "
      "reported on standard error. If 'graph_in' is \"-\", standard input is read.",
      "",
      "Keywords, in any order:",
      "   FORMAT EDGES|GML|GRAPHML|PAJEK|MM: not the format detected",
      "   HEADER, NOHEADER: the first line names the columns, or not",
      "   WEIGHT col: the weight column (name or number) or attribute",
      "   UNWEIGHTED: drop the weights",
      "   NUMERIC: number integer names in numeric order",
      "   NOLOOPS: drop the self-loops",
      "   MERGE [FIRST|SUM]: write a repeated edge once",
      "   UNDIRECTED: one edge per unordered pair",
      "   LARGEST [WEAK|STRONG]: keep the largest component only",
  });
  std::printf("Usage: %s <graph_in> <map_out> [keywords...]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
// The keywords are parsed before the input is opened, so a mistyped one ends the process without
// waiting for a large file to be read.
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  const PrepOptions opt = parse_prep_options(argc, argv, 3);
  FILE* in = open_input(argv[1]);
  // Has to outlive g, whose names may be views into this text until the map is written.
  InputText text = read_whole(in);
  if (in != stdin) std::fclose(in);
  PrepGraph g;
  g.text_mapped = text.mapped();
  read_any(text.data(), text.size(), opt, g);
  LaterCount* later = nullptr;
  // Can still end the process, for instance on a NUMERIC name, so it runs before map_out is opened
  // with "w", which would empty an existing file.
  PrepReport r = clean_graph(g, opt, &later);
  // Everything is accepted: the map first, then the edges.
  FILE* map = openfile_or_exit(argv[2], "w", STATUS_OPEN);
  write_map(map, g);
  check_output(map);
  std::fclose(map);
  write_edges(stdout, g);
  check_output(stdout);  // the report tells what was written: only once it was
  // Completes the loop and repeat counts in r, so it must precede print_report. Until then the
  // count may still be reading g, which the writers leave unchanged.
  if (later) finish_count(later, r);
  print_report(stderr, g, r, opt);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

/*
 * Searches breadth first from up to 64 sources at once, holding one bit per source in a word per
 * node, and turns the pairs counted at each distance into a report. hop_counts cuts the source
 * list into batches for hop_batch, which adds its pairs into a HopCounts; with several threads,
 * each has its own scratch and counts, summed at the end. summarise then derives totals and means,
 * and print_hopall writes them. The frontier and next words of a HopScratch must be zero when a
 * batch starts, and hop_batch leaves them so when it returns.
 */
#include "hopall.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <string>

#include "args.h"
#include "banner.h"
#include "draws.h"
#include "fail.h"
#include "neigh.h"
#include "slap.h"
#include "textout.h"
#include "threads.h"

// The two node lists get N slots because a node enters each at most once per level, which lets
// hop_batch append to them without a bounds check.
HopScratch::HopScratch(node_t N) {
  resize_or_die(seen, N, "the reached bits");
  resize_or_die(frontier, N, "the frontier bits");
  resize_or_die(next, N, "the next level's bits");
  resize_or_die(level, N, "the frontier's nodes");
  resize_or_die(found, N, "the next level's nodes");
}

// With 1000 entries and alpha 8, a frontier of 125 entries gives 1000 and pulls, while 124 gives
// 992 and pushes. Alpha 0 passes the test only in a graph without entries, where either way finds
// nothing.
bool hop_level_pulls(std::uint64_t frontier_entries, std::uint64_t entries, unsigned alpha) {
  return frontier_entries * alpha >= entries;
}

// On the path 0-1-2 with sources 0 and 2, the seen words start as 1, 0, 2. Level 1 gives node 1
// both bits, so 2 pairs; level 2 gives nodes 0 and 2 the bit each lacked, 2 more; level 3 finds
// nothing new and ends the search with counts 0, 2, 2.
void hop_batch(const node_t* J_slap, const offset_t* r_slap, node_t N, const node_t* src,
               unsigned n, HopScratch& s, HopCounts& counts, unsigned pull_alpha) {
  std::uint64_t* seen = s.seen.data();
  std::uint64_t* frontier = s.frontier.data();
  std::uint64_t* next = s.next.data();
  node_t* level = s.level.data();
  node_t* found = s.found.data();
  // One bit for each source: n = 3 gives 7. A full batch is handled apart because shifting a
  // 64-bit word by 64 is undefined.
  const std::uint64_t full = n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
  const std::uint64_t entries = r_slap[N];
  // Between batches `frontier` and `next` are all zero; `seen` is cleared
  // here.
  std::fill(seen, seen + N, 0);
  // Level 0: every source reaches itself. A source given twice holds two
  // bits and is counted from both.
  std::size_t level_size = 0;
  std::uint64_t frontier_entries = 0;
  for (unsigned k = 0; k < n; ++k) {
    const node_t v = src[k];
    // A zero word means that the node is not listed yet, so the test must come before the bit is
    // set; a repeated source then enters the level, and its entries the sum, once.
    if (!frontier[v]) {
      level[level_size++] = v;
      frontier_entries += r_slap[v + 1] - r_slap[v];
    }
    seen[v] |= std::uint64_t(1) << k;
    frontier[v] |= std::uint64_t(1) << k;
  }
  counts.sources += n;
  for (std::size_t d = 1; level_size; ++d) {
    // found[0 .. found_size-1]: the nodes whose `next` word the level has
    // set, each once; their words are masked to the new bits below.
    std::size_t found_size = 0;
    // Both directions find the same bits because the graph is undirected: each edge stands in the
    // lists of both its ends, so reading from neighbours and writing to them cover the same edges.
    if (hop_level_pulls(frontier_entries, entries, pull_alpha)) {
      // Pull: a node that lacks some bits ORs its neighbours' frontier
      // words, and stops reading them once it has every bit.
      for (node_t w = 0; w < N; ++w) {
        const std::uint64_t have = seen[w];
        if (have == full) continue;
        std::uint64_t x = 0;
        for (offset_t p = r_slap[w], e = r_slap[w + 1]; p < e; ++p) {
          x |= frontier[J_slap[p]];
          if ((x | have) == full) break;
        }
        // Only `next` is written here, so nodes later in the sweep still read the previous level's
        // words. Writing to `frontier` would let bits travel several hops within one level.
        if (x & ~have) {
          next[w] = x;
          found[found_size++] = w;
        }
      }
    } else {
      // Push: the frontier's nodes OR their words into their neighbours.
      for (std::size_t i = 0; i < level_size; ++i) {
        const node_t v = level[i];
        const std::uint64_t f = frontier[v];
        for (offset_t p = r_slap[v], e = r_slap[v + 1]; p < e; ++p) {
          const node_t w = J_slap[p];
          // Frontier words are never zero, so after the first OR this test fails for w and it is
          // listed once, however many neighbours reach it.
          if (!next[w]) found[found_size++] = w;
          next[w] |= f;
        }
      }
    }
    // The old words go before the new ones are set, since a node can be on two successive levels
    // for different sources. Walking the list costs the size of the frontier, not N.
    for (std::size_t i = 0; i < level_size; ++i) frontier[level[i]] = 0;
    // The bits new at this level are the pairs at distance d; the nodes
    // that have some form the next frontier.
    std::uint64_t pairs = 0;
    level_size = 0;
    frontier_entries = 0;
    for (std::size_t i = 0; i < found_size; ++i) {
      const node_t w = found[i];
      const std::uint64_t x = next[w] & ~seen[w];
      // Cleared ahead of the skip below, so that a node that gained nothing also leaves its word
      // zero for the next level.
      next[w] = 0;
      if (!x) continue;
      seen[w] |= x;
      frontier[w] = x;
      level[level_size++] = w;
      pairs += (std::uint64_t)std::popcount(x);
      frontier_entries += r_slap[w + 1] - r_slap[w];
    }
    // Leaving before the resize keeps the vector no longer than the largest distance met plus one.
    // Both word arrays are already zero here, ready for the next batch.
    if (!pairs) break;
    if (counts.at.size() <= d) resize_or_die(counts.at, d + 1, "the distance counts");
    counts.at[d] += pairs;
  }
}

void hop_batch(const node_t* J_slap, const offset_t* r_slap, node_t N, const node_t* src,
               unsigned n, HopScratch& s, HopCounts& counts) {
  hop_batch(J_slap, r_slap, N, src, n, s, counts, kHopPullAlpha);
}

namespace {
// Bytes of per-thread search words the threads of hop_counts may take
// together (one thread always runs).
constexpr std::size_t kScratchBudget = std::size_t(512) << 20;
}  // namespace

HopCounts hop_counts(const node_t* J_slap, const offset_t* r_slap, node_t N,
                     const std::vector<node_t>& sources, unsigned pull_alpha) {
  HopCounts c;
  resize_or_die(c.at, 1, "the distance counts");
  if (sources.empty()) return c;
  // Rounded up, so 130 sources make 3 batches, of 64, 64 and 2.
  const std::size_t batches = (sources.size() + kHopBatch - 1) / kHopBatch;
  // Threads, as many as the batches and as the scratch budget allow.
  const std::size_t scratch = 5 * sizeof(std::uint64_t) * ((std::size_t)N + 1);
  // The estimate charges 8 bytes for each entry of the five arrays. For a million nodes that is
  // about 40 MB a thread, so the budget allows 13 threads.
  const std::size_t by_memory = std::max<std::size_t>(1, kScratchBudget / scratch);
  const unsigned T = (unsigned)std::min<std::size_t>({thread_count(), batches, by_memory});
  if (T <= 1) {
    HopScratch s(N);
    for (std::size_t b = 0; b < sources.size(); b += kHopBatch) {
      const unsigned n = (unsigned)std::min<std::size_t>(kHopBatch, sources.size() - b);
      hop_batch(J_slap, r_slap, N, sources.data() + b, n, s, c, pull_alpha);
    }
    return c;
  }
  // Several threads: each takes the next batch as it frees up, with
  // scratch and counts of its own. The counts are whole numbers, so their
  // sum does not depend on which thread counted what.
  std::vector<HopScratch> scratches;
  std::vector<HopCounts> part(T);
  scratches.reserve(T);
  for (unsigned t = 0; t < T; ++t) {
    scratches.emplace_back(N);
    resize_or_die(part[t].at, 1, "the distance counts");
  }
  std::atomic<std::size_t> next{0};
  run_on_threads(
      [&](unsigned t, unsigned) {
        // fetch_add hands every batch number out once. Relaxed order is enough because the counter
        // guards no other data; a thread stops at its first number past the last batch.
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < batches;) {
          const std::size_t b = k * kHopBatch;
          const unsigned n = (unsigned)std::min<std::size_t>(kHopBatch, sources.size() - b);
          hop_batch(J_slap, r_slap, N, sources.data() + b, n, scratches[t], part[t], pull_alpha);
        }
      },
      T);
  // The parts can differ in length, as each grows only to the distances its own batches met, so
  // the total is lengthened before a longer part is added.
  for (const HopCounts& p : part) {
    if (p.at.size() > c.at.size()) resize_or_die(c.at, p.at.size(), "the distance counts");
    for (std::size_t d = 0; d < p.at.size(); ++d) c.at[d] += p.at[d];
    c.sources += p.sources;
  }
  return c;
}

HopCounts hop_counts(const node_t* J_slap, const offset_t* r_slap, node_t N,
                     const std::vector<node_t>& sources) {
  return hop_counts(J_slap, r_slap, N, sources, kHopPullAlpha);
}

std::vector<node_t> all_sources(node_t N) {
  std::vector<node_t> v;
  resize_or_die(v, N, "the sources");
  for (node_t i = 0; i < N; ++i) v[i] = i;
  return v;
}

std::vector<node_t> sample_sources(node_t N, node_t s) {
  std::vector<node_t> v = all_sources(N);
  // Step i swaps into place i a node from places i to N - 1, so chosen nodes are not drawn again.
  // With N = 5 and draws 3 and 0, the list begins 3, 1 and is returned as 1, 3.
  for (node_t i = 0; i < s; ++i) std::swap(v[i], v[i + rand_below(N - i)]);
  v.resize(s);
  std::sort(v.begin(), v.end());
  return v;
}

// For the path 0-1-2 from all sources, the counts 0, 4, 2 give 6 pairs, all reached, a distance
// sum of 8, an average of 8/6 and an efficiency of (4 + 2/2)/6.
HopSummary summarise(const HopCounts& c, node_t N) {
  HopSummary h;
  h.N = N;
  h.sources = c.sources;
  h.pairs = N ? c.sources * (std::uint64_t)(N - 1) : 0;
  double harmonic = 0;
  for (std::size_t d = 1; d < c.at.size(); ++d) {
    h.reached += c.at[d];
    // Widened before the multiplication, so the product itself is formed in 128 bits.
    h.distance_sum += (unsigned __int128)c.at[d] * d;
    if (c.at[d]) h.diameter = d;
    harmonic += (double)c.at[d] / (double)d;
  }
  h.unreached = h.pairs - h.reached;
  h.average = (double)h.distance_sum / (double)h.reached;
  h.efficiency = harmonic / (double)h.pairs;
  return h;
}

namespace {

// The decimal digits of a 128-bit count.
std::string u128_text(unsigned __int128 v) {
  // The largest 128-bit value has 39 digits, so 48 characters suffice. Digits are filled in from
  // the end, and the loop runs at least once so that zero gives "0".
  char buf[48];
  char* p = buf + sizeof buf;
  do {
    *--p = (char)('0' + (int)(v % 10));
    v /= 10;
  } while (v);
  return std::string(p, buf + sizeof buf);
}

}  // namespace

void print_hopall(FILE* out, const HopSummary& h, const HopCounts& c, bool estimate,
                  std::uint32_t seed) {
  OutBuf o(out);
  o.put("# hopall: ");
  if (estimate) {
    o.put("estimate from ");
    o.put_int(h.sources);
    o.put(" of ");
    o.put_int(h.N);
    o.put(" sources drawn with seed ");
    o.put_int(seed);
  } else {
    o.put("exact, all ");
    o.put_int(h.N);
    o.put(" sources");
  }
  o.put("\nnodes ");
  o.put_int(h.N);
  o.put("\nsources ");
  o.put_int(h.sources);
  o.put("\npairs ");
  o.put_int(h.pairs);
  o.put("\nreachable ");
  o.put_int(h.reached);
  o.put("\nunreachable ");
  o.put_int(h.unreached);
  o.put("\ndistance_sum ");
  o.put(u128_text(h.distance_sum));
  o.put("\naverage ");
  o.put_g(h.average, 10);
  o.put("\ndiameter ");
  o.put_int(h.diameter);
  o.put("\nefficiency ");
  o.put_g(h.efficiency, 10);
  o.put('\n');
  // The summary must come from these same counts: its diameter is an index into them. A diameter
  // of 0 prints no such line.
  for (std::size_t d = 1; d <= h.diameter; ++d) {
    o.put("hops ");
    o.put_int(d);
    o.put(' ');
    o.put_int(c.at[d]);
    o.put('\n');
  }
}

void usage(char** argv) {
  print_banner("hopall", {
      "Compute the distances between all pairs of nodes of an undirected graph, or from a "
      "random sample of sources.",
      "",
      "The input file 'graph_in' is an edge list, one edge per line:",
      "   I_1 J_1",
      "   I_2 J_2",
      "   ...",
      "   I_K J_K",
      "If 'graph_in' is \"-\", the edge list is read from standard input.",
      "",
      "With SAMPLE s, the searches start from s distinct sources drawn at random (seed from "
      "PLEXUS_SEED, or the clock) and the figures are estimates.",
      "",
      "The output is a first line saying whether the figures are exact or estimated, then "
      "the lines",
      "   nodes, sources, pairs, reachable, unreachable,",
      "   distance_sum, average, diameter, efficiency",
      "each followed by its value, over the ordered pairs (source, other node), and the "
      "lines 'hops d count' for d = 1 up to the diameter. The average is taken over the "
      "reachable pairs; the efficiency is the mean of 1/d over all the pairs, an "
      "unreachable pair giving 0.",
  });
  std::printf("Usage: %s <graph_in> [SAMPLE <s>]\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
static int run(int argc, char** argv) {
  if (argc < 2) {
    usage(argv);
    return STATUS_USAGE;
  }
  const bool sample = argc > 2 && my_strcasecmp(argv[2], "SAMPLE") == 0;
  std::uint32_t seed = 0;
  if (sample) {
    seed = run_seed();
    plexus_srand(seed);
  }
  FILE* in = open_input(argv[1]);
  std::int64_t s = 0;
  if (argc > 2) {
    if (!sample) {
      std::fprintf(stderr, "Unknown keyword '%s': the only keyword is SAMPLE -- Exiting!!!\n",
                   argv[2]);
      return STATUS_USAGE;
    }
    // A missing number becomes 0 and is refused by the same test as a number that is not positive.
    // The value stays 64 bits wide until it has been compared with the node count.
    s = argc > 3 ? arg_int_wide(argv[3]) : 0;
    if (s <= 0) {
      std::fputs("SAMPLE needs a number of sources larger than 0 -- Exiting!!!\n", stderr);
      return STATUS_USAGE;
    }
  }
  Graph g = read_graph(in, Form::undirected);
  std::fclose(in);
  // A sample of N sources or more is every source: the figures are exact.
  const bool estimate = sample && (std::uint64_t)s < g.N;
  // The narrowing of s loses nothing, as it happens only when s is below the node count.
  const std::vector<node_t> sources =
      estimate ? sample_sources(g.N, (node_t)s) : all_sources(g.N);
  const HopCounts c = hop_counts(g.J_slap.data(), g.r_slap.data(), g.N, sources);
  print_hopall(stdout, summarise(c, g.N), c, estimate, seed);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

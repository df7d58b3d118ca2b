/*
 * Parses line-based side files into vectors or a caller's array, and prints sequences and edges
 * from plain arrays. Each public reader picks one of two compiled forms by the thread count. In
 * the threaded form, parallel rounds take long runs of ordinary lines, and the loop handles the
 * lines the rounds leave to it. Vector readers set the rounds' blocks aside and merge them after
 * the loop, so sizes are final only then; the partition reader stores its blocks as they arrive
 * and needs no merge.
 */
#include "sidefiles.h"

#include "fail.h"
#include "side_scan_parallel.h"  // and warn.h, textin.h
#include "textout.h"

namespace {
constexpr std::size_t kGrowSeq = 10;    // sequences and distributions grow by 10
constexpr std::size_t kGrowStubs = 20;  // stubs grow by 20

// Capacity steps of the classic readers: only the final size is visible,
// so the vectors grow geometrically and are trimmed at the end.
template <class V>
void trim(V& v, std::size_t n) {
  v.resize(n);
  // Callers pass the current size, so the resize changes nothing and this call gives back the
  // spare capacity.
  v.shrink_to_fit();
}
}  // namespace

template <bool On> [[gnu::flatten]] static int read_kvec_on(FILE* f, std::vector<int>& kvec) {
  std::vector<int> out;
  out.reserve(kGrowSeq);
  LineReader in(f); side_scan::Kept<int, On> kept;
  // The sink refers to out and kept, so both must stay in place while par is in use. It notes
  // out.size() as a block's place: after 3 values from the loop, a block of 1000 and 2 more
  // values, the block has place 3 and the merge yields 1005.
  Line line; auto par = side_scan::rounds<On>(in, side_scan::IntLines{}, kept.after(out));
  const char *a, *ae;
  while (par.next(line)) {
    Tokens tk(line);
    if (!tk.next(a, ae)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::sequence);
    if (*a == '#') continue;
    // An empty out does not prove this is the first value, since a block may already hold earlier
    // ones; kept.none checks both.
    push_back_or_die(out, checked_int(in, line, a, ae, LineFormat::sequence, "value", true, kept.none(out)), "the degree sequence");
  }
  kept.merge(out, "the degree sequence"); std::size_t n = out.size();
  // Without values the caller's vector keeps its old contents, whereas the distribution and stub
  // readers replace theirs even then.
  if (n > 0) {
    trim(out, n);
    kvec = std::move(out);
  }
  return (int)n;
}

template <bool On> [[gnu::flatten]] static int read_deg_distr_on(FILE* f, std::vector<int>& degs, std::vector<int>& second,
                   std::vector<double>& values) {
  std::vector<int> d, s;
  std::vector<double> v;
  d.reserve(kGrowSeq);
  s.reserve(kGrowSeq);
  v.reserve(kGrowSeq);
  LineReader in(f); side_scan::Kept<side_scan::DistrLines::Item, On> kept;
  // Places are measured on d alone, which serves s and v too because the three columns have equal
  // length whenever next() is called.
  Line line; auto par = side_scan::rounds<On>(in, side_scan::DistrLines{}, kept.after(d));
  const char *a, *ae, *b, *be, *c, *ce;
  while (par.next(line)) {
    Tokens tk(line);
    if (!tk.next(a, ae)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::distribution);
    if (*a == '#') continue;
    if (!tk.next(b, be)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 1, LineFormat::distribution);
    if (!tk.next_nl(c, ce)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 2, LineFormat::distribution);
    d.push_back(checked_int(in, line, a, ae, LineFormat::distribution, "degree", true, kept.none(d)));
    s.push_back(checked_int(in, line, b, be, LineFormat::distribution, "second number", false, false));
    v.push_back(checked_real(in, line, c, ce, LineFormat::distribution, "value", false, false));
  } side_scan::merge_columns(kept, d, s, v);
  std::size_t n = d.size();
  if (n > 0) {
    trim(d, n);
    trim(s, n);
    trim(v, n);
  }
  degs = std::move(d);
  second = std::move(s);
  values = std::move(v);
  return (int)n;
}

template <bool On> [[gnu::flatten]] static int read_stubs_on(FILE* f, std::vector<int>& stubs) {
  std::vector<int> out;
  out.reserve(kGrowStubs);
  LineReader in(f); side_scan::Kept<side_scan::StubLines::Item, On> kept;
  // Places count integers, not lines: after 4 lines from the loop a block has place 8, and its 3
  // pairs fill positions 8 to 13.
  Line line; auto par = side_scan::rounds<On>(in, side_scan::StubLines{}, kept.after(out));
  const char *a, *ae, *b, *be;
  while (par.next(line)) {
    Tokens tk(line);
    if (!tk.next(a, ae)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::stubs);
    out.push_back(checked_int(in, line, a, ae, LineFormat::stubs, "number", true, kept.none(out)));
    if (!tk.next(b, be)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 1, LineFormat::stubs);
    out.push_back(checked_int(in, line, b, be, LineFormat::stubs, "number", false, false));
  } kept.merge(out, 2, "the stubs", [](const auto& it, int* p) { p[0] = it.a; p[1] = it.b; });
  std::size_t n = out.size();
  if (n > 0) trim(out, n);
  stubs = std::move(out);
  return (int)n;
}

template <bool On> [[gnu::flatten]] static unsigned read_partition_on(FILE* f, unsigned N, int* part) {
  unsigned max = 0;
  LineReader in(f);
  // The sink shares part and max with the loop and writes in input order, so a repeated node keeps
  // its last group. For "5 7" then "5 2", part[5] ends as 2 while max stays 7. Nodes not listed
  // keep the caller's values.
  Line line; auto par = side_scan::rounds<On>(in, side_scan::PartitionLines{N}, side_scan::PartitionSink{part, max});
  const char *a, *ae, *b, *be;
  while (par.next(line)) {
    if (*line.begin == '#') continue;
    Tokens tk(line);
    if (!tk.next(a, ae)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 0, LineFormat::partition);
    int node = checked_int(in, line, a, ae, LineFormat::partition, "node", true, in.line_number() == 1);
    // The cast lets one comparison cover both ends: -1 becomes 4294967295, which is not below any
    // N.
    bool inside = (unsigned)node < N;
    if (!inside)
      std::fprintf(stderr, "Index %d out of bounds (0, %d) in read_partition (%s: %d)\n", node,
                   (int)N, PLEXUS_SRC, __LINE__);
    // Looked for even when the node is out of bounds, so a missing group is still a malformed
    // line.
    if (!tk.next(b, be)) fatal_malformed_line(PLEXUS_SRC, __LINE__, in, line, 1, LineFormat::partition);
    if (!inside) continue;  // never written outside the caller's array
    int group = checked_int(in, line, b, be, LineFormat::partition, "group", false, false);
    part[node] = group;
    if ((unsigned)group > max) max = (unsigned)group;
  }
  return max;
}

void dump_deg_distr(const int* degs, const double* values, int count) {
  for (int i = 0; i < count; ++i) std::printf("%d %2.6f\n", degs[i], values[i]);
}

void dump_kvec(const int* kvec, int count) {
  OutBuf out(stdout);
  for (int i = 0; i < count; ++i) {
    out.put_int(i);
    out.put(": ");
    out.put_int(kvec[i]);
    out.put('\n');
  }
}

// An undirected edge stands in both ends' lists, and the test keeps the lower end's copy: 2-5 is
// written at i = 2 and skipped at i = 5. r_slap needs N + 1 entries.
void write_edges(FILE* f, const node_t* J_slap, const offset_t* r_slap, node_t N) {
  OutBuf out(f);
  for (node_t i = 0; i < N; ++i)
    for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p)
      if (J_slap[p] > i) {
        out.put_int((int)i);
        out.put(' ');
        out.put_int((int)J_slap[p]);
        out.put('\n');
      }
}

void write_edges_dir(FILE* f, const node_t* J_slap, const offset_t* r_slap, node_t N) {
  OutBuf out(f);
  for (node_t i = 0; i < N; ++i)
    for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p) {
      out.put_int((int)i);
      out.put(' ');
      out.put_int((int)J_slap[p]);
      out.put('\n');
    }
}

int print_int(const void* v) { return std::printf("%d ", *(const int*)v); }
int print_double(const void* v) { return std::printf("%g ", *(const double*)v); }

int compare_double(const void* a, const void* b) {
  // Compared rather than subtracted, since 0.5 - 0.2 cut to an int would be 0 and read as equal.
  double x = *(const double*)a, y = *(const double*)b;
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

// Runs with one thread take the readers without the rounds.
int read_kvec(FILE* f, std::vector<int>& kvec) {
  // In the false form next() is just the line reader's own and merge() returns at once.
  return thread_count() > 1 ? read_kvec_on<true>(f, kvec) : read_kvec_on<false>(f, kvec);
}

int read_deg_distr(FILE* f, std::vector<int>& degs, std::vector<int>& second,
                   std::vector<double>& values) {
  return thread_count() > 1 ? read_deg_distr_on<true>(f, degs, second, values)
                            : read_deg_distr_on<false>(f, degs, second, values);
}

int read_stubs(FILE* f, std::vector<int>& stubs) {
  return thread_count() > 1 ? read_stubs_on<true>(f, stubs) : read_stubs_on<false>(f, stubs);
}

// part needs room for N entries, as node < N is the only bound checked before a write.
unsigned read_partition(FILE* f, unsigned N, int* part) {
  return thread_count() > 1 ? read_partition_on<true>(f, N, part)
                            : read_partition_on<false>(f, N, part);
}

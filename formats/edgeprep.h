// edgeprep: turns the files people have (delimited edge lists with names,
// GML, GraphML, Pajek, Matrix Market) into the suite's edge list, with the
// names of the nodes in a map file.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "big_memory.h"
#include "name_table.h"
#include "whole_input.h"

enum class PrepFormat { detect, edges, gml, graphml, pajek, mm };
enum class PrepMerge { none, first, sum };
enum class PrepKeep { all, weak, strong };

struct PrepOptions {
  PrepFormat format = PrepFormat::detect;
  int header = -1;            // -1: detected; 0: none; 1: the first data line is one
  bool numeric = false;       // number the nodes in the numeric order of their names
  bool drop_loops = false;
  PrepMerge merge = PrepMerge::none;
  bool undirected = false;    // one edge per unordered pair
  PrepKeep keep = PrepKeep::all;
  std::string weight;         // weight column (name or 1-based number) or attribute
  bool unweighted = false;    // drop every weight
};

// Vectors whose resize() leaves new elements unset: the threads that fill
// the edge arrays also touch their pages first, instead of one thread
// zeroing hundreds of MB before. Large ones are mapped on huge pages.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  using value_type = T;
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) {}
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) < kBigBlock) return std::allocator<T>::allocate(n);
    void* p = big_map(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return (T*)p;
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kBigBlock) std::allocator<T>::deallocate(p, n);
    else big_unmap(p, n * sizeof(T));
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    if constexpr (sizeof...(A) == 0) ::new ((void*)p) U;
    else ::new ((void*)p) U(std::forward<A>(a)...);
  }
};
template <class T, class U>
bool operator==(const UnsetAllocator<T>&, const UnsetAllocator<U>&) { return true; }
template <class T>
using PrepVec = std::vector<T, UnsetAllocator<T>>;

// A graph as read: nodes by dense index, with their names, and the edges in
// input order. Names are views into the input buffer or into `owned`.
struct PrepGraph {
  PrepVec<std::string_view> names;
  std::deque<std::string> owned;
  std::deque<std::deque<std::string>> owned_sets;  // names rebuilt on the threads
  std::unique_ptr<BigArena> scratch;              // memory the threads may reuse
  bool nodes_from_edges = false;  // every node is named by an edge (an edge list)
  bool text_mapped = false;  // the input is a mapped file: a reader may drop pages it has read
  PrepVec<std::uint32_t> I, J;
  PrepVec<double> W;          // empty, or one weight per edge
  int directed = -1;          // -1: the format does not say; 0: undirected; 1: directed
  std::string format;         // how the input was read, for the report
  unsigned long long lines = 0, comments = 0, blanks = 0, headers = 0;

  std::string_view own(std::string s) {
    owned.push_back(std::move(s));
    return owned.back();
  }
  // Moves edge `from` to slot `to` (to <= from), its weight with it.
  void move_edge(std::size_t to, std::size_t from) {
    I[to] = I[from];
    J[to] = J[from];
    if (!W.empty()) W[to] = W[from];
  }
  // Keeps the first k edges.
  void keep_edges(std::size_t k) {
    I.resize(k);
    J.resize(k);
    if (!W.empty()) W.resize(k);
  }
};

// What the clean-up did, for the report.
struct PrepReport {
  unsigned long long loops = 0, repeats = 0;
  std::size_t components = 0;
  std::size_t nodes_read = 0, edges_read = 0;
  std::size_t isolated = 0;
};


// The format the content looks like (never PrepFormat::detect).
PrepFormat detect_format(const char* text, std::size_t n);

// Readers of each format. Names may be views into `text`. A malformed file ends the
// process with "edgeprep: input line L: REASON" and status 7; an option that
// the file cannot meet (a weight column it does not have) with status 1.
void read_delimited(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g);
void read_gml(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g);
void read_graphml(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g);
void read_pajek(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g);
void read_mm(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g);

// Reads `text` in the format of `opt` (detected when it says so).
void read_any(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g);

// Applies the options to a graph as read: loops dropped, repeats merged or
// pairs made unordered, the largest component kept, the nodes numbered
// (first appearance, or numeric order). Afterwards g.names[i] is the name of
// node i and I, J hold the new labels.
// With `later`, a count of loops and repeats that changes nothing may be
// left running (*later set): finish_count() then completes the report.
struct LaterCount;
PrepReport clean_graph(PrepGraph& g, const PrepOptions& opt, LaterCount** later = nullptr);

// The suite's edge list ("%u %u" and, with weights, the shortest text that
// reads back as the same double) and the map ("%u NAME" per node).
void write_edges(FILE* out, const PrepGraph& g);
void write_map(FILE* out, const PrepGraph& g);

// The report lines on standard error.
void print_report(FILE* err, const PrepGraph& g, const PrepReport& r, const PrepOptions& opt);

// Parses the keywords after the two file arguments; an unknown or
// incomplete one ends the process with a message and status 1.
PrepOptions parse_prep_options(int argc, char** argv, int first);

// The message of a malformed file, status 7.
[[noreturn]] void prep_input_error(unsigned long long line, const std::string& reason);
// A request the file cannot meet, status 1.
[[noreturn]] void prep_option_error(const std::string& reason);

void usage(char** argv);

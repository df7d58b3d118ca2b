/*
 * Searches neighbour lists stored back to back: list i is J_slap[r_slap[i]] up to, not including,
 * J_slap[r_slap[i + 1]], so r_slap needs N + 1 entries. sort_neighbours must run before the two
 * binary searches; is_neigh scans and takes any order.
 */
#include "neigh.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "draws.h"

int is_neigh(const node_t* J_slap, const offset_t* r_slap, node_t N, node_t i, node_t j) {
  if (i >= N || j >= N) return 0;
  int n = 0;
  for (offset_t p = r_slap[i]; p < r_slap[i + 1]; ++p) n += J_slap[p] == j;
  return n;
}

int is_neigh_bs(const node_t* J_slap, const offset_t* r_slap, node_t, node_t i, node_t j) {
  return std::binary_search(J_slap + r_slap[i], J_slap + r_slap[i + 1], j) ? 1 : 0;
}

int find_neigh_in_Jslap(const node_t* J_slap, const offset_t* r_slap, node_t, node_t i,
                        node_t j, offset_t* pos) {
  const node_t* b = J_slap + r_slap[i];
  const node_t* e = J_slap + r_slap[i + 1];
  const node_t* it = std::lower_bound(b, e, j);
  // The end test must come first, since *e lies outside list i. With r_slap {0, 2, 5} and J_slap
  // {1, 2, 0, 0, 3}, i = 1 and j = 0 give *pos = 2, the first of the equal entries.
  if (it == e || *it != j) return 0;
  *pos = (offset_t)(it - J_slap);
  return 1;
}

void sort_neighbours(node_t* J_slap, const offset_t* r_slap, node_t N) {
  for (node_t i = 0; i < N; ++i) std::sort(J_slap + r_slap[i], J_slap + r_slap[i + 1]);
}

int my_strcasecmp(const char* a, const char* b) {
  std::string x(a), y(b);
  // tolower is undefined for negative values other than EOF, hence the cast.
  for (char& c : x) c = (char)std::tolower((unsigned char)c);
  for (char& c : y) c = (char)std::tolower((unsigned char)c);
  return std::strcmp(x.c_str(), y.c_str());
}

int show_progress(FILE* f, const char* label, std::uint32_t done, std::uint32_t total) {
  int len = 0, pct = 0;
  // A zero total shows an empty bar and 0%. For 1 of 3, truncation gives 6 dots and 33%.
  if (total != 0) {
    double ratio = (double)done / (double)total;
    len = (int)(ratio * 20.0);
    pct = (int)(ratio * 100.0);
  }
  char bar[21];
  for (int k = 0; k < 20; ++k) bar[k] = k < len ? '.' : ' ';
  bar[20] = '\0';
  return std::fprintf(f, "\r%s [%s] %3d%%\r", label, bar, pct);
}

void shuffle_vector(int* v, int n) {
  if (n <= 0) return;
  for (int i = n - 1; i >= 0; --i) {
    unsigned j = rand_below((std::uint32_t)n);
    if ((int)j != i) std::swap(v[i], v[j]);
  }
}

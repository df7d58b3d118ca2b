// brokerload's dependencies as the algorithm states them (Brandes): a
// search per source with 32-bit path counts and predecessor lists, then the
// dependencies summed back in the reverse order of the queue, every sum
// evaluated as written. The reference the program's passes must equal.
#pragma once
#include <cstddef>
#include <vector>

#include "types.h"

namespace literal {

// A predecessor list: word 0 holds the count n, words 1..n the labels.
inline void add_predecessor(std::vector<unsigned>& list, unsigned label) {
  unsigned n = ++list[0];
  list.resize(n + 1);
  list[n] = label;
}

// Sets `wrapped` when some 32-bit path count overflowed.
inline std::vector<double> brokerload(unsigned N, const node_t* J_slap, const offset_t* r_slap, unsigned first,
                                      unsigned last, bool& wrapped) {
  wrapped = false;
  std::vector<double> cB(N, 0.0);
  std::vector<std::vector<unsigned>> pred(N);  // empty: absent
  if (first >= N || first > last) return cB;
  std::vector<unsigned> dist(N), queue(N), sigma(N);
  std::vector<double> delta(N);
  for (unsigned s = first; s <= last && s < N; ++s) {
    for (unsigned v = 0; v < N; ++v) {
      dist[v] = N;
      sigma[v] = 0;
      delta[v] = 0;
      if (pred[v].empty())
        pred[v].assign(1, 0);
      else
        pred[v][0] = 0;
    }
    sigma[s] = 1;
    dist[s] = 0;
    queue[0] = s;
    std::size_t run_begin = 0, run_end = 1, tail = 1;
    unsigned d = 0;
    while (run_begin < run_end) {
      ++d;
      for (std::size_t q = run_begin; q < run_end; ++q) {
        unsigned u = queue[q];
        for (offset_t p = r_slap[u]; p < r_slap[u + 1]; ++p) {
          unsigned v = J_slap[p];
          if (dist[v] == d) {
            add_predecessor(pred[v], u);
            wrapped |= sigma[v] + sigma[u] < sigma[v];
            sigma[v] += sigma[u];
          } else if (dist[v] == N) {
            dist[v] = d;
            queue[tail++] = v;
            add_predecessor(pred[v], u);
            wrapped |= sigma[v] + sigma[u] < sigma[v];
            sigma[v] += sigma[u];
          }
        }
      }
      run_begin = run_end;
      run_end = tail;
    }
    for (std::size_t q = tail - 1; q >= 1; --q) {
      unsigned w = queue[q];
      for (unsigned i = 1; i <= pred[w][0]; ++i) {
        unsigned p = pred[w][i];
        delta[p] = (delta[w] + 1.0) * ((double)sigma[p] / (double)sigma[w]) + delta[p];
      }
      cB[w] = cB[w] + delta[w];
    }
  }
  return cB;
}

}  // namespace literal

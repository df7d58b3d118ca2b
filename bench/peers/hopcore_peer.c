/* igraph peer of hopall and coreness.
 *
 *   hopcore_peer hopall FILE     igraph's edge-list reader and
 *                                igraph_path_length_hist (unordered pairs,
 *                                doubled to ordered ones), printed as hopall
 *                                prints its report, sums and means taken
 *                                in the same order
 *   hopcore_peer coreness FILE   igraph's edge-list reader and
 *                                igraph_coreness, one "%d" line per vertex,
 *                                like coreness
 *
 * FILE "-" is standard input. */
#include <igraph.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Exits the process with status 2 when the file cannot be opened, so callers use the result
   without a null check. */
static FILE *open_input(const char *name) {
  FILE *f = strcmp(name, "-") == 0 ? stdin : fopen(name, "r");
  if (!f) {
    perror(name);
    exit(2);
  }
  return f;
}

/* Returns 0 or 7, and the callers pass 7 on as the exit status. After a 0 the caller owns g and
   must call igraph_destroy on it. */
static int read_graph(const char *name, igraph_t *g) {
  FILE *f = open_input(name);
  if (igraph_read_graph_edgelist(g, f, 0, IGRAPH_UNDIRECTED) != IGRAPH_SUCCESS) return 7;
  fclose(f);
  return 0;
}

/* printf has no conversion for 128-bit integers, so the digits are written backwards from the end
   of buf. The largest value has 39 digits, which fits with the terminator. */
static void print_u128(unsigned __int128 v) {
  char buf[48];
  char *p = buf + sizeof buf;
  *--p = 0;
  /* The body runs once even for v = 0, which therefore prints "0" and not an empty string. */
  do {
    *--p = (char)('0' + (int)(v % 10));
    v /= 10;
  } while (v);
  fputs(p, stdout);
}

static int hopall(const char *name) {
  igraph_t g;
  if (read_graph(name, &g)) return 7;
  uint64_t n = (uint64_t)igraph_vcount(&g);
  igraph_vector_t res;
  igraph_real_t unconnected;
  igraph_vector_init(&res, 0);
  igraph_path_length_hist(&g, &res, &unconnected, 0);
  igraph_integer_t dmax = igraph_vector_size(&res);
  uint64_t pairs = n ? n * (n - 1) : 0, reached = 0;
  unsigned __int128 sum = 0;
  double harmonic = 0;
  /* Entry i counts the unordered pairs at distance i + 1. For the path 0-1-2 the histogram is {2,
     1}: c is 4 then 2, so reached = 6, sum = 4*1 + 2*2 = 8 and harmonic = 4 + 1 = 5, giving
     average 8/6 and efficiency 5/6. */
  for (igraph_integer_t i = 0; i < dmax; ++i) {
    uint64_t c = 2 * (uint64_t)VECTOR(res)[i], d = (uint64_t)i + 1;
    reached += c;
    /* The cast comes before the multiplication so that the product is formed in 128 bits and
       cannot wrap at 64. */
    sum += (unsigned __int128)c * d;
    /* Terms are added in ascending distance; another order could round differently and change the
       printed digits. */
    harmonic += (double)c / (double)d;
  }
  printf("# hopall: exact, all %llu sources\nnodes %llu\nsources %llu\npairs %llu\n",
         (unsigned long long)n, (unsigned long long)n, (unsigned long long)n,
         (unsigned long long)pairs);
  printf("reachable %llu\nunreachable %llu\ndistance_sum ", (unsigned long long)reached,
         (unsigned long long)(2 * (uint64_t)unconnected));
  print_u128(sum);
  printf("\naverage %.10g\ndiameter %lld\nefficiency %.10g\n", (double)sum / (double)reached,
         (long long)dmax, harmonic / (double)pairs);
  for (igraph_integer_t i = 0; i < dmax; ++i)
    printf("hops %lld %llu\n", (long long)i + 1, 2 * (unsigned long long)VECTOR(res)[i]);
  igraph_vector_destroy(&res);
  igraph_destroy(&g);
  return 0;
}

static int coreness(const char *name) {
  igraph_t g;
  if (read_graph(name, &g)) return 7;
  igraph_vector_int_t core;
  igraph_vector_int_init(&core, 0);
  igraph_coreness(&g, &core, IGRAPH_ALL);
  igraph_integer_t n = igraph_vector_int_size(&core);
  /* Lines carry no label: line i, counted from 0, belongs to vertex i. */
  for (igraph_integer_t i = 0; i < n; ++i) printf("%" IGRAPH_PRId "\n", VECTOR(core)[i]);
  igraph_vector_int_destroy(&core);
  igraph_destroy(&g);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "hopall") == 0) return hopall(argv[2]);
  if (argc == 3 && strcmp(argv[1], "coreness") == 0) return coreness(argv[2]);
  fprintf(stderr, "usage: %s hopall|coreness FILE\n", argv[0]);
  return 1;
}

/* igraph peer of the path tools.
 *
 *   paths_peer distances FILE NODE   igraph's edge-list reader and
 *                                    igraph_distances from NODE to every
 *                                    vertex, printed as hopstats prints
 *                                    them (unreachable vertices at
 *                                    distance N)
 *   paths_peer betweenness FILE      igraph's edge-list reader and
 *                                    igraph_betweenness of every vertex,
 *                                    doubled (ordered pairs), one "%g" line
 *                                    per vertex, like brokerload
 *
 * FILE "-" is standard input. */
#include <igraph.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE *open_input(const char *name) {
  FILE *f = strcmp(name, "-") == 0 ? stdin : fopen(name, "r");
  if (!f) {
    perror(name);
    exit(2);
  }
  return f;
}

static int read_graph(const char *name, igraph_t *g) {
  FILE *f = open_input(name);
  if (igraph_read_graph_edgelist(g, f, 0, IGRAPH_UNDIRECTED) != IGRAPH_SUCCESS) return 7;
  fclose(f);
  return 0;
}

static int distances(const char *name, long node) {
  igraph_t g;
  if (read_graph(name, &g)) return 7;
  igraph_integer_t n = igraph_vcount(&g);
  if (node < 0 || node >= n) {
    printf("Node id '%ld' does not exist!!!! Exiting....\n", node);
    return 3;
  }
  igraph_matrix_t d;
  igraph_matrix_init(&d, 0, 0);
  igraph_distances(&g, &d, igraph_vss_1(node), igraph_vss_all(), IGRAPH_ALL);
  double sum = 0, largest = 0;
  for (igraph_integer_t i = 0; i < n; ++i) {
    double x = MATRIX(d, 0, i);
    if (!isfinite(x)) x = (double)n;
    sum += x;
    if (x > largest) largest = x;
  }
  double *hist = calloc((size_t)largest + 1, sizeof(double));
  for (igraph_integer_t i = 0; i < n; ++i) {
    double x = MATRIX(d, 0, i);
    if (!isfinite(x)) x = (double)n;
    if (x > 0) hist[(size_t)x] += 1.0;
  }
  printf("%g %g", sum / (double)(n - 1), largest);
  for (size_t k = 1; k <= (size_t)largest; ++k) printf(" %g", hist[k]);
  printf("\n");
  free(hist);
  igraph_matrix_destroy(&d);
  igraph_destroy(&g);
  return 0;
}

static int betweenness(const char *name) {
  igraph_t g;
  if (read_graph(name, &g)) return 7;
  igraph_vector_t b;
  igraph_vector_init(&b, 0);
  igraph_betweenness(&g, &b, igraph_vss_all(), IGRAPH_UNDIRECTED, NULL);
  igraph_integer_t n = igraph_vcount(&g);
  for (igraph_integer_t i = 0; i < n; ++i) printf("%g\n", 2 * VECTOR(b)[i]);
  igraph_vector_destroy(&b);
  igraph_destroy(&g);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "distances") == 0) return distances(argv[2], atol(argv[3]));
  if (argc == 3 && strcmp(argv[1], "betweenness") == 0) return betweenness(argv[2]);
  fprintf(stderr, "usage: %s distances FILE NODE | betweenness FILE\n", argv[0]);
  return 1;
}

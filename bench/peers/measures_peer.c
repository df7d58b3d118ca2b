/* igraph peer of the degree and strength tools.
 *
 *   measures_peer degree FILE     igraph's edge-list reader, igraph_degree
 *                                 (self-loops count twice), one "%d" line
 *                                 per vertex, like kvec
 *   measures_peer strength FILE   the weighted list "I J W" read with
 *                                 strtol/strtod, igraph_create and
 *                                 igraph_strength, one "%d %.18g" line per
 *                                 vertex, like kvec_w
 *
 * FILE "-" is standard input. */
#include <igraph.h>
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

static int degree(const char *name) {
  FILE *f = open_input(name);
  igraph_t g;
  if (igraph_read_graph_edgelist(&g, f, 0, IGRAPH_UNDIRECTED) != IGRAPH_SUCCESS) return 7;
  fclose(f);
  igraph_vector_int_t deg;
  igraph_vector_int_init(&deg, 0);
  igraph_degree(&g, &deg, igraph_vss_all(), IGRAPH_ALL, IGRAPH_LOOPS);
  igraph_integer_t n = igraph_vector_int_size(&deg);
  for (igraph_integer_t i = 0; i < n; ++i) printf("%" IGRAPH_PRId "\n", VECTOR(deg)[i]);
  igraph_vector_int_destroy(&deg);
  igraph_destroy(&g);
  return 0;
}

static int strength(const char *name) {
  FILE *f = open_input(name);
  igraph_vector_int_t edges;
  igraph_vector_t w;
  igraph_vector_int_init(&edges, 0);
  igraph_vector_init(&w, 0);
  char line[256];
  igraph_integer_t n = 0;
  while (fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    char *p = line, *e;
    long a = strtol(p, &e, 10);
    if (e == p) continue;
    p = e;
    long b = strtol(p, &e, 10);
    if (e == p) return 7;
    p = e;
    double x = strtod(p, &e);
    if (e == p) x = 1.0;
    igraph_vector_int_push_back(&edges, a);
    igraph_vector_int_push_back(&edges, b);
    igraph_vector_push_back(&w, x);
    if (a >= n) n = a + 1;
    if (b >= n) n = b + 1;
  }
  fclose(f);
  igraph_t g;
  igraph_create(&g, &edges, n, IGRAPH_UNDIRECTED);
  igraph_vector_int_destroy(&edges);
  igraph_vector_int_t deg;
  igraph_vector_t s;
  igraph_vector_int_init(&deg, 0);
  igraph_vector_init(&s, 0);
  igraph_degree(&g, &deg, igraph_vss_all(), IGRAPH_ALL, IGRAPH_LOOPS);
  igraph_strength(&g, &s, igraph_vss_all(), IGRAPH_ALL, IGRAPH_LOOPS, &w);
  for (igraph_integer_t i = 0; i < n; ++i)
    printf("%" IGRAPH_PRId " %.18g\n", VECTOR(deg)[i], VECTOR(s)[i]);
  igraph_vector_destroy(&s);
  igraph_vector_int_destroy(&deg);
  igraph_vector_destroy(&w);
  igraph_destroy(&g);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "degree") == 0) return degree(argv[2]);
  if (argc == 3 && strcmp(argv[1], "strength") == 0) return strength(argv[2]);
  fprintf(stderr, "usage: %s degree|strength FILE\n", argv[0]);
  return 1;
}

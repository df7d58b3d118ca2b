/* Peers of the weighted clustering and knn tools.
 *
 *   measures_w_peer barrat FILE   igraph_transitivity_barrat of every vertex
 *                                 (0 below degree 2), averaged over all
 *                                 vertices, printed "%2.8lf", like triad_w
 *   measures_w_peer knn FILE      igraph_avg_nearest_neighbor_degree with
 *                                 weights, then per degree k the mean knn_i
 *                                 divided by k, "%d %2.8g" lines in ascending
 *                                 k, like assort_w
 *   measures_w_peer triad_literal FILE
 *                                 no igraph: the weighted lists built as the
 *                                 suite's reader builds them, and the node
 *                                 loop of triad_w computed literally, with
 *                                 every w(i, h) found by scanning the list
 *                                 of i; prints what triad_w prints
 *
 * The weighted list "I J [W]" is read with fgets, strtol and strtod (a
 * missing weight is 1). FILE "-" is standard input. */
#include <igraph.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct edges {
  long *i, *j;
  double *w;
  long m, cap, n; /* edges, capacity, 1 + largest label */
};

static void *grow(void *p, size_t bytes) {
  p = realloc(p, bytes);
  if (!p) {
    fputs("out of memory\n", stderr);
    exit(6);
  }
  return p;
}

static void read_edges(const char *name, struct edges *e) {
  FILE *f = strcmp(name, "-") == 0 ? stdin : fopen(name, "r");
  if (!f) {
    perror(name);
    exit(2);
  }
  memset(e, 0, sizeof *e);
  char line[256];
  while (fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    char *p = line, *q;
    long a = strtol(p, &q, 10);
    if (q == p) exit(7);
    p = q;
    long b = strtol(p, &q, 10);
    if (q == p) exit(7);
    p = q;
    double x = strtod(p, &q);
    if (q == p) x = 1.0;
    if (e->m == e->cap) {
      e->cap = e->cap ? 2 * e->cap : 1024;
      e->i = grow(e->i, e->cap * sizeof(long));
      e->j = grow(e->j, e->cap * sizeof(long));
      e->w = grow(e->w, e->cap * sizeof(double));
    }
    e->i[e->m] = a;
    e->j[e->m] = b;
    e->w[e->m] = x;
    e->m++;
    if (a >= e->n) e->n = a + 1;
    if (b >= e->n) e->n = b + 1;
  }
  fclose(f);
}

static void make_igraph(struct edges *e, igraph_t *g, igraph_vector_t *w) {
  igraph_vector_int_t ev;
  igraph_vector_int_init(&ev, 2 * e->m);
  igraph_vector_init(w, e->m);
  for (long k = 0; k < e->m; ++k) {
    VECTOR(ev)[2 * k] = e->i[k];
    VECTOR(ev)[2 * k + 1] = e->j[k];
    VECTOR(*w)[k] = e->w[k];
  }
  free(e->i);
  free(e->j);
  free(e->w);
  igraph_create(g, &ev, e->n, IGRAPH_UNDIRECTED);
  igraph_vector_int_destroy(&ev);
}

static int barrat(const char *name) {
  struct edges e;
  read_edges(name, &e);
  igraph_t g;
  igraph_vector_t w, res;
  make_igraph(&e, &g, &w);
  igraph_vector_init(&res, 0);
  if (igraph_transitivity_barrat(&g, &res, igraph_vss_all(), &w, IGRAPH_TRANSITIVITY_ZERO) !=
      IGRAPH_SUCCESS)
    return 1;
  igraph_integer_t n = igraph_vector_size(&res);
  double sum = 0.0;
  for (igraph_integer_t v = 0; v < n; ++v) sum += VECTOR(res)[v];
  printf("%2.8lf\n", sum / n);
  igraph_vector_destroy(&res);
  igraph_vector_destroy(&w);
  igraph_destroy(&g);
  return 0;
}

static int knn(const char *name) {
  struct edges e;
  read_edges(name, &e);
  igraph_t g;
  igraph_vector_t w, kv;
  make_igraph(&e, &g, &w);
  igraph_vector_init(&kv, 0);
  if (igraph_avg_nearest_neighbor_degree(&g, igraph_vss_all(), IGRAPH_ALL, IGRAPH_ALL, &kv, NULL,
                                         &w) != IGRAPH_SUCCESS)
    return 1;
  igraph_vector_int_t deg;
  igraph_vector_int_init(&deg, 0);
  igraph_degree(&g, &deg, igraph_vss_all(), IGRAPH_ALL, IGRAPH_LOOPS);
  igraph_integer_t n = igraph_vcount(&g), kmax = 0;
  for (igraph_integer_t v = 0; v < n; ++v)
    if (VECTOR(deg)[v] > kmax) kmax = VECTOR(deg)[v];
  double *sum = calloc(kmax + 1, sizeof(double));
  long *cnt = calloc(kmax + 1, sizeof(long));
  for (igraph_integer_t v = 0; v < n; ++v) {
    sum[VECTOR(deg)[v]] += VECTOR(kv)[v];
    cnt[VECTOR(deg)[v]]++;
  }
  for (igraph_integer_t k = 0; k <= kmax; ++k)
    if (cnt[k]) printf("%d %2.8g\n", (int)k, sum[k] / (double)(cnt[k] * k));
  free(sum);
  free(cnt);
  igraph_vector_int_destroy(&deg);
  igraph_vector_destroy(&kv);
  igraph_vector_destroy(&w);
  igraph_destroy(&g);
  return 0;
}

/* The weighted lists in the reader's order: the list of v holds first the
 * second endpoints of the edges that name v first, then the first endpoints
 * of the edges that name v second, each in file order. */
static int triad_literal(const char *name) {
  struct edges e;
  read_edges(name, &e);
  long n = e.m ? e.n : 0, K = 2 * e.m;
  unsigned *r = calloc(n + 1, sizeof(unsigned));
  unsigned *J = malloc((K ? K : 1) * sizeof(unsigned));
  double *W = malloc((K ? K : 1) * sizeof(double));
  unsigned *fill = calloc(n + 1, sizeof(unsigned));
  for (long k = 0; k < e.m; ++k) {
    r[e.i[k] + 1]++;
    r[e.j[k] + 1]++;
  }
  for (long v = 1; v <= n; ++v) r[v] += r[v - 1];
  for (long k = 0; k < e.m; ++k) {
    unsigned p = r[e.i[k]] + fill[e.i[k]]++;
    J[p] = (unsigned)e.j[k];
    W[p] = e.w[k];
  }
  for (long k = 0; k < e.m; ++k) {
    unsigned p = r[e.j[k]] + fill[e.j[k]]++;
    J[p] = (unsigned)e.i[k];
    W[p] = e.w[k];
  }
  free(e.i);
  free(e.j);
  free(e.w);
  free(fill);

  double sum = 0.0;
  for (long i = 0; i < n; ++i) {
    double T = 0.0;
    for (unsigned p = r[i]; p < r[i + 1]; ++p) {
      unsigned j = J[p];
      double wij = W[p];
      for (unsigned q = r[j]; q < r[j + 1]; ++q) {
        unsigned h = J[q];
        double wih = 0.0; /* get_neigh_weight(i, h) */
        for (unsigned t = r[i]; t < r[i + 1]; ++t)
          if (J[t] == h) wih += W[t];
        if (h != (unsigned)i && wih > 0) T += (wij + wih) / 2;
      }
    }
    int k = (int)(r[i + 1] - r[i]);
    double s = 0.0; /* strength(i) */
    for (unsigned p = r[i]; p < r[i + 1]; ++p) s += W[p];
    sum += k <= 1 ? 0.0 : T / ((k - 1) * s);
  }
  printf("%2.8lf\n", sum / n);
  free(r);
  free(J);
  free(W);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "barrat") == 0) return barrat(argv[2]);
  if (argc == 3 && strcmp(argv[1], "knn") == 0) return knn(argv[2]);
  if (argc == 3 && strcmp(argv[1], "triad_literal") == 0) return triad_literal(argv[2]);
  fprintf(stderr, "usage: %s barrat|knn|triad_literal FILE\n", argv[0]);
  return 1;
}

/* igraph peer of the label propagation tool.
 *
 *   communities_peer lpa FILE    igraph's edge-list reader (undirected) and
 *                                igraph_community_label_propagation until
 *                                it converges; prints a summary line
 *                                "### nc: %d Q_max: %f" with igraph's own
 *                                modularity and then "node community" per
 *                                vertex, like tagspread.
 *
 * On standard error it prints the time of the reading, the time of the
 * propagation and the number of sweeps, so that a time per sweep can be
 * reported beside the whole run. igraph draws a fresh node order before
 * every sweep by a Fisher-Yates shuffle whose first draw is an integer in
 * 0 .. N-1; the peer installs igraph's Mersenne twister behind a wrapper
 * that counts those draws.
 *
 * FILE "-" is standard input. */
#include <igraph.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long sweeps = 0;
static igraph_integer_t n_nodes = 0;
static igraph_rng_type_t counting;

/* Uniform integer in [l, h] from the 32 bits of one or more draws
 * (rejection), counting the first draw of every node shuffle. */
static igraph_integer_t counting_int(void *state, igraph_integer_t l, igraph_integer_t h) {
  if (l == 0 && h == n_nodes - 1 && h > 0) ++sweeps;
  igraph_uint_t range = (igraph_uint_t)(h - l) + 1;
  if (range == 0 || range > 0xffffffffu) {
    igraph_uint_t x = (igraph_rngtype_mt19937.get(state) << 32) | igraph_rngtype_mt19937.get(state);
    return l + (igraph_integer_t)(range ? x % range : x);
  }
  igraph_uint_t lim = 0x100000000u - 0x100000000u % range;
  igraph_uint_t x;
  do x = igraph_rngtype_mt19937.get(state); while (x >= lim);
  return l + (igraph_integer_t)(x % range);
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static int lpa(const char *name) {
  FILE *f = strcmp(name, "-") == 0 ? stdin : fopen(name, "r");
  if (!f) {
    perror(name);
    return 2;
  }
  counting = igraph_rngtype_mt19937;
  counting.name = "MT19937 counting shuffles";
  counting.get_int = counting_int;
  igraph_rng_t rng;
  igraph_rng_init(&rng, &counting);
  igraph_rng_seed(&rng, (igraph_uint_t)time(NULL));
  igraph_rng_set_default(&rng);
  double t0 = now();
  igraph_t g;
  if (igraph_read_graph_edgelist(&g, f, 0, IGRAPH_UNDIRECTED) != IGRAPH_SUCCESS) return 7;
  fclose(f);
  double t1 = now();
  igraph_vector_int_t membership;
  igraph_vector_int_init(&membership, 0);
  n_nodes = igraph_vcount(&g);
  igraph_community_label_propagation(&g, &membership, IGRAPH_ALL, NULL, NULL, NULL);
  double t2 = now();
  igraph_real_t q = 0;
  igraph_modularity(&g, &membership, NULL, 1, IGRAPH_UNDIRECTED, &q);
  igraph_integer_t n = igraph_vector_int_size(&membership), nc = 0;
  for (igraph_integer_t i = 0; i < n; ++i)
    if (VECTOR(membership)[i] + 1 > nc) nc = VECTOR(membership)[i] + 1;
  printf("### nc: %" IGRAPH_PRId " Q_max: %f\n", nc, q);
  for (igraph_integer_t i = 0; i < n; ++i)
    printf("%" IGRAPH_PRId " %" IGRAPH_PRId "\n", i, VECTOR(membership)[i]);
  fprintf(stderr, "read %.3f s, propagation %.3f s, %ld sweeps, %.3f s per sweep\n", t1 - t0,
          t2 - t1, sweeps, sweeps ? (t2 - t1) / (double)sweeps : 0.0);
  igraph_vector_int_destroy(&membership);
  igraph_destroy(&g);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "lpa") == 0) return lpa(argv[2]);
  fprintf(stderr, "usage: %s lpa FILE\n", argv[0]);
  return 1;
}

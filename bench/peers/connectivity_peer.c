/* igraph peer of the strongly connected components tool.
 *
 *   connectivity_peer scc FILE   igraph's edge-list reader (directed) and
 *                                igraph_connected_components(IGRAPH_STRONG),
 *                                the size of every component, one "%d" line
 *                                each, like mutualreach
 *
 * FILE "-" is standard input. */
#include <igraph.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 3 || strcmp(argv[1], "scc") != 0) {
    fprintf(stderr, "usage: connectivity_peer scc FILE\n");
    return 1;
  }
  FILE *f = strcmp(argv[2], "-") == 0 ? stdin : fopen(argv[2], "r");
  if (!f) {
    perror(argv[2]);
    return 2;
  }
  igraph_t g;
  if (igraph_read_graph_edgelist(&g, f, 0, IGRAPH_DIRECTED) != IGRAPH_SUCCESS) return 7;
  fclose(f);
  igraph_vector_int_t membership, csize;
  igraph_integer_t no;
  igraph_vector_int_init(&membership, 0);
  igraph_vector_int_init(&csize, 0);
  igraph_connected_components(&g, &membership, &csize, &no, IGRAPH_STRONG);
  for (igraph_integer_t i = 0; i < no; ++i) printf("%" IGRAPH_PRId "\n", VECTOR(csize)[i]);
  igraph_vector_int_destroy(&membership);
  igraph_vector_int_destroy(&csize);
  igraph_destroy(&g);
  return 0;
}

// kvec_w: degree and strength of every node of a weighted undirected graph.
#pragma once
#include <cstdio>
#include <vector>

#include "types.h"

// Writes "%u %0.18g\n" with the degree and the strength of nodes 0 .. N-1
// (the bytes of "%d" for every degree below 2^31).
void print_kvec_w(FILE* out, const offset_t* r_slap, const double* W_slap, node_t N);

// Reads a weighted edge list and computes, for every node, its number of
// entries and its strength summed in the list order of read_slap_w, without
// building the lists: the weights of the edges that name a node first are
// added before those of the edges that name it second, each in file order.
// Returns N.
node_t read_degrees_strengths(FILE* f, std::vector<offset_t>& deg, std::vector<double>& str);

// Writes "%u %0.18g\n" with deg[i] and str[i], i = 0 .. N-1.
void print_degrees_strengths(FILE* out, const offset_t* deg, const double* str, node_t N);

void usage(char** argv);

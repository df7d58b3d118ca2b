// Neighbour queries on the compressed form, and small helpers.
#pragma once
#include <cstdio>

#include "types.h"

// How often j occurs in the list of i; 0 when i >= N or j >= N.
int is_neigh(const node_t* J_slap, const offset_t* r_slap, node_t N, node_t i, node_t j);
// 1 when j occurs in the list of i, which must be sorted; i < N.
int is_neigh_bs(const node_t* J_slap, const offset_t* r_slap, node_t N, node_t i, node_t j);
// As is_neigh_bs; when found, *pos receives the index in J_slap of an entry
// equal to j. Otherwise *pos is left as it was.
int find_neigh_in_Jslap(const node_t* J_slap, const offset_t* r_slap, node_t N, node_t i,
                        node_t j, offset_t* pos);
// Sorts every list ascending in place (only J_slap is permuted).
void sort_neighbours(node_t* J_slap, const offset_t* r_slap, node_t N);

// strcmp of the lower-cased texts.
int my_strcasecmp(const char* a, const char* b);

// "\r<label> [<20-column bar>] <pct>%\r"; the result of the write.
int show_progress(FILE* f, const char* label, std::uint32_t done, std::uint32_t total);

// For i = n-1 down to 0 swaps v[i] with v[rand() % n] (one draw each).
void shuffle_vector(int* v, int n);

// Degree sequences, degree distributions, stub and partition files; small
// writers of sequences and edges.
#pragma once
#include <cstdio>
#include <vector>

#include "types.h"

// One value per line (first token, atoi); a first token starting with '#'
// makes a comment, blanks before it allowed. Returns the number of values.
int read_kvec(FILE* f, std::vector<int>& kvec);

// Three columns "degree int real"; the third token ends at a blank or the
// newline. Comments as for read_kvec. Returns the number of lines read.
int read_deg_distr(FILE* f, std::vector<int>& degs, std::vector<int>& second,
                   std::vector<double>& values);

// Two integers per line, stored one after the other; every line is data.
// Returns the number of integers stored (twice the lines).
int read_stubs(FILE* f, std::vector<int>& stubs);

// Lines "node group" ('#' in the first column: comment) into part[0..N-1].
// A node index not below N (unsigned) is reported on standard error and
// its line is not stored. Returns the largest group number (unsigned).
unsigned read_partition(FILE* f, unsigned N, int* part);

// "%d %2.6f\n" per entry / "%d: %d\n" (position, value) per entry.
void dump_deg_distr(const int* degs, const double* values, int count);
void dump_kvec(const int* kvec, int count);

// Each undirected edge once ("%d %d\n" with i < j, list order, no loops) /
// every entry as an arc.
void write_edges(FILE* f, const node_t* J_slap, const offset_t* r_slap, node_t N);
void write_edges_dir(FILE* f, const node_t* J_slap, const offset_t* r_slap, node_t N);

// "%d " / "%g " on standard output; the result of the write.
int print_int(const void* v);
int print_double(const void* v);

// qsort comparison of doubles, ascending: -1, 1, or 0 (also for NaN).
int compare_double(const void* a, const void* b);

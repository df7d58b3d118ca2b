// assort_r's sums with the file read on every thread (edge_bulk.h), in a
// unit of its own so that the one-thread code is compiled as before.
#pragma once
#include <cstdio>

#include "assort_r.h"

// True when `f` was read on every thread (bulk_readable), with the sums in
// s; false, with nothing read, otherwise.
bool read_assort_sums_bulk(FILE* f, bool directed, AssortSums& s);

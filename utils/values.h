// A column of values, one per line, as the fitting tool reads it.
#pragma once
#include <cstdio>
#include <vector>

// Reads `f` to its end with the line rules of the library's readers (lines
// of at most 255 bytes, a longer one taken as several): the first token of
// a line (blank-delimited; tabs and the newline belong to it) is converted
// as atof converts it, so that text which does not begin with a number and
// an empty line give 0. A line whose first token begins with '#' is a
// comment, and a line without any token is skipped, unless a NUL byte stands
// where its text should be (a malformed line, status 7). A value that is not
// finite ends the process with a message naming its line (status 7); more
// values than a 32-bit count holds, with status 6. `values` receives the
// values in input order, trimmed to their number.
void read_values(FILE* f, std::vector<double>& values);

// nodenames: puts the names of a map written by edgeprep back into the
// results of the suite's programs.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The names of a map file ("label name" per line, labels 0, 1, 2, ... in
// that order, as edgeprep writes them); the names are views into `text`.
// A malformed map ends the process with "nodenames: map line L: REASON",
// status 7.
std::vector<std::string_view> read_map(const char* text, std::size_t n);

// Columns to rename: 1-based, `first` to `last` inclusive (last 0: to the
// end of the line).
struct ColumnRange {
  unsigned first, last;
};

// Parses "3", "2-" and "2-4"; false for anything else.
bool parse_column_range(const char* s, ColumnRange& r);

// Rewrites `text` (the stream) to `out`: in column mode every field of a
// selected column that is a plain decimal label is replaced by its name
// (other fields, such as "3:" or "###", stay as they are); with `per_node`
// the name of node i is put, with a blank, before line i (counted from 0).
// A label with no name in the map ends the process (status 7).
void rename_stream(const char* text, std::size_t n, const std::vector<std::string_view>& names,
                   const std::vector<ColumnRange>& cols, bool per_node, FILE* out);

void usage(char** argv);

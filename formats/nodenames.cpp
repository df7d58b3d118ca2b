/*
 * Turns numeric labels in a text stream back into names. The run function checks the arguments,
 * reads the whole stream from standard input and then the map, and hands both to rename_stream.
 * read_map yields a vector whose position is the label, so that a lookup is one index operation.
 * rename_pass walks the stream twice, first against a sink that discards everything and then
 * against the real output. The names are views into the map's text, which therefore has to outlive
 * the renaming.
 */
#include "nodenames.h"

#include <charconv>
#include <cstring>

#include "banner.h"
#include "fail.h"
#include "neigh.h"
#include "textout.h"
#include "whole_input.h"

namespace {

// Does not return, so callers go on after it as if the tested condition held: read_map uses
// `label` and rename_pass indexes `names` without a further test.
[[noreturn]] void name_error(const char* what, unsigned long long line, const std::string& reason) {
  std::fprintf(stderr, "nodenames: %s line %llu: %s\n", what, line, reason.c_str());
  fatal_exit(STATUS_MALFORMED);
}

// Accepts one to ten decimal digits and nothing else. The length limit keeps the sum far from
// overflow: 9999999999 fits easily in 64 bits. Leading zeros pass, so "007" gives 7. On false, v
// may hold a partial value and must not be used.
bool plain_label(const char* b, const char* e, std::uint64_t& v) {
  if (b == e || e - b > 10) return false;
  v = 0;
  for (const char* p = b; p < e; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (std::uint64_t)(*p - '0');
  }
  return true;
}

}  // namespace

std::vector<std::string_view> read_map(const char* text, std::size_t n) {
  std::vector<std::string_view> names;
  const char* p = text;
  const char* end = p + n;
  unsigned long long line = 0;
  while (p < end) {
    const char* q = (const char*)std::memchr(p, '\n', (std::size_t)(end - p));
    if (!q) q = end;
    ++line;
    // Only the first blank separates, so a name may itself hold blanks: "0 New York" is label 0
    // and the name "New York". An empty line has no blank and is refused.
    const char* sp = (const char*)std::memchr(p, ' ', (std::size_t)(q - p));
    std::uint64_t label;
    if (!sp || !plain_label(p, sp, label)) name_error("map", line, "a map line is a label, a blank and the name");
    // edgeprep writes the labels in order; any other order is another file.
    if (label != names.size())
      name_error("map", line, "the label " + std::to_string(label) + " where " + std::to_string(names.size()) +
                                  " should stand: the labels of a map are 0, 1, 2, ... in order");
    // The label equals names.size() here, so the name lands at the position of its label.
    names.emplace_back(sp + 1, (std::size_t)(q - sp - 1));
    // After a last line without a newline, p is one past `end`, and the loop condition still stops
    // there.
    p = q + 1;
  }
  return names;
}

// Reads a number and then, if a '-' follows, an optional second one. "3" gives 3 to 3, "2-" gives
// 2 to 0 (open) and "2-4" gives 2 to 4. "0", "4-2" and "2-4x" are refused. On false, r.first may
// already be changed.
bool parse_column_range(const char* s, ColumnRange& r) {
  const char* e = s + std::strlen(s);
  unsigned a = 0;
  auto x = std::from_chars(s, e, a);
  if (x.ec != std::errc() || a == 0 || x.ptr == s) return false;
  r.first = a;
  if (x.ptr == e) {
    r.last = a;
    return true;
  }
  if (*x.ptr != '-') return false;
  if (x.ptr + 1 == e) {
    r.last = 0;
    return true;
  }
  unsigned b = 0;
  auto y = std::from_chars(x.ptr + 1, e, b);
  // Since b must be at least a, and a is at least 1, "2-0" is refused and cannot be taken for the
  // open range.
  if (y.ec != std::errc() || y.ptr != e || b < a) return false;
  r.last = b;
  return true;
}

namespace {

// Output that goes nowhere: the checking pass of rename_stream.
struct NoOut {
  // Both overloads are needed because rename_pass puts strings as well as single characters.
  void put(std::string_view) {}
  void put(char) {}
};

// One body serves the check and the writing, so both passes apply the same tests to the same
// bytes; a rule added for one holds for the other.
template <class Sink>
void rename_pass(const char* text, std::size_t n, const std::vector<std::string_view>& names,
                 const std::vector<ColumnRange>& cols, bool per_node, Sink& o) {
  const char* p = text;
  const char* end = text + n;
  unsigned long long line = 0;
  // Ranges may overlap or come in any order, as the first one that holds the column is enough.
  auto selected = [&](unsigned c) {
    for (const ColumnRange& r : cols)
      if (c >= r.first && (r.last == 0 || c <= r.last)) return true;
    return false;
  };
  while (p < end) {
    const char* q = (const char*)std::memchr(p, '\n', (std::size_t)(end - p));
    const bool nl = q != nullptr;
    if (!q) q = end;
    ++line;
    if (per_node) {
      if (line > names.size())
        name_error("input", line, "line " + std::to_string(line) + " stands for node " + std::to_string(line - 1) +
                                      ", the map has " + std::to_string(names.size()) + " nodes");
      o.put(names[line - 1]);
      o.put(' ');
      o.put(std::string_view(p, (std::size_t)(q - p)));
    } else {
      // Fields are runs of bytes other than blanks and tabs; the blanks
      // between them are copied as they are.
      unsigned col = 0;
      const char* s = p;
      while (s < q) {
        const char* b = s;
        while (b < q && (*b == ' ' || *b == '\t')) ++b;
        o.put(std::string_view(s, (std::size_t)(b - s)));
        // Blanks at the end of a line are copied but open no further column, because col is raised
        // only after this test.
        if (b == q) break;
        const char* e = b;
        while (e < q && *e != ' ' && *e != '\t') ++e;
        ++col;
        std::string_view field(b, (std::size_t)(e - b));
        const char* fe = e;
        // In "4 7\r" the second field is "7\r". Without this step it would not count as a label;
        // with it, 7 is replaced and the '\r' is put after the name.
        if (fe > b && fe[-1] == '\r') --fe;  // a DOS line end stays behind the name
        std::uint64_t v;
        if (selected(col) && plain_label(b, fe, v)) {
          // Labels run from 0 to names.size() - 1, so with 5 names the label 5 is already an
          // error.
          if (v >= names.size())
            name_error("input", line, "the label " + std::to_string(v) + " in column " + std::to_string(col) +
                                          " is not in the map (" + std::to_string(names.size()) + " nodes)");
          o.put(names[v]);
          o.put(std::string_view(fe, (std::size_t)(e - fe)));
        } else {
          o.put(field);
        }
        s = e;
      }
    }
    // A last line that came without a newline is written without one.
    if (nl) o.put('\n');
    p = q + 1;
  }
}

}  // namespace

void rename_stream(const char* text, std::size_t n, const std::vector<std::string_view>& names,
                   const std::vector<ColumnRange>& cols, bool per_node, FILE* out) {
  // Checked whole before the first byte is written: a stream that does
  // not fit the map gives its message and no output.
  NoOut none;
  // An error ends the process inside this call, before the output buffer exists.
  rename_pass(text, n, names, cols, per_node, none);
  OutBuf o(out, std::size_t(1) << 20);
  rename_pass(text, n, names, cols, per_node, o);
}

void usage(char** argv) {
  print_banner("nodenames", {
      "Put the names of the nodes back into a result, with the map written by edgeprep "
      "(one line per node: \"label name\").",
      "",
      "The result is read from standard input and written, renamed, to standard output.",
      "",
      "With column numbers (1 is the first; \"2-\" is 2 and every column after it; \"2-4\" "
      "a range), every field of those columns that is a label is replaced by the node's "
      "name; other fields stay as they are. For edge lists: 1 2; tagspread: 1; mutualreach "
      "SHOW: 2-.",
      "",
      "With LINES, line i of the input belongs to node i (kvec, kvec_w, brokerload, "
      "triad_w SHOW): the node's name and a blank are put in front of it.",
  });
  std::printf("Usage: %s <map> <columns...|LINES>\n", argv[0]);
}

#ifndef PLEXUS_NO_MAIN
// Every argument is checked before any input is read, so a mistyped column is reported without
// waiting for the stream.
static int run(int argc, char** argv) {
  if (argc < 3) {
    usage(argv);
    return STATUS_USAGE;
  }
  bool per_node = false;
  std::vector<ColumnRange> cols;
  for (int i = 2; i < argc; ++i) {
    ColumnRange r;
    if (my_strcasecmp(argv[i], "LINES") == 0) per_node = true;
    else if (parse_column_range(argv[i], r)) cols.push_back(r);
    else {
      std::fprintf(stderr, "nodenames: argument %d: '%s' is no column (1, 2-, 2-4) and not LINES\n", i, argv[i]);
      return STATUS_USAGE;
    }
  }
  if (per_node && !cols.empty()) {
    std::fprintf(stderr, "nodenames: LINES and column numbers exclude each other\n");
    return STATUS_USAGE;
  }
  // The stream first: in `edgeprep g.csv map | kvec - | nodenames map
  // LINES` the map is complete once the stream has ended, since edgeprep
  // writes its map before its first edge.
  InputText text = read_whole(stdin);
  FILE* mf = openfile_or_exit(argv[1], "r", STATUS_OPEN);
  InputText map_text = read_whole(mf);
  std::fclose(mf);
  // The views in `names` point into map_text, not into the file, so closing the file earlier does
  // no harm.
  std::vector<std::string_view> names = read_map(map_text.data(), map_text.size());
  rename_stream(text.data(), text.size(), names, cols, per_node, stdout);
  return STATUS_OK;
}

int main(int argc, char** argv) { return run_main(argc, argv, run); }
#endif

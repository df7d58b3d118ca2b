// The readers of edgeprep: whole-input reading, format detection, and the
// text formats (delimited edge lists, GML, Pajek, Matrix Market). GraphML
// is read with expat in prep_graphml.cpp.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "edgeprep.h"
#include "fail.h"
#include "prep_parallel.h"
#include "prep_text.h"

namespace {


std::string lower(std::string_view s) {
  std::string r(s);
  // The cast matters: tolower is undefined for negative values, which a plain char holding a byte
  // above 127 can be.
  for (char& c : r) c = (char)std::tolower((unsigned char)c);
  return r;
}

// The text of a field for messages: at most 40 bytes of it.
std::string shown(std::string_view s) {
  std::string r = "'";
  // A field of 41 bytes comes out as its first 40 and then three dots; one of exactly 40 is shown
  // whole.
  r.append(s.data(), std::min<std::size_t>(s.size(), 40));
  r.append(s.size() > 40 ? "...'" : "'");
  return r;
}


// Lines of the text, [b, e) without the newline and a carriage return.
struct LineCursor {
  // The start of the line to come. After a last line without a newline it stands one past `end`,
  // so the test for the end is >= and not ==.
  const char* p;
  const char* end;
  unsigned long long no = 0;
  // The newline ends a line rather than parting two: "a\n" gives one line, "a\nb" gives two. `no`
  // is the number of the line just handed out, counted from 1.
  bool next(const char*& b, const char*& e) {
    if (p >= end) return false;
    const char* q = (const char*)std::memchr(p, '\n', (std::size_t)(end - p));
    if (!q) q = end;
    b = p;
    e = q;
    // The test e > b keeps an empty line from looking at the byte before it. Only one carriage
    // return is taken off.
    if (e > b && e[-1] == '\r') --e;
    p = q + 1;
    ++no;
    return true;
  }
};



// Words that name the columns of a header rather than nodes.
bool header_word(std::string_view s) {
  static const char* const kWords[] = {"source", "target", "from", "to", "src", "dst", "dest",
                                       "node", "node1", "node2", "u", "v", "i", "j", "head",
                                       "tail", "id1", "id2", "sender", "receiver", "weight",
                                       "fromnodeid", "tonodeid", "source_id", "target_id"};
  // The word is lowered before the comparison, so entries of kWords must be in lower case to
  // match.
  const std::string w = lower(s);
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

const char* sep_name(char sep) {
  switch (sep) {
    case '\t': return "tabs";
    case ',': return "commas";
    case ';': return "semicolons";
    default: return "blanks";
  }
}

}  // namespace

// Callers rely on control not coming back: read_delimited, for one, reads fields[1] right after
// the check that reports a line with one field.
void prep_input_error(unsigned long long line, const std::string& reason) {
  std::fprintf(stderr, "edgeprep: input line %llu: %s\n", line, reason.c_str());
  fatal_exit(STATUS_MALFORMED);
}

// For a request that does not fit the input, as against a broken input: it exits with the usage
// status and names no line.
void prep_option_error(const std::string& reason) {
  std::fprintf(stderr, "edgeprep: %s\n", reason.c_str());
  fatal_exit(STATUS_USAGE);
}

// Decides by content alone and moves nothing: the reader starts again from the beginning. The
// fixed openings are tried first, then the first data line is judged, and whatever fits nothing,
// an empty input included, is an edge list.
PrepFormat detect_format(const char* text, std::size_t n) {
  std::size_t i = 0;
  if (n >= 3 && (unsigned char)text[0] == 0xef && (unsigned char)text[1] == 0xbb &&
      (unsigned char)text[2] == 0xbf)
    i = 3;
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  // Compares without regard to case. i never exceeds n, so n - i cannot wrap around.
  auto starts = [&](const char* w) {
    const std::size_t k = std::strlen(w);
    if (n - i < k) return false;
    for (std::size_t t = 0; t < k; ++t)
      if (std::tolower((unsigned char)text[i + t]) != std::tolower((unsigned char)w[t])) return false;
    return true;
  };
  // This has to come before the loop over lines: the banner starts with '%', as comment lines do.
  if (starts("%%matrixmarket")) return PrepFormat::mm;
  if (starts("<?xml") || starts("<graphml") || starts("<!--")) return PrepFormat::graphml;
  // Pajek and GML: the first line that is no comment.
  LineCursor lc{text + i, text + n};
  const char *b, *e;
  while (lc.next(b, e)) {
    LineKind k = classify(b, e);
    if (k != LineKind::data) continue;
    while (b < e && is_blank(*b)) ++b;
    if (*b == '*') return PrepFormat::pajek;
    // GML: a key followed by a value or '[', somewhere "graph [".
    if (std::isalpha((unsigned char)*b)) {
      // An edge list whose first name begins with a letter is searched too, so the search stops
      // after 65536 bytes instead of running through a large file.
      const std::size_t look = std::min<std::size_t>(n - (std::size_t)(b - text), 1 << 16);
      std::string_view head(b, look);
      for (std::size_t at = head.find("graph"); at != std::string_view::npos;
           at = head.find("graph", at + 1)) {
        // Five is the length of "graph". The blanks skipped next include newlines, so a '[' on the
        // following line still counts.
        std::size_t q = at + 5;
        while (q < head.size() && (head[q] == ' ' || head[q] == '\t' || head[q] == '\n' ||
                                   head[q] == '\r'))
          ++q;
        // Keeps "subgraph [" from passing for the word itself.
        const bool word_start = at == 0 || !std::isalnum((unsigned char)head[at - 1]);
        if (word_start && q < head.size() && head[q] == '[') return PrepFormat::gml;
      }
    }
    // Only the first data line is judged; later ones cannot change the answer.
    break;
  }
  return PrepFormat::edges;
}

// Works in two passes. The first two data lines settle the separator, the header and the weight
// column; then the whole text is read from its start with that layout, by the threads if they take
// it and by the loop below if not.
void read_delimited(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g) {
  const char* end = text + n;
  // The first two data lines: the separator, the header, the weight column.
  LineCursor lc{text, end};
  const char *b, *e;
  const char *b1 = nullptr, *e1 = nullptr, *b2 = nullptr, *e2 = nullptr;
  unsigned long long line1 = 0;
  while (lc.next(b, e)) {
    if (classify(b, e) != LineKind::data) continue;
    if (!b1) {
      // Both marks of the header line are needed: the pointer goes to the parallel reader, the
      // line number serves the plain loop.
      b1 = b, e1 = e, line1 = lc.no;
    } else {
      b2 = b, e2 = e;
      break;
    }
  }
  char sep = ' ';
  if (b1) {
    // The first separator found in this order wins, and only the first data line is asked. With "a
    // b\tc" the tab wins, so the blank does not part fields.
    if (std::memchr(b1, '\t', (std::size_t)(e1 - b1))) sep = '\t';
    else if (std::memchr(b1, ',', (std::size_t)(e1 - b1))) sep = ',';
    else if (std::memchr(b1, ';', (std::size_t)(e1 - b1))) sep = ';';
  }
  std::vector<std::string_view> f1, f2, fields;
  bool header = false;
  if (b1) {
    if (!split_fields(b1, e1, sep, 1 << 20, f1, g)) prep_input_error(line1, "a quote that does not close on its line");
    // A bad quote in the second line is not reported here. With f2 empty the comparisons below
    // find nothing, and the layout rests on the first line.
    if (b2 && !split_fields(b2, e2, sep, 1 << 20, f2, g)) f2.clear();
    if (opt.header >= 0) {
      header = opt.header == 1;
    } else {
      double v;
      // A column that is text in the first line and a number in the second betrays a header:
      // "id,score" above "7,0.5" is one. "alice bob" above "carol dave" is not, as no column
      // changes from text to number.
      for (std::size_t c = 0; c < f1.size() && c < f2.size() && !header; ++c)
        header = !parse_number(f1[c], v) && parse_number(f2[c], v);
      // Catches headers over lists whose nodes are names, where no column turns numeric: "source
      // target" above "a b".
      if (f1.size() >= 2 && header_word(f1[0]) && header_word(f1[1])) header = true;
    }
  }
  // The weight column: named, numbered, "weight" in the header, or a third
  // column of numbers.
  long wcol = -1;
  // The empty branch is deliberate: with unweighted set, wcol stays -1 and the options for the
  // weight column are not looked at.
  if (opt.unweighted) {
  } else if (!opt.weight.empty()) {
    bool digits = true;
    for (char c : opt.weight) digits &= std::isdigit((unsigned char)c) != 0;
    if (header)
      for (std::size_t c = 0; c < f1.size(); ++c)
        if (lower(f1[c]) == lower(opt.weight)) {
          wcol = (long)c;
          break;
        }
    // The option counts columns from 1, so "3" gives index 2. A header name is tried first: if a
    // column is itself called "3", that column is taken.
    if (wcol < 0 && digits) wcol = std::atol(opt.weight.c_str()) - 1;
    if (wcol < 0)
      prep_option_error("WEIGHT " + opt.weight + ": " +
                        (header ? "no column of the header has that name" : "the file has no header naming its columns"));
    // Indexes 0 and 1 are the two ends of the edge, so the first column a weight can stand in is
    // the third.
    if (wcol < 2) prep_option_error("WEIGHT " + opt.weight + ": that column holds the nodes");
  } else if (b1) {
    if (header) {
      for (std::size_t c = 2; c < f1.size(); ++c)
        if (lower(f1[c]) == "weight") {
          wcol = (long)c;
          break;
        }
      double v;
      // The header has no "weight", so its own third field says nothing; the line below it shows
      // whether that column holds numbers.
      if (wcol < 0 && f1.size() > 2 && f2.size() > 2 && parse_number(f2[2], v)) wcol = 2;
    } else {
      double v;
      if (f1.size() > 2 && parse_number(f1[2], v)) wcol = 2;
    }
  }
  // Weights in the fourth column have index 3 and need 4 fields; without weights the two nodes are
  // enough.
  const std::size_t need = wcol >= 0 ? (std::size_t)wcol + 1 : 2;
  // SNAP says "# Directed graph" or "# Undirected graph" in its first
  // comments, KONECT "% sym" or "% asym" on its first line: a list that
  // says it is undirected has u v and v u for the same pair.
  {
    // A cursor of its own, from the start of the text. It stops after eight lines, at the first
    // data line, or at the first comment that states a direction.
    LineCursor hc{text, end};
    for (int k = 0; k < 8 && hc.next(b, e) && classify(b, e) != LineKind::data; ++k) {
      const std::string c = lower(std::string_view(b, (std::size_t)(e - b)));
      // rfind from position 0 is a test for a prefix, so the words count only at the very start of
      // the line.
      if (c.rfind("# undirected graph", 0) == 0 || c.rfind("% sym", 0) == 0) g.directed = 0;
      else if (c.rfind("# directed graph", 0) == 0 || c.rfind("% asym", 0) == 0) g.directed = 1;
      else continue;
      break;
    }
  }
  // Format, header count and nodes_from_edges are set before the parallel reader is tried, since
  // its success returns at once and both ways need them.
  g.format = std::string("edge list separated by ") + sep_name(sep) + (header ? ", with a header" : "") +
             (g.directed == 0 ? ", undirected by its comments" : g.directed == 1 ? ", directed by its comments" : "");
  if (header) g.headers = 1;

  g.nodes_from_edges = true;
  if (read_delimited_parallel(text, n, DelimLayout{sep, header ? b1 : nullptr, wcol, need}, g)) return;
  // Reserve by the number of lines: one pass of memchr.
  std::size_t nl = 0;
  // Counts newlines, and the one added below covers a last line without one. A line gives at most
  // one edge, so the vectors reserved here do not have to grow during the loop.
  for (const char* p = text; p < end; ++nl) {
    const char* q = (const char*)std::memchr(p, '\n', (std::size_t)(end - p));
    if (!q) break;
    p = q + 1;
  }
  g.I.reserve(nl + 1);
  g.J.reserve(nl + 1);
  if (wcol >= 0) g.W.reserve(nl + 1);
  NameTable names;
  // Lines are parsed in batches; the names of a batch are then looked up
  // in the three steps of NameTable, so that their cache misses overlap.
  constexpr std::size_t kBatch = 64;
  // Two slots per line, the source at the even one and the target at the odd one. np is therefore
  // even whenever resolve runs.
  std::string_view pend[2 * kBatch];
  std::uint64_t hash[2 * kBatch];
  std::int64_t cand[2 * kBatch];
  std::size_t np = 0;
  unsigned long long last_line = 0;
  auto resolve = [&] {
    for (std::size_t t = 0; t < np; ++t) names.prefetch(hash[t]);
    for (std::size_t t = 0; t < np; ++t) cand[t] = names.candidate(hash[t]);
    // Candidates hold only for the state of the table they were looked up in. Once adding a name
    // changes the generation, the rest of the batch goes through intern_hashed instead.
    std::size_t gen = names.generation();
    for (std::size_t t = 0; t < np; ++t) {
      std::uint32_t idx;
      if (gen != names.generation() || !names.confirm(cand[t], pend[t], &idx)) {
        bool fresh;
        // A new name met twice in one batch is safe from doubling: its first slot adds it, and the
        // second finds it here with fresh false. Pushing only fresh names keeps g.names in step
        // with the table's indexes.
        idx = names.intern_hashed(pend[t], hash[t], &fresh);
        if (fresh) g.names.push_back(pend[t]);
      }
      (t & 1 ? g.J : g.I).push_back(idx);
    }
    // Checked once a batch: a batch adds at most 128 names, so the 32-bit indexes cannot overflow
    // before the limit is noticed.
    if (names.size() > 0x7fffffffu) prep_input_error(last_line, "more than 2^31 - 1 nodes");
    np = 0;
  };

  // Back to the start, so that comments and blanks ahead of the first data line are counted and
  // line numbers are those of the file.
  lc = LineCursor{text, end};
  while (lc.next(b, e)) {
    // The common line first: no blank at its start, a name character.
    const char c0 = b < e ? *b : '\0';
    // classify is called only for lines whose first character could open a blank or comment line.
    // A data line that starts with a blank falls through and is read as usual.
    if (c0 == '#' || c0 == '%' || c0 == '/' || c0 == ' ' || c0 == '\t' || b == e) {
      LineKind k = classify(b, e);
      if (k == LineKind::blank) {
        ++g.blanks;
        continue;
      }
      if (k == LineKind::comment) {
        ++g.comments;
        continue;
      }
    }
    // Stands after the counts of blanks and comments. The header is known by its line number, so a
    // later line with the same words is read as an edge.
    if (header && lc.no == line1) continue;
    if (!split_fields(b, e, sep, need, fields, g)) prep_input_error(lc.no, "a quote that does not close on its line");
    // Fewer than two fields means no edge at all, often a wrong separator. Two or more but fewer
    // than need can only happen when a weight column was chosen.
    if (fields.size() < need) {
      if (fields.size() < 2)
        prep_input_error(lc.no, std::string("only one field") +
                                    (sep == ' ' ? "" : std::string(": the fields of this file are separated by ") + sep_name(sep)));
      prep_input_error(lc.no, "no weight: the weights are in column " + std::to_string(wcol + 1) +
                                  ", this line has " + std::to_string(fields.size()) + " fields");
    }
    if (fields[0].empty() || fields[1].empty()) prep_input_error(lc.no, "an empty node name");
    for (int t = 0; t < 2; ++t) {
      // The view itself is kept, because `fields` is filled anew by the next line while the batch
      // still waits.
      pend[np] = fields[(std::size_t)t];
      hash[np] = hash_bytes(pend[np].data(), pend[np].size());
      ++np;
    }
    last_line = lc.no;
    if (wcol >= 0) {
      double w;
      if (!parse_number(fields[(std::size_t)wcol], w))
        prep_input_error(lc.no, "the weight " + shown(fields[(std::size_t)wcol]) + " is not a number");
      // The weight goes in at once while its edge waits in the batch. Both keep file order, so
      // they line up again after the final resolve.
      g.W.push_back(w);
    }
    if (np == 2 * kBatch) resolve();
  }
  // The last batch is seldom full; without this call up to 63 edges would be lost while their
  // weights stayed.
  resolve();
  g.lines = lc.no;
}

// ---- GML -----------------------------------------------------------------

namespace {

struct GmlToken {
  enum Kind { end, key, number, string, open, close, bad } kind;
  // For a string, the text between the quotes with its entities still in place; for `bad`, either
  // a message or the one character that fits nothing.
  std::string_view text;
  // The line where the token starts, which for a string over several lines is not the line where
  // it ends.
  unsigned long long line;
};

struct GmlLexer {
  const char* p;
  const char* e;
  unsigned long long line = 1;
  unsigned long long comments = 0;
  // Blanks and comments are skipped in turns until neither is left. A '#' starts a comment only
  // between tokens; inside a string it is plain text.
  GmlToken next() {
    for (;;) {
      while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) {
        if (*p == '\n') ++line;
        ++p;
      }
      if (p < e && *p == '#') {  // a comment, to the end of the line
        ++comments;
        while (p < e && *p != '\n') ++p;
        continue;
      }
      break;
    }
    if (p >= e) return {GmlToken::end, {}, line};
    const char* b = p;
    const unsigned long long at = line;
    if (*p == '[') return ++p, GmlToken{GmlToken::open, {b, 1}, at};
    if (*p == ']') return ++p, GmlToken{GmlToken::close, {b, 1}, at};
    if (*p == '"') {
      ++p;
      while (p < e && *p != '"') {
        if (*p == '\n') ++line;
        ++p;
      }
      // read_gml compares the text with these exact words to tell this case from a stray
      // character, so the two must change together.
      if (p >= e) return {GmlToken::bad, "a string that does not close", at};
      std::string_view s(b + 1, (std::size_t)(p - b - 1));
      ++p;
      return {GmlToken::string, s, at};
    }
    if (std::isalpha((unsigned char)*p) || *p == '_') {
      while (p < e && (std::isalnum((unsigned char)*p) || *p == '_')) ++p;
      return {GmlToken::key, {b, (std::size_t)(p - b)}, at};
    }
    // Takes in letters and inner signs so that "1e-5" stays one token. "12abc" passes as well;
    // parse_number judges it if its value is wanted as a weight.
    if (std::isdigit((unsigned char)*p) || *p == '-' || *p == '+' || *p == '.') {
      while (p < e && (std::isalnum((unsigned char)*p) || *p == '-' || *p == '+' || *p == '.')) ++p;
      return {GmlToken::number, {b, (std::size_t)(p - b)}, at};
    }
    // p does not move on, so another call would give the same token: the caller must stop at
    // `bad`.
    return {GmlToken::bad, std::string_view(b, 1), at};
  }
};

// &amp; &quot; &lt; &gt; &apos; and &#N; in a GML string.
std::string_view gml_unescape(std::string_view s, PrepGraph& g) {
  // Most strings need no copy: without a '&' the view comes back as it was.
  if (s.find('&') == std::string_view::npos) return s;
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      std::size_t semi = s.find(';', i);
      // Ten leaves room for the longest decimal code point, "&#1114111;", whose semicolon is nine
      // places after the '&'.
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string_view ent = s.substr(i + 1, semi - i - 1);
        long code = -1;
        if (ent == "amp") code = '&';
        else if (ent == "quot") code = '"';
        else if (ent == "lt") code = '<';
        else if (ent == "gt") code = '>';
        else if (ent == "apos") code = '\'';
        else if (ent.size() > 1 && ent[0] == '#') code = std::strtol(std::string(ent.substr(1)).c_str(), nullptr, 10);
        // What is not recognised keeps code at -1 and is copied as written, beginning with the
        // '&'. "&#233;" becomes the bytes c3 a9: 233 >> 6 is 3 and 233 & 63 is 41.
        if (code > 0 && code < 0x110000) {
          // UTF-8 of the code point
          if (code < 0x80) r += (char)code;
          else if (code < 0x800) r += (char)(0xc0 | (code >> 6)), r += (char)(0x80 | (code & 63));
          else if (code < 0x10000)
            r += (char)(0xe0 | (code >> 12)), r += (char)(0x80 | ((code >> 6) & 63)), r += (char)(0x80 | (code & 63));
          else
            r += (char)(0xf0 | (code >> 18)), r += (char)(0x80 | ((code >> 12) & 63)),
                r += (char)(0x80 | ((code >> 6) & 63)), r += (char)(0x80 | (code & 63));
          i = semi;
          continue;
        }
      }
    }
    r += s[i];
  }
  // The new string is local, so g must take it over for the returned view to stay valid.
  return g.own(std::move(r));
}

}  // namespace

// Reads keys and values in one loop, with the open lists on a stack. A closing bracket completes a
// node or an edge. Edges wait in a list until the end, since they may stand before the nodes they
// name.
void read_gml(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g) {
  GmlLexer lx{text, text + n};
  enum Ctx { top, graph, node, edge, other };
  struct Frame {
    Ctx ctx;
    unsigned long long line;
  };
  // The bottom frame stands for the file itself and is never popped; a ']' that would take it is
  // reported.
  std::vector<Frame> stack{{top, 1}};
  const std::string wkey = opt.weight.empty() ? "weight" : opt.weight;
  bool seen_graph = false;
  // The node or edge being read.
  std::string_view id, label, src, dst;
  bool has_id = false, has_label = false, has_src = false, has_dst = false, has_w = false;
  double w = 0;
  struct PendingEdge {
    std::string_view src, dst;
    double w;
    unsigned long long line;
  };
  std::vector<PendingEdge> edges;
  NameTable ids;
  bool any_weight = false;
  for (;;) {
    GmlToken k = lx.next();
    if (k.kind == GmlToken::end) break;
    if (k.kind == GmlToken::bad) prep_input_error(k.line, "GML: " + std::string(k.text == "a string that does not close" ? k.text : "unexpected character " + shown(k.text)));
    // A reference into the vector: it must not be used after the push or pop below, and both go
    // straight to the next round.
    Frame& f = stack.back();
    if (k.kind == GmlToken::close) {
      if (stack.size() == 1) prep_input_error(k.line, "GML: ']' closes no list");
      if (f.ctx == node) {
        if (!has_id) prep_input_error(f.line, "GML: a node without an id");
        bool fresh;
        // Each node enters ids and g.names once, in the same order, and a repeated id is fatal, so
        // an index from ids also fits g.names.
        ids.intern(id, &fresh);
        if (!fresh) prep_input_error(f.line, "GML: the node id " + shown(id) + " is used twice");
        // The label is only the name shown; edges are matched by id. Two nodes with the same label
        // stay two nodes.
        const std::string_view name = has_label ? label : id;
        if (name.find_first_of("\r\n") != std::string_view::npos)
          prep_input_error(f.line, "GML: a node name with a line break cannot stand in the map");
        g.names.push_back(name);
      } else if (f.ctx == edge) {
        if (!has_src || !has_dst) prep_input_error(f.line, "GML: an edge without a source or a target");
        edges.push_back({src, dst, has_w ? w : 1.0, f.line});
        any_weight |= has_w;
      }
      stack.pop_back();
      continue;
    }
    if (k.kind != GmlToken::key) prep_input_error(k.line, "GML: a value where a key should stand: " + shown(k.text));
    GmlToken v = lx.next();
    if (v.kind == GmlToken::end) prep_input_error(k.line, "GML: the key " + shown(k.text) + " has no value");
    if (v.kind == GmlToken::bad || v.kind == GmlToken::close || v.kind == GmlToken::key)
      prep_input_error(v.line, "GML: the key " + shown(k.text) + " has no value");
    if (v.kind == GmlToken::open) {
      // Lists of no interest, such as one nested in a node, are still walked as `other`. Their
      // keys match no branch below, so an inner "id" cannot replace the node's own.
      Ctx c = other;
      if (f.ctx == top && k.text == "graph") {
        if (seen_graph) prep_input_error(k.line, "GML: a second graph: one graph per file");
        seen_graph = true;
        c = graph;
      } else if (f.ctx == graph && k.text == "node") {
        c = node;
        // Only the flags are cleared. The old values of id and label stay behind, so they may be
        // read only when their flag is set.
        has_id = has_label = false;
      } else if (f.ctx == graph && k.text == "edge") {
        c = edge;
        has_src = has_dst = has_w = false;
      }
      stack.push_back({c, k.line});
      continue;
    }
    // Ids are compared as text: 1 and "1" are the same node, 1 and 01 are not.
    std::string_view val = v.kind == GmlToken::string ? gml_unescape(v.text, g) : v.text;
    if (f.ctx == graph && k.text == "directed") {
      g.directed = val == "1" ? 1 : 0;
    } else if (f.ctx == node) {
      if (k.text == "id") id = val, has_id = true;
      else if (k.text == "label") label = val, has_label = true;
    } else if (f.ctx == edge) {
      if (k.text == "source") src = val, has_src = true;
      else if (k.text == "target") dst = val, has_dst = true;
      else if (!opt.unweighted && k.text == wkey) {
        if (!parse_number(val, w)) prep_input_error(v.line, "GML: the weight " + shown(val) + " is not a number");
        has_w = true;
      }
    }
  }
  if (stack.size() > 1) prep_input_error(stack.back().line, "GML: the list opened here does not close");
  if (!seen_graph) prep_input_error(lx.line, "GML: no 'graph [' in the file");
  if (!opt.weight.empty() && !any_weight && !edges.empty())
    prep_option_error("WEIGHT " + opt.weight + ": no edge has that attribute");
  if (g.directed < 0) g.directed = 0;  // GML's default
  g.I.reserve(edges.size());
  g.J.reserve(edges.size());
  for (const PendingEdge& pe : edges) {
    // Both ends must be declared nodes: here an edge creates none, unlike in a delimited list.
    std::int64_t a = ids.find(pe.src), b = ids.find(pe.dst);
    if (a < 0) prep_input_error(pe.line, "GML: the edge's source " + shown(pe.src) + " is no node");
    if (b < 0) prep_input_error(pe.line, "GML: the edge's target " + shown(pe.dst) + " is no node");
    g.I.push_back((std::uint32_t)a);
    g.J.push_back((std::uint32_t)b);
    // One weighted edge is enough to fill W for all: edges without a weight, then one of 2.5, give
    // 1 and 2.5.
    if (any_weight) g.W.push_back(pe.w);
  }
  // The lexer counts from 1 and adds one per newline, so a closing newline has counted a line that
  // is not there.
  g.lines = lx.line - (n > 0 && text[n - 1] == '\n' ? 1 : 0);
  g.comments = lx.comments;
  g.format = std::string("GML, ") + (g.directed ? "directed" : "undirected");
}

// ---- Pajek ---------------------------------------------------------------

void read_pajek(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g) {
  // The section line sets how the data lines after it are read, until the next one. *Vertices must
  // come first, since its count bounds the vertex numbers used later.
  LineCursor lc{text, text + n};
  const char *b, *e;
  enum Sec { none, vertices, edges, arcs, edgeslist, arcslist } sec = none;
  std::size_t N = 0;
  bool have_n = false, any_edges = false, any_arcs = false, any_weight = false;
  std::vector<std::string_view> f;
  // Gets one entry per edge in every section, and becomes g.W only if some edge really had a
  // weight.
  PrepVec<double> wts;
  while (lc.next(b, e)) {
    const char* p = b;
    while (p < e && is_blank(*p)) ++p;
    if (p == e) {
      ++g.blanks;
      continue;
    }
    if (*p == '%') {
      ++g.comments;
      continue;
    }
    if (*p == '*') {
      const char* q = p;
      while (q < e && !is_blank(*q)) ++q;
      const std::string word = lower(std::string_view(p, (std::size_t)(q - p)));
      if (word == "*network") continue;
      if (word == "*vertices") {
        if (have_n) prep_input_error(lc.no, "Pajek: a second *Vertices line");
        std::vector<std::string_view> t;
        split_fields(q, e, ' ', 2, t, g);
        double v;
        if (t.empty() || !parse_number(t[0], v) || v < 0 || v != std::floor(v) || v > 0x7fffffff)
          prep_input_error(lc.no, "Pajek: *Vertices without its number of vertices");
        N = (std::size_t)v;
        // Each vertex starts with its number as its name, so those without a label still have one.
        // After "*Vertices 3", a line `2 "Ann"` replaces just the second.
        for (std::size_t i = 1; i <= N; ++i) g.names.push_back(g.own(std::to_string(i)));
        have_n = true;
        sec = vertices;
        continue;
      }
      if (!have_n) prep_input_error(lc.no, "Pajek: " + shown(word) + " before *Vertices");
      if (word == "*edges") sec = edges, any_edges = true;
      else if (word == "*arcs") sec = arcs, any_arcs = true;
      else if (word == "*edgeslist") sec = edgeslist, any_edges = true;
      else if (word == "*arcslist") sec = arcslist, any_arcs = true;
      else if (word == "*matrix") prep_input_error(lc.no, "Pajek: a *Matrix section is not read: write the graph as *Edges or *Arcs");
      else prep_input_error(lc.no, "Pajek: unknown section " + shown(word));
      continue;
    }
    if (sec == none) prep_input_error(lc.no, "Pajek: a line before *Vertices");
    if (!split_fields(b, e, ' ', 1 << 20, f, g)) prep_input_error(lc.no, "Pajek: a quote that does not close on its line");
    // Turns a vertex number counted from 1 into an index from 0. The range is checked on the
    // double, before the cast, so N itself gives N - 1 and 0 is refused.
    auto vertex = [&](std::string_view t) -> std::uint32_t {
      double v;
      if (!parse_number(t, v) || v != std::floor(v) || v < 1 || v > (double)N)
        prep_input_error(lc.no, "Pajek: " + shown(t) + " is not a vertex number from 1 to " + std::to_string(N));
      return (std::uint32_t)v - 1;
    };
    if (sec == vertices) {
      std::uint32_t i = vertex(f[0]);
      if (f.size() > 1) g.names[i] = f[1];
      continue;
    }
    if (sec == edges || sec == arcs) {
      if (f.size() < 2) prep_input_error(lc.no, "Pajek: an edge line needs two vertices");
      g.I.push_back(vertex(f[0]));
      g.J.push_back(vertex(f[1]));
      double w = 1;
      // A third field that is no number is passed over here and the edge counts 1, while
      // read_delimited treats a bad weight as an error.
      bool hw = !opt.unweighted && f.size() > 2 && parse_number(f[2], w);
      any_weight |= hw;
      wts.push_back(hw ? w : 1.0);
      continue;
    }
    // *Edgeslist / *Arcslist: a vertex and all its neighbours.
    std::uint32_t a = vertex(f[0]);
    // "1 2 3" gives the edges 1-2 and 1-3. A line with a vertex alone adds no edge, though its
    // number is still checked.
    for (std::size_t t = 1; t < f.size(); ++t) {
      g.I.push_back(a);
      g.J.push_back(vertex(f[t]));
      wts.push_back(1.0);
    }
  }
  if (!have_n) prep_input_error(lc.no, "Pajek: no *Vertices line");
  if (any_weight) g.W = std::move(wts);
  g.directed = any_arcs ? 1 : 0;
  g.lines = lc.no;
  g.format = std::string("Pajek, ") + (any_arcs ? (any_edges ? "arcs and edges, read as directed" : "directed") : "undirected");
}

// ---- Matrix Market -------------------------------------------------------

void read_mm(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g) {
  LineCursor lc{text, text + n};
  const char *b, *e;
  std::vector<std::string_view> f;
  // The banner is taken before the loop, which would otherwise meet its '%' as that of a comment.
  if (!lc.next(b, e)) prep_input_error(1, "Matrix Market: an empty file");
  split_fields(b, e, ' ', 8, f, g);
  if (f.size() < 5 || lower(f[0]) != "%%matrixmarket" || lower(f[1]) != "matrix")
    prep_input_error(1, "Matrix Market: the first line must be '%%MatrixMarket matrix coordinate FIELD SYMMETRY'");
  if (lower(f[2]) != "coordinate") prep_input_error(1, "Matrix Market: a dense array holds no edge list: only coordinate files are read");
  const std::string field = lower(f[3]), sym = lower(f[4]);
  if (field != "real" && field != "integer" && field != "pattern")
    prep_input_error(1, "Matrix Market: the field " + shown(f[3]) + " is not read (real, integer or pattern)");
  if (sym != "general" && sym != "symmetric" && sym != "skew-symmetric" && sym != "hermitian")
    prep_input_error(1, "Matrix Market: unknown symmetry " + shown(f[4]));
  const bool weighted = field != "pattern" && !opt.unweighted;
  // Apart from `weighted` on purpose: with unweighted set, the entries of a real or integer file
  // must still carry a number, which is then not stored.
  const bool values = field != "pattern";
  double rows = -1, cols = -1, count = -1;
  // size_line at 0 means the size line has not come yet; real line numbers start at 1.
  unsigned long long size_line = 0, entries = 0;
  while (lc.next(b, e)) {
    LineKind k = classify(b, e);
    if (k == LineKind::blank) {
      ++g.blanks;
      continue;
    }
    if (k == LineKind::comment) {
      ++g.comments;
      continue;
    }
    split_fields(b, e, ' ', 4, f, g);
    if (!size_line) {
      if (f.size() < 3 || !parse_number(f[0], rows) || !parse_number(f[1], cols) || !parse_number(f[2], count) ||
          rows < 0 || cols < 0 || count < 0 || rows > 0x7fffffff || cols > 0x7fffffff)
        prep_input_error(lc.no, "Matrix Market: the size line must hold the rows, the columns and the entries");
      size_line = lc.no;
      // Rows and columns share one set of nodes. A 3 x 5 matrix gives the names 1 to 5, and its
      // entry "2 5" becomes the indexes 1 and 4.
      const std::size_t N = (std::size_t)std::max(rows, cols);
      for (std::size_t i = 1; i <= N; ++i) g.names.push_back(g.own(std::to_string(i)));
      // The count comes from the file and is unchecked so far, so the reservation is capped; the
      // vectors grow if more entries do follow.
      g.I.reserve((std::size_t)std::min(count, 1e9));
      g.J.reserve((std::size_t)std::min(count, 1e9));
      continue;
    }
    // Together with the check after the loop this asks for exactly the number of entries
    // announced.
    if ((double)entries >= count)
      prep_input_error(lc.no, "Matrix Market: more entries than the " + std::to_string((unsigned long long)count) +
                                  " of the size line");
    double i, j, v = 1;
    if (f.size() < 2 || !parse_number(f[0], i) || !parse_number(f[1], j) || i != std::floor(i) || j != std::floor(j))
      prep_input_error(lc.no, "Matrix Market: an entry needs a row and a column");
    if (i < 1 || i > rows || j < 1 || j > cols)
      prep_input_error(lc.no, "Matrix Market: the entry lies outside the " + std::to_string((long)rows) + " x " +
                                  std::to_string((long)cols) + " matrix");
    if (values && (f.size() < 3 || !parse_number(f[2], v)))
      prep_input_error(lc.no, "Matrix Market: the entry has no value");
    g.I.push_back((std::uint32_t)i - 1);
    g.J.push_back((std::uint32_t)j - 1);
    if (weighted) g.W.push_back(v);
    ++entries;
  }
  if (!size_line) prep_input_error(lc.no, "Matrix Market: no size line");
  if ((double)entries < count)
    prep_input_error(lc.no, "Matrix Market: the file ends after " + std::to_string(entries) + " of the " +
                                std::to_string((unsigned long long)count) + " entries of the size line");
  // Entries of the other symmetries go in once, as written; the mirrored half is not added, and
  // the graph is marked undirected instead.
  g.directed = sym == "general" ? 1 : 0;
  g.lines = lc.no;
  g.headers = 2;  // the banner and the size line
  g.format = "Matrix Market, " + field + " " + sym;
}

void read_any(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g) {
  // detect_format sees the text with its byte-order mark and skips it itself, so the order of
  // these two steps does no harm.
  PrepFormat f = opt.format == PrepFormat::detect ? detect_format(text, n) : opt.format;
  // A byte-order mark is no part of the first name; expat reads it itself.
  if (f != PrepFormat::graphml && n >= 3 && (unsigned char)text[0] == 0xef && (unsigned char)text[1] == 0xbb &&
      (unsigned char)text[2] == 0xbf)
    text += 3, n -= 3;
  // In these two formats the place of the weight is fixed, so a request for another column or name
  // is refused rather than ignored.
  if ((f == PrepFormat::pajek || f == PrepFormat::mm) && !opt.weight.empty())
    prep_option_error("WEIGHT " + opt.weight + ": a " + (f == PrepFormat::mm ? "Matrix Market" : "Pajek") +
                      " file has its weights in the third field of an entry");
  switch (f) {
    case PrepFormat::gml: read_gml(text, n, opt, g); break;
    case PrepFormat::graphml: read_graphml(text, n, opt, g); break;
    case PrepFormat::pajek: read_pajek(text, n, opt, g); break;
    case PrepFormat::mm: read_mm(text, n, opt, g); break;
    default: read_delimited(text, n, opt, g); break;
  }
}

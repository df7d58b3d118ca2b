// GraphML, read with expat: <key> declarations, <graph edgedefault>, <node
// id>, <edge source target> and the <data> of an edge whose key is the
// weight. Nodes are named by their id; an edge may name a node before the
// node is declared, as the format allows.
#include <expat.h>

#include <cmath>
#include <charconv>
#include <cstring>
#include <string>

#include "edgeprep.h"
#include "fail.h"

namespace {

// What the three expat handlers share during one parse. The handlers fill g->I, g->J and g->names
// directly, while weights gather in wts until the end shows whether an edge had one.
struct GraphmlState {
  XML_Parser parser;
  PrepGraph* g;
  const PrepOptions* opt;
  NameTable ids;
  std::deque<std::string> id_text;  // the ids, kept for the table's views
  // Filled as <key> elements are met, so a key counts only for the <data> that follows it in the
  // file.
  std::vector<std::string> weight_keys;  // key ids whose attr.name is the weight
  std::string wname;
  int depth_graph = 0;
  bool in_edge = false;
  bool in_weight = false;
  std::string data;
  double edge_w = 1;
  bool edge_has_w = false, any_weight = false;
  unsigned long long edge_line = 0;
  PrepVec<double> wts;

  // The first error met in a handler: the parse is stopped there, and the
  // message is given once expat has returned (never from inside it).
  bool failed = false;
  unsigned long long fail_line = 0;
  std::string fail_reason;

  unsigned long long line() const { return (unsigned long long)XML_GetCurrentLineNumber(parser); }
  // Only the first reason is kept, with the line where it arose. Stopping with XML_FALSE makes the
  // running XML_Parse return an error, but expat may still call a handler before that, which is
  // why on_start and on_end test `failed` first.
  void fail(const std::string& reason) {
    if (failed) return;
    failed = true;
    fail_line = line();
    fail_reason = reason;
    XML_StopParser(parser, XML_FALSE);
  }

  // Gives the index of an id, adding it when new. The table numbers new ids 0, 1, 2, ... and one
  // name is pushed for each, so names[i] belongs to index i.
  std::uint32_t node(const char* id) {
    std::string_view v(id);
    std::int64_t k = ids.find(v);
    if (k >= 0) return (std::uint32_t)k;
    // XML turns a literal line break in an attribute into a blank, so one that arrives here was
    // written as a character reference such as &#10;. It would split the node's line in the map.
    if (v.find_first_of("\r\n") != std::string_view::npos)
      fail("GraphML: a node id with a line break cannot stand in the map");
    id_text.emplace_back(v);
    std::uint32_t i = ids.intern(id_text.back());
    g->names.push_back(g->own(std::string(v)));
    return i;
  }
};

// Expat passes names and values alternately, ended by a null pointer, hence the step of two. The
// result is null when the attribute is absent.
const char* attr(const XML_Char** atts, const char* name) {
  for (int i = 0; atts[i]; i += 2)
    if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
  return nullptr;
}

// Element names without a namespace prefix.
const char* local(const XML_Char* name) {
  // The parser is created without namespace handling, so a prefix is still part of the name:
  // "g:edge" gives "edge".
  const char* c = std::strrchr(name, ':');
  return c ? c + 1 : name;
}

void XMLCALL on_start(void* ud, const XML_Char* name, const XML_Char** atts) {
  auto* s = (GraphmlState*)ud;
  if (s->failed) return;
  const char* el = local(name);
  if (std::strcmp(el, "key") == 0) {
    const char* id = attr(atts, "id");
    const char* an = attr(atts, "attr.name");
    const char* fo = attr(atts, "for");
    // A key without `for` is taken as one for edges too. The wanted name is compared with
    // attr.name, and with the id only when attr.name is absent.
    if (id && (!fo || std::strcmp(fo, "edge") == 0 || std::strcmp(fo, "all") == 0) &&
        ((an && s->wname == an) || (!an && s->wname == id)))
      s->weight_keys.emplace_back(id);
  } else if (std::strcmp(el, "graph") == 0) {
    // The depth falls again at </graph>, so graphs one after another pass and only a graph inside
    // another is refused.
    if (++s->depth_graph > 1) return s->fail("GraphML: nested graphs are not read");
    const char* d = attr(atts, "edgedefault");
    // Only the exact value "undirected" gives 0; a missing edgedefault counts as directed.
    s->g->directed = d && std::strcmp(d, "undirected") == 0 ? 0 : 1;
  } else if (std::strcmp(el, "node") == 0) {
    const char* id = attr(atts, "id");
    if (!id) return s->fail("GraphML: a node without an id");
    s->node(id);  // a node named by an edge before its declaration is the same node
  } else if (std::strcmp(el, "edge") == 0) {
    const char* a = attr(atts, "source");
    const char* b = attr(atts, "target");
    if (!a || !b) return s->fail("GraphML: an edge without a source or a target");
    // Indices are given at first sight, source before target, so the edge is final here and needs
    // no later pass to resolve its ends.
    s->g->I.push_back(s->node(a));
    s->g->J.push_back(s->node(b));
    s->in_edge = true;
    s->edge_w = 1;
    s->edge_has_w = false;
    s->edge_line = s->line();
  } else if (std::strcmp(el, "hyperedge") == 0) {
    s->fail("GraphML: hyperedges are not read");
  } else if (std::strcmp(el, "data") == 0 && s->in_edge && !s->opt->unweighted) {
    const char* k = attr(atts, "key");
    s->in_weight = false;
    // Data with another key leaves in_weight false, so its text is neither gathered nor parsed.
    for (const std::string& w : s->weight_keys) s->in_weight |= k && w == k;
    s->data.clear();
  }
}

void XMLCALL on_end(void* ud, const XML_Char* name) {
  auto* s = (GraphmlState*)ud;
  if (s->failed) return;
  const char* el = local(name);
  if (std::strcmp(el, "data") == 0 && s->in_weight) {
    s->in_weight = false;
    std::string_view t(s->data);
    while (!t.empty() && std::isspace((unsigned char)t.front())) t.remove_prefix(1);
    while (!t.empty() && std::isspace((unsigned char)t.back())) t.remove_suffix(1);
    // std::from_chars takes neither leading blanks nor a plus sign, so both are removed first: "
    // +2.5 " is read as 2.5.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up, which refuses "2.5x". from_chars also accepts "inf" and
    // "nan", so finiteness is tested apart.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
      s->fail("GraphML: the weight '" + s->data.substr(0, 40) + "' is not a number");
    s->edge_w = v;
    s->edge_has_w = true;
  } else if (std::strcmp(el, "edge") == 0 && s->in_edge) {
    s->in_edge = false;
    // Pushed at the end tag, since the weight arrives in a child element after the edge's start
    // tag.
    s->wts.push_back(s->edge_w);
    s->any_weight |= s->edge_has_w;
  } else if (std::strcmp(el, "graph") == 0) {
    --s->depth_graph;
  }
}

void XMLCALL on_text(void* ud, const XML_Char* t, int len) {
  auto* s = (GraphmlState*)ud;
  // Expat may deliver one run of text in several calls, so the pieces are appended and parsed only
  // at </data>.
  if (s->in_weight) s->data.append(t, (std::size_t)len);
}

}  // namespace

void read_graphml(const char* text, std::size_t n, const PrepOptions& opt, PrepGraph& g) {
  GraphmlState s;
  s.g = &g;
  s.opt = &opt;
  s.wname = opt.weight.empty() ? "weight" : opt.weight;
  s.parser = XML_ParserCreate(nullptr);
  if (!s.parser) fatal_nomem("the XML parser", 0);
  XML_SetUserData(s.parser, &s);
  XML_SetElementHandler(s.parser, on_start, on_end);
  XML_SetCharacterDataHandler(s.parser, on_text);
  // Parsed in pieces below INT_MAX bytes, expat's limit for one call.
  constexpr std::size_t kPiece = std::size_t(1) << 30;
  std::size_t at = 0;
  // The body runs at least once, so expat is told of the end even for an empty text. A text of 2.5
  // * 2^30 bytes takes three calls, and only the third is marked last, which lets expat report
  // elements left open.
  do {
    const std::size_t len = std::min(kPiece, n - at);
    const bool last = at + len == n;
    if (XML_Parse(s.parser, text + at, (int)len, last) == XML_STATUS_ERROR) {
      // A handler's own error goes before expat's, which would only say that the parse was
      // aborted. Line and reason are copied out before the parser is freed.
      const unsigned long long line = s.failed ? s.fail_line : s.line();
      const std::string why = s.failed ? s.fail_reason : "GraphML: " + std::string(XML_ErrorString(XML_GetErrorCode(s.parser)));
      XML_ParserFree(s.parser);
      prep_input_error(line, why);
    }
    at += len;
  } while (at < n);
  g.lines = (unsigned long long)XML_GetCurrentLineNumber(s.parser);
  XML_ParserFree(s.parser);
  if (n == 0) prep_input_error(1, "GraphML: an empty file");
  // Only a weight name the user gave must exist; without the default "weight" key the graph is
  // simply read as unweighted.
  if (!opt.weight.empty() && s.weight_keys.empty())
    prep_option_error("WEIGHT " + opt.weight + ": no <key> of the file has that name");
  // When no edge carried a weight, g.W is left alone and the gathered ones are discarded.
  if (s.any_weight) g.W = std::move(s.wts);
  if (g.directed < 0) g.directed = 1;
  g.format = std::string("GraphML, ") + (g.directed ? "directed" : "undirected");
}

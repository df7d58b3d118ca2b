// edgeprep against networkx: for a small hand-written file of every format
// and every clean-up keyword, the degrees that `edgeprep | kvec` computes,
// named again by `nodenames LINES`, are those networkx computes on the
// original file (tests/edgeprep/nx_degrees.py). Skipped without networkx.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The full path is tried first because another python3 may come earlier on PATH and lack the
// packages; only when that file is not executable does PATH decide.
std::string python() {
  // Debian's interpreter, where python3-networkx installs.
  return run_shell("test -x /usr/bin/python3").status == 0 ? "/usr/bin/python3" : "python3";
}

// Asks for scipy as well as networkx: if either import fails, the interpreter exits with a nonzero
// status and the test is skipped instead of failing.
bool have_networkx() {
  return run_shell(python() + " -c 'import networkx, scipy' 2>/dev/null").status == 0;
}

// Reads "name degree" lines into a map, so the order in which the two sides print their nodes does
// not matter. A name that comes twice keeps its last degree.
std::map<std::string, long> name_degrees(const std::string& text) {
  std::map<std::string, long> m;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The last blank is the separator, since names may hold blanks themselves: "frank jr 1" gives
    // the name "frank jr" and the degree 1. A line without a blank is passed over.
    const std::size_t sp = line.rfind(' ');
    if (sp == std::string::npos) continue;
    m[line.substr(0, sp)] = std::stol(line.substr(sp + 1));
  }
  return m;
}

struct Case {
  const char* what;
  const char* nx_format;
  const char* file;  // name, for the suffix some readers want
  std::string content;
  std::vector<std::string> keywords;
};

// The comma inside "carol, jr" must not split the field. alice,bob comes twice with weights 1 and
// 3, for MERGE and SUM; the loop is dave's only edge, and frank jr with gina lies outside the
// largest component.
const std::string kCsv =
    "Source,Target,Weight\n"
    "# an export with names, a loop and a repeat\n"
    "alice,bob,1\n"
    "bob,\"carol, jr\",2\n"
    "alice,bob,3\n"
    "dave,dave,1\n"
    "\"carol, jr\",erin,1\n"
    "erin,alice,1\n"
    "frank jr,gina,1\n";  // a blank inside a name

const std::string kSsv = "from;to\nx;y\ny;z\nz;x\nx;x\n";

// 10, 20 and 30 form a cycle and 30 and 40 point at each other, so these four are the largest
// strong component; 50 to 60 is left out. The edge 10 20 is repeated.
const std::string kSnap =
    "# Directed graph (each unordered pair of nodes is saved once): web.txt\n"
    "# Nodes: 6 Edges: 7\n"
    "# FromNodeId\tToNodeId\n"
    "10\t20\n20\t30\n30\t10\n30\t40\n40\t30\n50\t60\n10\t20\n";

// Seven edges, of which NOLOOPS drops 5 5 and MERGE folds the second 1 2, leaving five.
const std::string kKonect =
    "% sym unweighted\n"
    "% 7 5 5\n"
    "1 2\n2 3\n3 1\n3 4\n4 5\n5 5\n1 2\n";

// Node 3 has no edge although node 4 after it has one, so LARGEST has a node to drop. The nested
// graphics block and the &amp; entity test the reader.
const std::string kGml =
    "Creator \"hand\"\n"
    "graph [\n"
    "  directed 0\n"
    "  node [ id 0 label \"Mr Hi\" ]\n"
    "  node [ id 1 label \"Officer\" graphics [ x 1.0 y 2.0 ] ]\n"
    "  node [ id 2 label \"Carl &amp; co\" ]\n"
    "  node [ id 3 label \"Alone\" ]\n"
    "  node [ id 4 label \"D\" ]\n"
    "  edge [ source 0 target 1 ]\n"
    "  edge [ source 1 target 2 value 3 ]\n"
    "  edge [ source 2 target 0 ]\n"
    "  edge [ source 4 target 2 ]\n"
    "]\n";

// a, b and c form a directed cycle, d and e a smaller one. The single edge from c to d has no way
// back, so the largest strong component is a, b, c.
const std::string kGraphml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
    "  <key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
    "  <graph id=\"G\" edgedefault=\"directed\">\n"
    "    <node id=\"a\"/><node id=\"b\"/><node id=\"c\"/><node id=\"d\"/><node id=\"e\"/>\n"
    "    <edge source=\"a\" target=\"b\"><data key=\"w\">2.5</data></edge>\n"
    "    <edge source=\"b\" target=\"c\"/>\n"
    "    <edge source=\"c\" target=\"a\"/>\n"
    "    <edge source=\"c\" target=\"d\"/>\n"
    "    <edge source=\"d\" target=\"e\"/>\n"
    "    <edge source=\"e\" target=\"d\"/>\n"
    "    <edge source=\"b\" target=\"a\"/>\n"
    "  </graph>\n"
    "</graphml>\n";

const std::string kPajek =
    "% a comment\n"
    "*Vertices 5\n"
    "1 \"New York\" 0.1 0.2 0.5\n"
    "2 \"Boston\"\n"
    "3 \"Chicago\"\n"
    "4 \"Denver\"\n"
    "5 \"El Paso\"\n"
    "*Edges\n"
    "1 2 1.5\n"
    "2 3 2\n"
    "3 1 1\n"
    "4 5 1\n"
    "1 2 1\n";

// Only one triangle is stored, so 2 1 also stands for 1 2; the diagonal entry 4 4 is a loop, which
// NOLOOPS removes.
const std::string kMm =
    "%%MatrixMarket matrix coordinate real symmetric\n"
    "% a symmetric matrix: its lower triangle\n"
    "5 5 6\n"
    "2 1 1.0\n"
    "3 1 2.0\n"
    "3 2 0.5\n"
    "4 4 1.0\n"
    "5 4 3.0\n"
    "5 3 1.0\n";

// Two strong components, 1 with 2 and 3 with 4 and 5, joined one way by 2 3; the larger has three
// nodes.
const std::string kMmGeneral =
    "%%MatrixMarket matrix coordinate pattern general\n"
    "5 5 6\n"
    "1 2\n2 1\n2 3\n3 4\n4 5\n5 3\n";

const Case kCases[] = {
    {"CSV, header and quotes", "csv", "g.csv", kCsv, {}},
    {"CSV, loops dropped", "csv", "g.csv", kCsv, {"NOLOOPS"}},
    {"CSV, repeats merged", "csv", "g.csv", kCsv, {"MERGE", "SUM"}},
    {"CSV, undirected", "csv", "g.csv", kCsv, {"UNDIRECTED"}},
    {"CSV, largest component", "csv", "g.csv", kCsv, {"LARGEST"}},
    {"semicolons", "ssv", "g.txt", kSsv, {}},
    {"SNAP", "snap", "web.txt", kSnap, {}},
    {"SNAP, numeric order", "snap", "web.txt", kSnap, {"NUMERIC"}},
    {"SNAP, undirected", "snap", "web.txt", kSnap, {"UNDIRECTED"}},
    {"SNAP, largest strong component", "snap", "web.txt", kSnap, {"LARGEST", "STRONG"}},
    {"KONECT", "konect", "out.k", kKonect, {}},
    {"KONECT, simple", "konect", "out.k", kKonect, {"NOLOOPS", "MERGE"}},
    {"GML", "gml", "g.gml", kGml, {}},
    {"GML, largest component", "gml", "g.gml", kGml, {"LARGEST"}},
    {"GraphML", "graphml", "g.graphml", kGraphml, {}},
    {"GraphML, merged", "graphml", "g.graphml", kGraphml, {"MERGE"}},
    {"GraphML, largest strong component", "graphml", "g.graphml", kGraphml, {"LARGEST", "STRONG"}},
    {"Pajek", "pajek", "g.net", kPajek, {}},
    {"Pajek, merged", "pajek", "g.net", kPajek, {"MERGE"}},
    {"Matrix Market, symmetric", "mm", "g.mtx", kMm, {}},
    {"Matrix Market, no loops", "mm", "g.mtx", kMm, {"NOLOOPS"}},
    {"Matrix Market, general", "mm", "h.mtx", kMmGeneral, {"LARGEST", "STRONG"}},
};

// Keeps blanks and shell characters in a path literal. The string must not contain a single quote
// itself, as none is escaped.
std::string quote(const std::string& s) { return "'" + s + "'"; }

TEST(EdgeprepNetworkx, DegreesThroughKvecAndNodenamesAreThoseOfNetworkx) {
  if (!have_networkx()) GTEST_SKIP() << "networkx (python3-networkx) is not installed";
  TempDir d;
  const std::string script = std::string(PLEXUS_SOURCE_DIR) + "/tests/edgeprep/nx_degrees.py";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string file = d.file(c.file, c.content);
    const std::string map = d.path() + "/map.txt";
    std::string kw;
    for (const std::string& k : c.keywords) kw += " " + k;
    ShellResult ours = run_shell(bin("edgeprep") + " " + quote(file) + " " + quote(map) + kw +
                                 " 2>/dev/null | " + bin("kvec") + " - | " + bin("nodenames") + " " +
                                 quote(map) + " LINES");
    ASSERT_EQ(ours.status, 0) << ours.out;
    // The script gets the same keywords as edgeprep, so both sides clean up the same original
    // file.
    ShellResult ref = run_shell(python() + " " + quote(script) + " " + c.nx_format + " " + quote(file) + kw);
    ASSERT_EQ(ref.status, 0);
    std::map<std::string, long> got = name_degrees(ours.out), want = name_degrees(ref.out);
    // Nodes without edges after the last one with edges have no line in an
    // edge list: their degree is 0, and they are in the map.
    const std::string map_text = read_file(map);
    // A missing name is filled in only when networkx gives it degree 0 and a map line ends in it.
    // One with a nonzero degree stays missing and fails the comparison below.
    for (auto& [name, deg] : want)
      if (!got.count(name) && deg == 0 && map_text.find(" " + name + "\n") != std::string::npos) got[name] = 0;
    EXPECT_EQ(got, want);
  }
}

}  // namespace

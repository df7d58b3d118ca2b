// edgeprep through its executable: what it writes for small hand-written
// files of every format and keyword (edge list, map and report), and the
// errors that name the line, with nothing written before the whole input
// has been accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <queue>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "edgeprep.h"
#include "prep_parallel.h"
#include "threads.h"
#include "harness.h"

namespace {

// One accepted run. The input is piped in on standard input, the keywords follow the map path on
// the command line, and both outputs are compared byte for byte with exit status 0. Standard error
// is not compared here, only shown when the status is wrong.
struct Out {
  const char* what;
  std::vector<std::string> keywords;
  std::string input;
  // One edge per line as "source target", followed by the weight when the input has weights, in
  // the new 0-based ids.
  std::string edges;  // standard output
  std::string map;    // the map file
};

// In an edge list, ids follow the first appearance of a name, source before target: "a b", "b c"
// gives a=0, b=1, c=2. The formats that declare their nodes number them by declaration, so the
// GraphML edge from q to p comes out as "1 0". NUMERIC orders by integer value instead: 10, 2 and
// 1 become 2, 1 and 0.
const Out kOutputs[] = {
    // Headers: detected from a numeric second line, from column words, or forced.
    {"numeric header", {}, "source target\n0 1\n1 2\n", "0 1\n1 2\n", "0 0\n1 1\n2 2\n"},
    {"names, no header", {}, "a b\nb c\n", "0 1\n1 2\n", "0 a\n1 b\n2 c\n"},
    {"header of column words", {}, "from,to\nx,y\n", "0 1\n", "0 x\n1 y\n"},
    {"NOHEADER", {"NOHEADER"}, "source target\n0 1\n", "0 1\n2 3\n", "0 source\n1 target\n2 0\n3 1\n"},
    {"HEADER", {"header"}, "a b\nc d\n", "0 1\n", "0 c\n1 d\n"},
    // Comments, blank lines, separators, quotes, line ends.
    {"comments of every kind", {}, "% c\n// c\n  # c\n\n#\n1 2\n", "0 1\n", "0 1\n1 2\n"},
    {"tabs keep blanks in names", {}, "New York\tBoston\nBoston\tSan Jose\n", "0 1\n1 2\n",
     "0 New York\n1 Boston\n2 San Jose\n"},
    {"semicolons", {}, "a;b\nb;c\n", "0 1\n1 2\n", "0 a\n1 b\n2 c\n"},
    {"runs of blanks and tabs", {}, "a  b\n\tb \t c\n", "0 1\n1 2\n", "0 a\n1 b\n2 c\n"},
    {"quoted names", {}, "\"say \"\"hi\"\"\",b\n\"b\", \"c,d\"\n", "0 1\n1 2\n",
     "0 say \"hi\"\n1 b\n2 c,d\n"},
    {"DOS line ends", {}, "a,b\r\nb,c\r\n", "0 1\n1 2\n", "0 a\n1 b\n2 c\n"},
    {"no final newline", {}, "a b\nb c", "0 1\n1 2\n", "0 a\n1 b\n2 c\n"},
    {"a byte-order mark before the header", {}, "\xef\xbb\xbfsource,target\na,b\n", "0 1\n", "0 a\n1 b\n"},
    // Weights.
    {"third column", {}, "a b 2.5\nb c 1e-3\n", "0 1 2.5\n1 2 0.001\n", "0 a\n1 b\n2 c\n"},
    {"column named weight", {}, "Source,Target,Type,Weight\na,b,Undirected,3\n", "0 1 3\n", "0 a\n1 b\n"},
    {"WEIGHT by name", {"WEIGHT", "w"}, "src,dst,type,w\na,b,x,3\n", "0 1 3\n", "0 a\n1 b\n"},
    {"WEIGHT by number", {"WEIGHT", "4"}, "a b x 3\n", "0 1 3\n", "0 a\n1 b\n"},
    {"a third column of words", {}, "a b x\n", "0 1\n", "0 a\n1 b\n"},
    {"UNWEIGHTED", {"UNWEIGHTED"}, "a b 2\n", "0 1\n", "0 a\n1 b\n"},
    // Loops, repeats, pairs.
    {"loops kept", {}, "a a\na b\n", "0 0\n0 1\n", "0 a\n1 b\n"},
    {"NOLOOPS", {"NOLOOPS"}, "a a\na b\n", "0 1\n", "0 a\n1 b\n"},
    {"MERGE keeps directions apart", {"MERGE"}, "a b 2\nb a 3\na b 4\n", "0 1 2\n1 0 3\n", "0 a\n1 b\n"},
    {"MERGE SUM", {"MERGE", "SUM"}, "a b 2\nb a 3\na b 4\n", "0 1 6\n1 0 3\n", "0 a\n1 b\n"},
    {"UNDIRECTED keeps the first", {"UNDIRECTED"}, "a b 2\nb a 3\na b 4\n", "0 1 2\n", "0 a\n1 b\n"},
    {"UNDIRECTED MERGE SUM", {"UNDIRECTED", "MERGE", "SUM"}, "a b 2\nb a 3\na b 4\n", "0 1 9\n",
     "0 a\n1 b\n"},
    {"KONECT sym: both directions are one pair", {"MERGE"}, "% sym unweighted\n1 2\n2 1\n", "0 1\n", "0 1\n1 2\n"},
    {"KONECT asym: two arcs", {"MERGE"}, "% asym unweighted\n1 2\n2 1\n", "0 1\n1 0\n", "0 1\n1 2\n"},
    {"SNAP undirected", {"MERGE"}, "# Undirected graph: g.txt\n# FromNodeId\tToNodeId\n5\t6\n6\t5\n", "0 1\n",
     "0 5\n1 6\n"},
    {"a sum of unweighted repeats is their count", {"MERGE", "SUM"}, "a b\na b\nb c\n", "0 1 2\n1 2 1\n",
     "0 a\n1 b\n2 c\n"},
    // Numbering and components.
    {"NUMERIC", {"NUMERIC"}, "10 2\n2 1\n", "2 1\n1 0\n", "0 1\n1 2\n2 10\n"},
    {"LARGEST renumbers", {"LARGEST"}, "a b\nc d\nd e\n", "0 1\n1 2\n", "0 c\n1 d\n2 e\n"},
    {"LARGEST, a tie goes to the first", {"LARGEST", "WEAK"}, "a b\nc d\n", "0 1\n", "0 a\n1 b\n"},
    {"LARGEST STRONG", {"LARGEST", "STRONG"}, "a b\nb a\nb c\nc d\nd e\ne c\n", "0 1\n1 2\n2 0\n",
     "0 c\n1 d\n2 e\n"},
    {"LARGEST STRONG of an undirected list is weak", {"UNDIRECTED", "LARGEST", "STRONG"},
     "a b\nb c\nd e\n", "0 1\n1 2\n", "0 a\n1 b\n2 c\n"},
    {"NUMERIC after LARGEST", {"LARGEST", "NUMERIC"}, "9 8\n5 3\n3 7\n", "1 0\n0 2\n", "0 3\n1 5\n2 7\n"},
    // The other formats, and a forced one.
    {"GML directed keeps reciprocal edges", {"MERGE"},
     "graph [ directed 1 node [ id 5 label \"x\" ] node [ id 6 ]\n"
     "edge [ source 5 target 6 ] edge [ source 6 target 5 ] edge [ source 5 target 6 ] ]\n",
     "0 1\n1 0\n", "0 x\n1 6\n"},
    {"GML undirected merges both directions", {"MERGE"},
     "graph [ node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 weight 2 ] edge [ source 2 target 1 weight 5 ] ]\n",
     "0 1 2\n", "0 1\n1 2\n"},
    {"GML weight attribute", {"WEIGHT", "value"},
     "graph [ node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 value 7 ] ]\n", "0 1 7\n", "0 1\n1 2\n"},
    {"GraphML undirected", {"MERGE"},
     "<graphml><graph edgedefault=\"undirected\"><node id=\"p\"/><node id=\"q\"/>"
     "<edge source=\"q\" target=\"p\"/><edge source=\"p\" target=\"q\"/></graph></graphml>",
     "1 0\n", "0 p\n1 q\n"},
    {"Pajek lists", {}, "*Vertices 3\n*Arcslist\n1 2 3\n", "0 1\n0 2\n", "0 1\n1 2\n2 3\n"},
    {"Matrix Market pattern", {},
     "%%MatrixMarket matrix coordinate pattern general\n3 3 2\n1 3\n3 2\n", "0 2\n2 1\n", "0 1\n1 2\n2 3\n"},
    {"FORMAT EDGES", {"FORMAT", "edges"}, "*x y\n", "0 1\n", "0 *x\n1 y\n"},
};

// All rows share one map path, so each run must replace the map of the row before it completely;
// leftovers of a longer map would show up in the comparison.
TEST(Edgeprep, WritesTheEdgeListAndTheMap) {
  TempDir d;
  for (const Out& c : kOutputs) {
    SCOPED_TRACE(c.what);
    const std::string map = d.path() + "/map.txt";
    std::vector<std::string> args = {"-", map};
    args.insert(args.end(), c.keywords.begin(), c.keywords.end());
    RunResult r = run_prog("edgeprep", args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.edges);
    EXPECT_EQ(read_file(map), c.map);
  }
}

// Eight lines are a header, a comment, a blank line and five edges. NOLOOPS drops a,a; UNDIRECTED
// folds b,a and the second a,b into the first a,b, which makes two repeats. That leaves a-b and
// c-d, two components of two nodes each, and the tie goes to a-b: 2 nodes, 1 edge.
TEST(Edgeprep, ReportsWhatItReadAndDid) {
  TempDir d;
  const std::string in = d.file("g.csv", "source,target\n# c\n\na,b\nb,a\na,a\nc,d\na,b\n");
  RunResult r = run_prog("edgeprep", {in, d.path() + "/m", "UNDIRECTED", "NOLOOPS", "LARGEST"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 1\n");
  // The whole report is compared, so its wording, the order of its lines and the absence of any
  // other message are part of the contract.
  EXPECT_EQ(r.err,
            "edgeprep: format: edge list separated by commas, with a header\n"
            "edgeprep: lines read: 8\n"
            "edgeprep: comment lines skipped: 1\n"
            "edgeprep: header lines skipped: 1\n"
            "edgeprep: blank lines skipped: 1\n"
            "edgeprep: edges read: 5, nodes read: 4\n"
            "edgeprep: self-loops dropped: 1\n"
            "edgeprep: repeated pairs merged, first weight kept: 2\n"
            "edgeprep: weakly connected components: 2, the largest kept\n"
            "edgeprep: nodes: 2\n"
            "edgeprep: edges: 1\n");
  // Without options the same file is reported as a multigraph with a loop.
  RunResult plain = run_prog("edgeprep", {in, d.path() + "/m"});
  // Without UNDIRECTED, b,a is an arc of its own, so only the second a,b counts as a repeat: 1
  // here against 2 above.
  EXPECT_NE(plain.err.find("edgeprep: self-loops kept: 1\n"), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("edgeprep: repeated edges kept: 1\n"), std::string::npos) << plain.err;
  // Declared nodes without edges are counted.
  RunResult iso = run_prog("edgeprep", {"-", d.path() + "/m"}, "*Vertices 4\n*Edges\n1 2\n");
  // Vertices 3 and 4 have no edge. The text searched for ends in a blank, which pins the number 2
  // but leaves the rest of the line open.
  EXPECT_NE(iso.err.find("edgeprep: isolated nodes: 2 "), std::string::npos) << iso.err;
  // Isolated nodes keep their place in the map. The names are the Pajek vertex numbers, one above
  // the ids.
  EXPECT_EQ(read_file(d.path() + "/m"), "0 1\n1 2\n2 3\n3 4\n");
}

// One rejected run, started the same way as an accepted one. The status and the full standard
// error are compared, and no output of either kind may appear.
struct Bad {
  const char* what;
  std::vector<std::string> keywords;
  std::string input;
  // In this table 7 goes with input whose content is refused, and 1 with keywords that are wrong
  // or do not fit the file.
  int status;
  std::string message;  // the whole of standard error
};

const Bad kBad[] = {
    {"one field", {}, "a,b\nc\n", 7,
     "edgeprep: input line 2: only one field: the fields of this file are separated by commas\n"},
    {"a weight that is no number", {}, "a b 1\n# c\nb c x\n", 7,
     "edgeprep: input line 3: the weight 'x' is not a number\n"},
    {"a line without its weight", {}, "a b 1\nb c\n", 7,
     "edgeprep: input line 2: no weight: the weights are in column 3, this line has 2 fields\n"},
    {"an open quote", {}, "a,b\na,\"b\n", 7, "edgeprep: input line 2: a quote that does not close on its line\n"},
    {"an empty name", {}, "a,b\n,b\n", 7, "edgeprep: input line 2: an empty node name\n"},
    {"GML list not closed", {}, "graph [\n node [ id 1 ]\n node [ id 2\n", 7,
     "edgeprep: input line 3: GML: the list opened here does not close\n"},
    {"GML edge to no node", {}, "graph [\n node [ id 1 ]\n edge [ source 1 target 2 ]\n]\n", 7,
     "edgeprep: input line 3: GML: the edge's target '2' is no node\n"},
    {"GML node without id", {}, "graph [\n node [ label \"x\" ]\n]\n", 7,
     "edgeprep: input line 2: GML: a node without an id\n"},
    {"GML id twice", {}, "graph [\n node [ id 1 ]\n node [ id 1 ]\n]\n", 7,
     "edgeprep: input line 3: GML: the node id '1' is used twice\n"},
    {"GML weight that is no number", {}, "graph [ node [ id 1 ]\n edge [ source 1 target 1 weight \"x\" ] ]\n", 7,
     "edgeprep: input line 2: GML: the weight 'x' is not a number\n"},
    {"GraphML not well formed", {}, "<graphml>\n<graph>\n<node id=\"a\">\n</graph></graphml>\n", 7,
     "edgeprep: input line 4: GraphML: mismatched tag\n"},
    {"GraphML weight that is no number", {},
     "<graphml><key id=\"k\" for=\"edge\" attr.name=\"weight\"/><graph>\n"
     "<edge source=\"a\" target=\"b\"><data key=\"k\">heavy</data></edge></graph></graphml>\n",
     7, "edgeprep: input line 2: GraphML: the weight 'heavy' is not a number\n"},
    {"GraphML node without an id", {}, "<graphml><graph>\n<node/></graph></graphml>\n", 7,
     "edgeprep: input line 2: GraphML: a node without an id\n"},
    {"GraphML edge without a target", {}, "<graphml><graph>\n\n<edge source=\"a\"/></graph></graphml>\n", 7,
     "edgeprep: input line 3: GraphML: an edge without a source or a target\n"},
    {"Pajek vertex out of range", {}, "*Vertices 2\n*Edges\n1 3\n", 7,
     "edgeprep: input line 3: Pajek: '3' is not a vertex number from 1 to 2\n"},
    {"Pajek matrix", {}, "*Vertices 2\n*Matrix\n0 1\n1 0\n", 7,
     "edgeprep: input line 2: Pajek: a *Matrix section is not read: write the graph as *Edges or *Arcs\n"},
    {"Matrix Market short", {}, "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 2 1\n2 3 1\n", 7,
     "edgeprep: input line 4: Matrix Market: the file ends after 2 of the 3 entries of the size line\n"},
    {"Matrix Market outside", {}, "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 3 1\n", 7,
     "edgeprep: input line 3: Matrix Market: the entry lies outside the 2 x 2 matrix\n"},
    {"Matrix Market array", {}, "%%MatrixMarket matrix array real general\n2 2\n1\n0\n0\n1\n", 7,
     "edgeprep: input line 1: Matrix Market: a dense array holds no edge list: only coordinate files are read\n"},
    {"NUMERIC on names", {"NUMERIC"}, "1 2\n2 x\n", 7,
     "edgeprep: NUMERIC: the node name 'x' is not an integer\n"},
    {"unknown keyword", {"MERGED"}, "a b\n", 1, "edgeprep: unknown keyword 'MERGED' (see edgeprep --help)\n"},
    {"FORMAT without a name", {"FORMAT"}, "a b\n", 1,
     "edgeprep: FORMAT needs one of EDGES, GML, GRAPHML, PAJEK, MM\n"},
    {"WEIGHT without a header", {"WEIGHT", "w"}, "a b 1\n", 1,
     "edgeprep: WEIGHT w: the file has no header naming its columns\n"},
    {"WEIGHT on a node column", {"WEIGHT", "2"}, "a b 1\n", 1, "edgeprep: WEIGHT 2: that column holds the nodes\n"},
    {"WEIGHT on a Pajek file", {"WEIGHT", "w"}, "*Vertices 2\n*Edges\n1 2 3\n", 1,
     "edgeprep: WEIGHT w: a Pajek file has its weights in the third field of an entry\n"},
    {"GML name with a line break", {}, "graph [\n node [ id 1 label \"a\nb\" ]\n]\n", 7,
     "edgeprep: input line 2: GML: a node name with a line break cannot stand in the map\n"},
    {"WEIGHT no GML edge has", {"WEIGHT", "cost"},
     "graph [ node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 ] ]\n", 1,
     "edgeprep: WEIGHT cost: no edge has that attribute\n"},
};

// The message alone would not show that output was held back, so each row also requires an empty
// standard output and no map file.
TEST(Edgeprep, BadInputNamesTheLineAndWritesNothing) {
  TempDir d;
  for (const Bad& c : kBad) {
    SCOPED_TRACE(c.what);
    const std::string map = d.path() + "/map.txt";
    std::vector<std::string> args = {"-", map};
    args.insert(args.end(), c.keywords.begin(), c.keywords.end());
    RunResult r = run_prog("edgeprep", args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    // The map is not removed between rows. If one row wrote it, the rows after it would fail this
    // check too, so the first failing row is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(map)) << "a map written for a rejected input";
  }
}

// The map path is an existing directory, so opening it for writing fails. Standard output must
// still be empty: the edges may not go out when the map that explains their ids cannot be opened.
TEST(Edgeprep, AMapThatCannotBeWritten) {
  TempDir d;
  RunResult r = run_prog("edgeprep", {"-", d.path()}, "a b\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error opening file " + d.path() + ": Is a directory\n");
}

// The batched lookups of the edge-list reader against the plain numbering
// (a hash map, one name after another): thousands of lines, so that names
// recur across batches and the table grows several times in the middle of
// batches.
TEST(Edgeprep, BatchedLookupsNumberAsThePlainLoop) {
  std::mt19937 rng(26);
  // The pool size sets how often a lookup finds its name. With 3 there are at most 9 distinct
  // names and nearly every lookup is a hit; with 20000 new names keep arriving through all 30000
  // lines.
  for (int names : {3, 700, 20000}) {
    std::string text = "source,target\n";
    std::vector<std::string> a, b;
    for (int e = 0; e < 30000; ++e) {
      // About one source in three carries the long suffix, so "n5" and "n5-long-suffix-of-a-name"
      // are different nodes that share their first bytes. The prefixes n and m keep the source and
      // target names apart.
      a.push_back("n" + std::to_string(rng() % names) + (rng() % 3 ? "" : "-long-suffix-of-a-name"));
      b.push_back("m" + std::to_string(rng() % names));
      text += a.back() + "," + b.back() + "\n";
    }
    PrepGraph g;
    // The reader is called directly, without format detection or clean-up, so g holds the ids
    // exactly as the batched lookups assigned them.
    read_delimited(text.data(), text.size(), PrepOptions{}, g);
    std::unordered_map<std::string, std::uint32_t> id;
    std::vector<std::string> order;
    // The reference numbering: a known name returns its id, a new one takes the next. The name is
    // appended before the id is computed, so the first name gets 1 - 1 = 0 and order[i] is the
    // name with id i.
    auto num = [&](const std::string& s) {
      auto it = id.find(s);
      if (it != id.end()) return it->second;
      order.push_back(s);
      return id[s] = (std::uint32_t)order.size() - 1;
    };
    // The sizes must agree before g.I is indexed below. The header line adds no edge, so there is
    // one entry for each generated line.
    ASSERT_EQ(g.I.size(), a.size());
    for (std::size_t e = 0; e < a.size(); ++e) {
      // The two declarators are evaluated left to right, so a new source is numbered before a new
      // target of the same line. Passing both calls as arguments of one function would leave that
      // order open and could swap the ids.
      const std::uint32_t u = num(a[e]), v = num(b[e]);
      // A single wrong id usually shifts the ones that follow, so the comparison stops at the
      // first mismatch and names its edge.
      ASSERT_EQ(g.I[e], u) << e;
      ASSERT_EQ(g.J[e], v) << e;
    }
    ASSERT_EQ(g.names.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(std::string(g.names[i]), order[i]);
  }
}

// LARGEST STRONG against mutual reachability by breadth-first search, on
// random directed graphs: the same node set is kept (the first largest
// component, by its first node, on a tie).
TEST(Edgeprep, LargestStrongComponentIsMutualReachability) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    // Between 2 and 41 nodes and from 0 to 3N - 1 edges: from graphs where every node is its own
    // component to graphs with large cycles. Endpoints are drawn independently, so loops and
    // repeats occur.
    const std::uint32_t N = 2 + rng() % 40;
    const std::size_t K = rng() % (3 * N);
    PrepGraph g;
    // Each name is the node's original number in decimal. It is what identifies the kept nodes
    // after clean_graph has renumbered them.
    for (std::uint32_t v = 0; v < N; ++v) g.names.push_back(g.own(std::to_string(v)));
    for (std::size_t e = 0; e < K; ++e) {
      g.I.push_back(rng() % N);
      g.J.push_back(rng() % N);
    }
    // Needed for the strong option to mean anything here: on an undirected graph the strong
    // component is the weak one.
    g.directed = 1;
    // Reachability from every node.
    std::vector<std::vector<char>> reach(N, std::vector<char>(N, 0));
    // One breadth-first search per start node, scanning the full edge list for every node taken
    // from the queue. This is slow but simple, and cheap enough at these sizes. It has to run
    // before clean_graph, which changes g.
    for (std::uint32_t s0 = 0; s0 < N; ++s0) {
      std::queue<std::uint32_t> q;
      q.push(s0);
      // Every node reaches itself, so the component built for a node below is never empty and its
      // front() is valid.
      reach[s0][s0] = 1;
      while (!q.empty()) {
        const std::uint32_t v = q.front();
        q.pop();
        for (std::size_t e = 0; e < K; ++e)
          if (g.I[e] == v && !reach[s0][g.J[e]]) reach[s0][g.J[e]] = 1, q.push(g.J[e]);
      }
    }
    std::vector<std::uint32_t> best;
    for (std::uint32_t v = 0; v < N; ++v) {
      std::vector<std::uint32_t> comp;
      for (std::uint32_t w = 0; w < N; ++w)
        if (reach[v][w] && reach[w][v]) comp.push_back(w);
      // comp is filled in ascending order, so only the smallest node of a component passes the
      // first test and each component is considered once. The strict comparison keeps the earlier
      // one on a tie: with {0,3} and {1,2}, best stays {0,3}.
      if (comp.front() == v && comp.size() > best.size()) best = comp;
    }
    PrepOptions opt;
    opt.keep = PrepKeep::strong;
    clean_graph(g, opt);
    // Both lists are in order: the names by their new ids, the expected ones by their old numbers.
    // Equality therefore also requires that the kept nodes keep their relative order.
    std::vector<std::string> kept(g.names.begin(), g.names.end()), want;
    for (std::uint32_t v : best) want.push_back(std::to_string(v));
    EXPECT_EQ(kept, want) << "round " << round;
    // The edges left must use the new ids. An edge that leads out of the kept component, or still
    // has an old number, could point past the end of the names.
    for (std::size_t e = 0; e < g.I.size(); ++e) ASSERT_TRUE(g.I[e] < kept.size() && g.J[e] < kept.size());
  }
}

}  // namespace

// The reader, the clean-up and the writers on 2, 3 and 7 threads against
// one thread, on random delimited lists of every kind: separators, names of
// 1 to 300 bytes (quoted, with doubled quotes), repeats and loops, comments,
// blank lines, a header, weights, CRLF, no final newline. Every input is
// sent through the threads, however small.
namespace {

// The shape of one generated list. A sep of ' ' stands for runs of blanks and tabs; any other
// character is used as a single separator.
struct ListKind {
  const char* what;
  char sep;
  bool header, crlf, last_newline, weights, quotes;
};

// Builds a list of the given kind. The line count includes the comments and blank lines scattered
// among the edges, about one line in ten, so the number of edges is usually lower than lines.
std::string random_list(std::mt19937& rng, const ListKind& k, int lines) {
  // For blanks, one draw fixes the separator for the whole text: a single blank, or blank, tab,
  // blank.
  const std::string sep = k.sep == ' ' ? (rng() % 2 ? " " : " \t ") : std::string(1, k.sep);
  const char* eol = k.crlf ? "\r\n" : "\n";
  std::vector<std::string> pool;
  for (int i = 0; i < 400; ++i) {
    // Every 50th name, 8 of the 400, has 250 to 299 bytes; the others have 1 to 12. The first is
    // at index 0 and so among the 40 names that are drawn most often.
    const std::size_t len = i % 50 == 0 ? 250 + rng() % 50 : 1 + rng() % 12;
    std::string s;
    for (std::size_t c = 0; c < len; ++c) s += (char)('a' + rng() % 26);
    pool.push_back(s);
  }
  auto name = [&] {
    // Three draws in four stay within the first 40 names, so pairs recur and the merging options
    // have work to do; the rest range over all 400.
    const std::string& s = pool[rng() % (rng() % 4 ? 40 : pool.size())];
    // In a quoted kind two names in three still go out bare. The same name then appears both as
    // abc and as "abc", and the reader must take them for one node.
    if (!k.quotes || rng() % 3) return s;
    return rng() % 2 ? "\"" + s + "\"" : "\"" + s + "\"\"q\"";  // the second: s"q
  };
  // The text opens with a comment, so a header is never on the first line and has to be found
  // after the comment is skipped. It also means the text is never empty, even for 0 lines.
  std::string t = "# made for a test" + std::string(eol);
  if (k.header) t += std::string("source") + sep + "target" + (k.weights ? sep + "weight" : "") + eol;
  for (int l = 0; l < lines; ++l) {
    // Four values in forty give a comment or a blank line. The continue applies to the for loop,
    // so such a line gets no edge.
    switch (rng() % 40) {
      case 0: t += std::string("% a comment") + eol; continue;
      case 1: t += std::string("  # indented") + eol; continue;
      case 2: t += std::string("// another") + eol; continue;
      case 3: t += eol; continue;
      default: break;
    }
    const std::string a = name();
    // A loop copies the text of a with its quoting, so both fields are identical.
    const std::string b = rng() % 20 ? name() : a;  // a loop now and then
    t += a + sep + b;
    // Weights of mixed magnitude, so that a sum in another order differs.
    if (k.weights) t += sep + std::to_string((int)(rng() % 1000) - 200) + ".37e" + std::to_string((int)(rng() % 9) - 4);
    t += eol;
  }
  // Removes the whole line end, two bytes for CRLF, so that no lone carriage return stays behind
  // on the last line.
  if (!k.last_newline) t.resize(t.size() - std::strlen(eol));
  return t;
}

struct Outcome {
  std::string edges, map, report;
  bool operator==(const Outcome&) const = default;
};

// Runs reading, clean-up and writing within the test process, where the thread count and the size
// threshold can be set directly. The report is printed after the edges because repeats may be
// counted only while the edges are written.
Outcome prep_in_process(const std::string& text, const PrepOptions& opt) {
  PrepGraph g;
  read_any(text.data(), text.size(), opt, g);
  const PrepReport r = clean_graph(g, opt);
  FILE* e = std::tmpfile();
  FILE* m = std::tmpfile();
  FILE* rep = std::tmpfile();
  write_edges(e, g);
  write_map(m, g);
  print_report(rep, g, r, opt);
  // The streams are read back before they are closed, since closing a tmpfile() deletes it.
  Outcome o{stream_text(e), stream_text(m), stream_text(rep)};
  std::fclose(e);
  std::fclose(m);
  std::fclose(rep);
  return o;
}

}  // namespace

// Five kinds, four lengths and six option sets, each run on one thread and then compared with 2, 3
// and 7 threads: 360 comparisons.
TEST(Edgeprep, EveryThreadCountGivesTheBytesOfOne) {
  const ListKind kinds[] = {
      {"CSV, header, weights, quotes", ',', true, false, true, true, true},
      {"TSV, CRLF, no last newline", '\t', false, true, false, false, true},
      {"semicolons, weights, no last newline", ';', false, false, false, true, false},
      {"runs of blanks, header", ' ', true, false, true, false, false},
      {"runs of blanks, CRLF, weights", ' ', false, true, true, true, false},
  };
  std::vector<std::vector<std::string>> option_sets = {
      {}, {"NOLOOPS"}, {"MERGE"}, {"MERGE", "SUM"}, {"UNDIRECTED", "NOLOOPS", "LARGEST"}, {"UNDIRECTED", "MERGE", "SUM"},
  };
  std::mt19937 rng(2626);
  // The threshold is a global that other tests in this process share, so it is put back at the
  // end. The loops use EXPECT and not ASSERT: an ASSERT would return from the test and skip the
  // restore.
  const std::size_t saved = prep_parallel_min_bytes;
  prep_parallel_min_bytes = 0;
  for (const ListKind& k : kinds) {
    // With 0 or 1 line the text has fewer lines than 7 threads, so some threads find no line of
    // their own; 3000 lines give each of them a real share.
    for (int lines : {0, 1, 5, 3000}) {
      const std::string text = random_list(rng, k, lines);
      for (const std::vector<std::string>& words : option_sets) {
        std::vector<std::string> argv_s = {"edgeprep", "-", "m"};
        argv_s.insert(argv_s.end(), words.begin(), words.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of argv_s, so they are taken only after the last
        // insert; a later reallocation would leave them dangling. Parsing starts at index 3, after
        // the program name, the input and the map.
        for (std::string& s : argv_s) argv.push_back(s.data());
        const PrepOptions opt = parse_prep_options((int)argv.size(), argv.data(), 3);
        set_thread_count(1);
        const Outcome one = prep_in_process(text, opt);
        for (unsigned T : {2u, 3u, 7u}) {
          SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(lines) + " lines, " +
                       std::to_string(words.size()) + " keywords, " + std::to_string(T) + " threads");
          set_thread_count(T);
          const Outcome many = prep_in_process(text, opt);
          // The report is short and is printed on a difference. The edges and the map go through
          // EXPECT_TRUE, which reports only that they differ instead of printing thousands of
          // lines.
          EXPECT_EQ(many.report, one.report);
          EXPECT_TRUE(many.edges == one.edges);
          EXPECT_TRUE(many.map == one.map);
        }
      }
    }
  }
  set_thread_count(0);
  prep_parallel_min_bytes = saved;
}

// Through the program, on inputs large enough for the threads: a file (read
// through its mapping, whose pages the threads drop as they go) and a pipe,
// clean or with a bad line late in the file, which must still be the one
// named, with nothing written.
TEST(Edgeprep, LargeInputsOnThreadsAsOnOne) {
  std::mt19937 rng(77);
  std::string clean = "from,to,weight\n";
  for (int l = 0; l < 120000; ++l)
    clean += "node" + std::to_string(rng() % 20000) + ",\"n " + std::to_string(rng() % 5000) + "\"," +
             std::to_string(rng() % 100) + ".5\n";
  std::string bad = clean;
  // The start of a line roughly 1000 bytes before the end. A line has at most 24 bytes, so some
  // forty good lines still follow the bad one, and with several threads the error lies far from
  // where the first one begins.
  const std::size_t late = bad.rfind('\n', bad.size() - 1000) + 1;
  bad.insert(late, "a,b,heavy\n");
  TempDir d;
  const std::string map = d.path() + "/map.txt";
  // Without keywords the repeats are counted while the output is written.
  const std::vector<std::string> merge = {"MERGE", "SUM"}, none;
  for (const std::string* text : {&clean, &bad})
  for (const std::vector<std::string>* words : {&merge, &none}) {
    const std::string file = d.file("in.csv", *text);
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(text == &bad ? "bad" : "clean") + (pipe ? ", pipe" : ", file") +
                   (words->empty() ? "" : ", MERGE SUM"));
      std::vector<RunResult> runs;
      std::vector<std::string> maps;
      // The single-threaded run comes first, so runs[0] and maps[0] are the reference for the
      // others.
      for (const char* T : {"1", "2", "3", "7"}) {
        // The variable is set in the test's own environment, which the started program inherits;
        // it is removed after the loop so that later tests do not run with it.
        setenv("PLEXUS_THREADS", T, 1);
        // Without this, a map from the previous run could be mistaken for one written by this run,
        // and "(none)" would never be recorded for the bad input.
        std::filesystem::remove(map);
        std::vector<std::string> args = {pipe ? "-" : file, map};
        args.insert(args.end(), words->begin(), words->end());
        runs.push_back(run_prog("edgeprep", args, pipe ? *text : ""));
        maps.push_back(std::filesystem::exists(map) ? read_file(map) : "(none)");
      }
      unsetenv("PLEXUS_THREADS");
      if (text == &bad) {
        EXPECT_EQ(runs[0].status, 7);
        EXPECT_EQ(runs[0].err, "edgeprep: input line " + std::to_string(std::count(bad.begin(), bad.begin() + late, '\n') + 1) +
                                   ": the weight 'heavy' is not a number\n");
        EXPECT_EQ(runs[0].out, "");
        EXPECT_EQ(maps[0], "(none)");
      } else {
        EXPECT_EQ(runs[0].status, 0) << runs[0].err;
        // The comma closes the number, so the count must be exactly 120000; the header is not
        // counted as an edge.
        EXPECT_NE(runs[0].err.find("edgeprep: edges read: 120000,"), std::string::npos) << runs[0].err;
      }
      // For the bad input this also shows that no thread count leaves a map or any output: maps[0]
      // is "(none)" and runs[0].out is empty, and the others must equal them.
      for (std::size_t k = 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].status, runs[0].status);
        EXPECT_EQ(runs[k].err, runs[0].err);
        EXPECT_TRUE(runs[k].out == runs[0].out) << k;
        EXPECT_TRUE(maps[k] == maps[0]) << k;
      }
    }
  }
}

// A full disk under the output or the map, on threads as on one: the same
// message (the write's own errno) and status. Lines and names enough for
// several rounds of output chunks on 3 threads.
TEST(Edgeprep, WriteErrorsOnThreadsAsOnOne) {
  std::string text;
  // 150001 v names and 7919 w names make 157920 lines in the map, and the edge list has 300000.
  for (int l = 0; l < 300000; ++l) text += "v" + std::to_string(l % 150001) + ",w" + std::to_string(l % 7919) + "\n";
  TempDir d;
  const std::string file = d.file("in.csv", text);
  for (const bool map_full : {false, true}) {
    std::vector<RunResult> runs;
    for (const char* T : {"1", "3"}) {
      setenv("PLEXUS_THREADS", T, 1);
      RunOptions o;
      // On Linux /dev/full opens normally and fails each write with "No space left on device". The
      // error thus arises in writing, with status 5, and not in opening, which gives status 2.
      if (!map_full) o.stdout_path = "/dev/full";
      runs.push_back(run_prog("edgeprep", {file, map_full ? "/dev/full" : d.path() + "/map.txt"}, "", o));
    }
    unsetenv("PLEXUS_THREADS");
    // The single-threaded result is checked against fixed text first; otherwise two runs that fail
    // in the same wrong way would pass the comparison below.
    EXPECT_EQ(runs[0].status, 5) << map_full;
    EXPECT_EQ(runs[0].err, "Error writing output: No space left on device -- Exiting!!!\n") << map_full;
    EXPECT_EQ(runs[1].status, runs[0].status) << map_full;
    EXPECT_EQ(runs[1].err, runs[0].err) << map_full;
  }
}

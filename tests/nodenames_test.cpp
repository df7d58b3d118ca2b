// nodenames through its executable: names put back into the columns of the
// suite's outputs and in front of per-node lines, and the errors of a map
// or a stream that do not fit together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

// The name is all that follows the first blank, so "carol jr" checks that a blank inside a name
// survives. Labels must run 0, 1, 2 in order, one per line.
const std::string kMap = "0 alice\n1 bob\n2 carol jr\n";

struct Case {
  const char* what;
  std::vector<std::string> args;  // after the map
  std::string input, output;
};

// Fields outside the chosen columns pass through as they are: with "2-3", the line "x 0 1 2"
// becomes "x alice bob 2" and the last 2 stays a number. In LINES mode the position gives the
// node, so the second line, "1 2.5", is node 1 and becomes "bob 1 2.5"; its own first field is not
// looked up.
const Case kCases[] = {
    {"an edge list", {"1", "2"}, "0 1\n1 2 0.5\n", "alice bob\nbob carol jr 0.5\n"},
    {"one column only", {"2"}, "0 1\n1 2\n", "0 bob\n1 carol jr\n"},
    {"tagspread: its summary line stays", {"1"}, "### nc: 2 Q_max: 0.1 Epochs: 3\n0 1\n1 1\n2 2\n",
     "### nc: 2 Q_max: 0.1 Epochs: 3\nalice 1\nbob 1\ncarol jr 2\n"},
    {"mutualreach SHOW", {"2-"}, "2: 0 1\n1: 2\n", "2: alice bob\n1: carol jr\n"},
    {"a range of columns", {"2-3"}, "x 0 1 2\n", "x alice bob 2\n"},
    {"blanks and tabs kept", {"1", "3"}, "0  7\t2\n", "alice  7\tcarol jr\n"},
    {"no final newline", {"1"}, "2", "carol jr"},
    {"per node", {"LINES"}, "3\n1 2.5\n0\n", "alice 3\nbob 1 2.5\ncarol jr 0\n"},
    {"per node, fewer lines than nodes", {"lines"}, "3\n", "alice 3\n"},
};

TEST(Nodenames, PutsTheNamesBack) {
  TempDir d;
  const std::string map = d.file("map.txt", kMap);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {map};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("nodenames", args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(r.err, "");
  }
}

// A map edgeprep writes in the same pipeline is complete once the stream
// has ended: nodenames reads it only then.
TEST(Nodenames, ReadsTheMapAfterTheStream) {
  TempDir d;
  const std::string in = d.file("g.csv", "x,y\ny,z\n");
  // The shell starts all three programs at once and m is not there beforehand, so opening the map
  // at startup could fail or find it incomplete.
  ShellResult r = run_shell("cd '" + d.path() + "' && rm -f m && " + bin("edgeprep") + " g.csv m 2>/dev/null | " +
                            bin("kvec") + " - | " + bin("nodenames") + " m LINES");
  EXPECT_EQ(r.status, 0);
  // The edges x-y and y-z give y degree 2 and the two ends degree 1, one line per node in label
  // order.
  EXPECT_EQ(r.out, "x 1\ny 2\nz 1\n");
}

struct Bad {
  const char* what;
  std::string map;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string message;
};

const Bad kBad[] = {
    {"a label beyond the map", kMap, {"1", "2"}, "0 1\n1 3\n", 7,
     "nodenames: input line 2: the label 3 in column 2 is not in the map (3 nodes)\n"},
    {"more lines than nodes", kMap, {"LINES"}, "1\n1\n1\n1\n", 7,
     "nodenames: input line 4: line 4 stands for node 3, the map has 3 nodes\n"},
    {"a map line without a name", "0 a\n1\n", {"1"}, "0\n", 7,
     "nodenames: map line 2: a map line is a label, a blank and the name\n"},
    {"a label twice in the map", "0 a\n0 b\n", {"1"}, "0\n", 7,
     "nodenames: map line 2: the label 0 where 1 should stand: the labels of a map are 0, 1, 2, ... in order\n"},
    {"a gap in the map", "0 a\n2 b\n", {"1"}, "0\n", 7,
     "nodenames: map line 2: the label 2 where 1 should stand: the labels of a map are 0, 1, 2, ... in order\n"},
    {"no column", kMap, {"0"}, "", 1, "nodenames: argument 2: '0' is no column (1, 2-, 2-4) and not LINES\n"},
    {"a backward range", kMap, {"3-2"}, "", 1,
     "nodenames: argument 2: '3-2' is no column (1, 2-, 2-4) and not LINES\n"},
    {"both modes", kMap, {"1", "LINES"}, "", 1, "nodenames: LINES and column numbers exclude each other\n"},
};

TEST(Nodenames, BadMapOrStream) {
  TempDir d;
  for (const Bad& c : kBad) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {d.file("map.txt", c.map)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("nodenames", args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    // Nothing may be printed even when good lines come before the bad one, as with "0 1" ahead of
    // "1 3".
    EXPECT_EQ(r.out, "");
  }
  // A map that cannot be opened has its own status, 2, and the message carries the system's error
  // text.
  RunResult m = run_prog("nodenames", {d.path() + "/none", "1"}, "0\n");
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.err, "Error opening file " + d.path() + "/none: No such file or directory\n");
}

}  // namespace

// Warnings about input that the line rules read in a way a person would
// hardly mean: each case runs beside the input (or the arguments) written
// as the rules read it. Both runs print the same standard output and exit
// with the same status; the case's standard error is its warnings followed
// by exactly what the plain run prints there, and the plain run warns of
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "sidefiles.h"
#include "fail.h"

namespace {

// Rows are filled by position, so a new field belongs at the end with a default, as seed has; a
// field put in the middle would shift the values of the rows below.
struct Row {
  // Added to the message of a failed expectation, since the rows share one test and nothing else
  // there would tell which of them failed.
  const char* name;
  const char* program;
  std::vector<std::string> args;  // "@" names a file holding the input
  // Handed over through the file when the arguments hold "@", otherwise through the last argument
  // of run_prog. It is empty when the arguments carry the whole case, as in the row "reals".
  std::string input;
  // Because empty stands for "the same", a row cannot ask for a plain run without arguments.
  std::vector<std::string> plain_args;  // empty: the same arguments
  // Unlike plain_args this has no fallback: a row that varies only its arguments repeats its input
  // here, as the kKarateLike rows do, or the plain run would get empty input.
  std::string plain_input;
  // Compared byte for byte, so it holds the program's name, the line numbers, the order and the
  // final newline. An empty string demands that the case adds nothing to standard error.
  std::string warnings;
  // Null leaves the environment alone. When set, both runs of the row get the same seed, without
  // which their random draws, and so their outputs, could differ.
  const char* seed = nullptr;
};

// A triangle 0, 1, 2 with node 3 hanging from node 2. The nodes are thus 0 to 3, the range quoted
// by the row that starts from node 40. It stands above kRows because that table copies it while
// being initialised, in order of definition.
const std::string kKarateLike = "0 1\n1 2\n2 0\n2 3\n";

// Gives n copies of line end to end, and an empty string for n of 0 or less. The caller supplies
// the newline within line.
std::string lines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// The plain side states the value that the rules give, so it can be worked out by hand. 3000000000
// is cut to 32 bits: 3000000000 - 4294967296 = -1294967296. In "long comment" the first 255 bytes
// are "# " and 253 of the 270 zeros, leaving 17 zeros and " 5", the edge 0 5. In "long data line"
// the 4 bytes of "0 1 " and 251 zeros make exactly 255, leaving " 3 4". In "the cap", eight odd
// lines give five warnings and a count of 3.
const Row kRows[] = {
    {"header line", "kvec", {"-"}, "source target\n0 1\n1 2\n", {}, "0 0\n0 1\n1 2\n",
     "kvec: warning: input line 1: the first data line holds words, not numbers (a header?): "
     "read as the edge 0 0\n"},
    {"header after a comment", "kvec", {"-"}, "# made by hand\nfrom to\n0 1\n", {}, "0 0\n0 1\n",
     "kvec: warning: input line 2: the first data line holds words, not numbers (a header?): "
     "read as the edge 0 0\n"},
    {"KONECT comments", "kvec", {"@"}, "% sym unweighted\n% 3 3 3\n1 2\n2 3\n", {},
     "0 0\n0 3\n1 2\n2 3\n",
     "kvec: warning: input line 1: '%' does not begin a comment (only '#' as the first character "
     "of a line does): read as the edge 0 0\n"
     "kvec: warning: input line 2: '%' does not begin a comment (only '#' as the first character "
     "of a line does): read as the edge 0 3\n"},
    {"indented # and //", "kvec", {"-"}, "0 1\n  # c\n// c\n", {}, "0 1\n0 0\n0 0\n",
     "kvec: warning: input line 2: '#' after a blank does not begin a comment (only '#' as the "
     "first character of a line does): read as the edge 0 0\n"
     "kvec: warning: input line 3: '//' does not begin a comment (only '#' as the first "
     "character of a line does): read as the edge 0 0\n"},
    {"labels that are not plain integers", "kvec", {"-"}, "1.5 2\n12abc 3\n- 1\n4 b\n", {},
     "1 2\n12 3\n0 1\n4 0\n",
     "kvec: warning: input line 1: the label '1.5' is not a plain decimal integer: read as the "
     "edge 1 2\n"
     "kvec: warning: input line 2: the label '12abc' is not a plain decimal integer: read as the "
     "edge 12 3\n"
     "kvec: warning: input line 3: the label '-' is not a number: read as the edge 0 1\n"
     "kvec: warning: input line 4: the label 'b' is not a number: read as the edge 4 0\n"},
    {"tokens shown escaped and cut", "kvec", {"-"},
     "0 1\n2\t\x01 1\n" + std::string(50, 'w') + " 1\n", {}, "0 1\n2 1\n0 1\n",
     "kvec: warning: input line 2: the label '2\\t\\x01' is not a plain decimal integer: read "
     "as the edge 2 1\n"
     "kvec: warning: input line 3: the label '" + std::string(40, 'w') +
         "...' is not a number: read as the edge 0 1\n"},
    {"one label and a blank", "hopstats", {"-", "0"}, "0 1\n4 \n", {}, "0 1\n4 0\n",
     "hopstats: warning: input line 2: one label and a blank: the line end is taken for the "
     "second label, read as the edge 4 0\n"},
    {"weights that are not numbers", "kvec_w", {"-"}, "0 1 x\n1 2 2.5kg\n0 2 \n0 3 1e999\n", {},
     "0 1 0\n1 2 2.5\n0 2 0\n0 3 inf\n",
     "kvec_w: warning: input line 1: the weight 'x' is not a number: read as the edge 0 1 of "
     "weight 0\n"
     "kvec_w: warning: input line 2: the weight '2.5kg' is not a plain number: read as the edge "
     "1 2 of weight 2.5\n"
     "kvec_w: warning: input line 3: a blank at the end of the line: the line end is taken for "
     "the weight, read as the edge 0 2 of weight 0\n"
     "kvec_w: warning: input line 4: the weight '1e999' is beyond the range of a double: read "
     "as the edge 0 3 of weight inf\n"},
    {"a degree sequence with a header", "stubwire", {"-"}, "degree\n3\n1\n1\n1\n", {},
     "0\n3\n1\n1\n1\n",
     "stubwire: warning: input line 1: the first data line holds words, not numbers (a "
     "header?): read as the value 0\n",
     "3"},
    {"sequence values", "stubmulti", {"@"}, "2\n\n2.5\n% x\n3000000000\n", {},
     "2\n0\n2\n0\n-1294967296\n",
     "stubmulti: warning: input line 2: an empty line: read as the value 0\n"
     "stubmulti: warning: input line 3: the value '2.5' is not a plain decimal integer: read as "
     "the value 2\n"
     "stubmulti: warning: input line 4: '%' does not begin a comment (only a first token that "
     "begins with '#' does): read as the value 0\n"
     "stubmulti: warning: input line 5: the value '3000000000' does not fit in an int: read as "
     "the value -1294967296\n",
     "3"},
    {"fitted values", "tailgauge", {"-"}, "3\n\n5 x\nfive\n4\n", {}, "3\n0\n5\n0\n4\n",
     "tailgauge: warning: input line 2: an empty line: read as the value 0\n"
     "tailgauge: warning: input line 4: the value 'five' is not a number: read as the value 0\n",
     "3"},
    // Lines longer than the 255 bytes of a line: the rest is a line of its own.
    {"long comment", "kvec", {"-"}, "# " + std::string(270, '0') + " 5\n0 1\n", {}, "0 5\n0 1\n",
     "kvec: warning: input line 1: a comment longer than 255 bytes: its rest is read as a line "
     "of its own, as data unless it begins with '#'\n"},
    {"long data line", "kvec", {"-"}, "0 1 " + std::string(251, '0') + " 3 4\n", {}, "0 1\n3 4\n",
     "kvec: warning: input line 1: the line is longer than 255 bytes: its first 255 are read as "
     "the edge 0 1, and the rest is read as a line of its own\n"},
    // Arguments.
    {"node not a number", "hopstats", {"-", "abc"}, kKarateLike, {"-", "0"}, kKarateLike,
     "hopstats: warning: argument 2: 'abc' is not a number: read as 0\n"},
    {"node beyond an int", "hopstats", {"-", "3000000000"}, kKarateLike, {"-", "-1294967296"},
     kKarateLike, "hopstats: warning: argument 2: '3000000000' does not fit in an int: read as "
                  "-1294967296\n"},
    {"start that names no node", "brokerload", {"-", "40"}, kKarateLike, {"-", "1", "0"},
     kKarateLike,
     "brokerload: warning: argument 2: node 40 names no node of the graph (its nodes are 0 to "
     "3)\n"},
    {"reals", "fixnet", {"10abc", "1e999"}, "", {"10", "inf"}, "",
     "fixnet: warning: argument 1: '10abc' is not a plain decimal integer: read as 10\n"
     "fixnet: warning: argument 2: '1e999' is beyond the range of a double: read as inf\n",
     "1"},
    {"a count", "loopenum", {"-", "3x"}, kKarateLike, {"-", "3"}, kKarateLike,
     "loopenum: warning: argument 2: '3x' is not a plain decimal integer: read as 3\n"},
    // Five lines are shown, the rest counted at the end of the input.
    {"the cap", "kvec", {"-"}, "0 1\n" + lines("% x\n", 8), {}, "0 1\n" + lines("0 0\n", 8),
     lines("", 0) +
         "kvec: warning: input line 2: '%' does not begin a comment (only '#' as the first "
         "character of a line does): read as the edge 0 0\n"
         "kvec: warning: input line 3: '%' does not begin a comment (only '#' as the first "
         "character of a line does): read as the edge 0 0\n"
         "kvec: warning: input line 4: '%' does not begin a comment (only '#' as the first "
         "character of a line does): read as the edge 0 0\n"
         "kvec: warning: input line 5: '%' does not begin a comment (only '#' as the first "
         "character of a line does): read as the edge 0 0\n"
         "kvec: warning: input line 6: '%' does not begin a comment (only '#' as the first "
         "character of a line does): read as the edge 0 0\n"
         "kvec: warning: 3 more lines like these\n"},
    // Results on standard error come after the warnings, unmixed.
    {"tagspread epochs", "tagspread", {"ASYNC", "-", "3"}, "0 1\n1 2\n2 0\n% x\n", {},
     "0 1\n1 2\n2 0\n0 0\n",
     "tagspread: warning: input line 4: '%' does not begin a comment (only '#' as the first "
     "character of a line does): read as the edge 0 0\n",
     "5"},
    {"triad_w per-node detail", "triad_w", {"-", "SHOW"}, "0 1 1\n1 2 x\n2 0 1\n", {},
     "0 1 1\n1 2 0\n2 0 1\n",
     "triad_w: warning: input line 2: the weight 'x' is not a number: read as the edge 1 2 of "
     "weight 0\n"},
    {"stubwire passes", "stubwire", {"-", "0"}, "2\n2\n2\n2 \n1.0\n1\n", {}, "2\n2\n2\n2\n1\n1\n",
     "stubwire: warning: input line 5: the value '1.0' is not a plain decimal integer: read as "
     "the value 1\n",
     "7"},
    // ALL prints four components and warns once.
    {"reachsets warns once for ALL", "reachsets", {"@", "0"}, "0 1\n1 2\n% x\n", {},
     "0 1\n1 2\n0 0\n",
     "reachsets: warning: input line 3: '%' does not begin a comment (only '#' as the first "
     "character of a line does): read as the edge 0 0\n"},
    // What people write and mean as read: no warning.
    {"plain input", "kvec_w", {"-"},
     "# comment\n0 1\r\n+3   007 1e-3\n2 1 -2.5\n4 0 .5 extra\n1 2\t\n000000012 1 2\n", {},
     "# comment\n0 1\r\n+3   007 1e-3\n2 1 -2.5\n4 0 .5 extra\n1 2\t\n000000012 1 2\n", ""},
    {"plain sequence", "stubwire", {"-"}, "  # degrees\n2\r\n+1\n1 with a note\n", {},
     "  # degrees\n2\r\n+1\n1 with a note\n", "", "3"},
    {"plain arguments", "brokerload", {"-", "+1", "-1"}, kKarateLike, {}, kKarateLike, ""},
};

// Runs one side of a row. The arguments are taken by value because "@" is overwritten below, while
// the row itself stays as it is in the table.
RunResult run_row(const TempDir& d, const Row& row, std::vector<std::string> args,
                  const std::string& input, const char* file) {
  std::string in = input;
  for (std::string& a : args)
    if (a == "@") {
      // Writes from input, not from in, which is cleared just below; a second "@" would therefore
      // still get the full text.
      a = d.file(file, input);
      // With the text in a file, nothing is left to pass directly, so a program that read the
      // wrong source would find no data and give other results.
      in.clear();
    }
  // The programs that draw read their seed from the environment.
  if (row.seed) setenv("PLEXUS_SEED", row.seed, 1);
  RunResult r = run_prog(row.program, args, in);
  // Removes the seed again so that a later row with a null seed does not inherit it.
  if (row.seed) unsetenv("PLEXUS_SEED");
  return r;
}

// The expectations do not stop the loop, so one run reports the failures of several rows at once.
TEST(Warnings, SameResultsAsThePlainInput) {
  TempDir d;
  for (const Row& row : kRows) {
    // The two runs share one directory, and the file names "case" and "plain" keep their inputs
    // apart.
    const RunResult r = run_row(d, row, row.args, row.input, "case");
    const RunResult p =
        run_row(d, row, row.plain_args.empty() ? row.args : row.plain_args, row.plain_input, "plain");
    EXPECT_EQ(r.out, p.out) << row.name;
    // The statuses are compared with each other, not with 0, so a row may also cover a run that
    // ends with another status.
    EXPECT_EQ(r.status, p.status) << row.name;
    // Fixes the order as well as the text: the warnings come first, then whatever the program
    // itself writes there, such as the epochs of tagspread. A warning printed among those results
    // would fail here.
    EXPECT_EQ(r.err, row.warnings + p.err) << row.name;
    // Needed beside the comparison above, where a warning given by both runs would cancel out
    // through p.err. For the rows whose two inputs are the same, such as "plain input", this is
    // the check that shows no warning was printed.
    EXPECT_EQ(p.err.find(": warning: "), std::string::npos) << row.name << ": " << p.err;
  }
}

// The side-file readers that no program calls warn too, inside a program.
// Each runs in a child process, with the name set, and exits 0 when the
// values are those of the line rules.
void read_stub_file() {
  // Warnings are printed only once a name is set, and they begin with it.
  set_program_name("prog");
  std::vector<int> stubs;
  FILE* f = text_stream("# a b\n1 2\n");
  read_stubs(f, stubs);
  // The two lines hold five words but must give four stubs, the first two being 0. The size is
  // tested first, so the elements are not touched when too few were read. The outcome leaves the
  // child as its exit status.
  std::exit(stubs.size() == 4 && stubs[0] == 0 && stubs[1] == 0 ? 0 : 1);
}
void read_partition_file() {
  set_program_name("prog");
  // 9 is none of the expected values, so an entry that the reader leaves untouched fails the
  // check.
  int part[3] = {9, 9, 9};
  FILE* f = text_stream(" # x\n1 1\n2 two\n");
  read_partition(f, 3, part);
  // Node 0 comes from the '#' and its group from 'x', both read as 0; the last line puts node 2 in
  // group 0 because 'two' is not a number.
  std::exit(part[0] == 0 && part[1] == 1 && part[2] == 0 ? 0 : 1);
}
void read_distribution_file() {
  set_program_name("prog");
  std::vector<int> d, s;
  std::vector<double> v;
  FILE* f = text_stream("k n p\n2 5 0.25%\n");
  read_deg_distr(f, d, s, v);
  // The header line counts as an entry, so "0.25%" lands at index 1. Testing for equality is exact
  // here, since 0.25 is a power of two.
  std::exit(d.size() == 2 && d[0] == 0 && v[1] == 0.25 ? 0 : 1);
}

// Standard error is matched as a regular expression, hence the escaped parentheses and question
// marks. The anchors at both ends rule out further output, so the good line "1 1" of the
// partition, for example, must stay silent. The name set in a child does not reach this process,
// which the next test relies on.
TEST(Warnings, SideFileReaders) {
  EXPECT_EXIT(read_stub_file(), testing::ExitedWithCode(0),
              "^prog: warning: input line 1: '#' does not begin a comment \\(a stub file has no "
              "comments\\): read as the number 0\n$");
  EXPECT_EXIT(read_partition_file(), testing::ExitedWithCode(0),
              "^prog: warning: input line 1: '#' after a blank does not begin a comment \\(only "
              "'#' as the first character of a line does\\): read as the node 0\n"
              "prog: warning: input line 3: the group 'two' is not a number: read as the group "
              "0\n$");
  EXPECT_EXIT(read_distribution_file(), testing::ExitedWithCode(0),
              "^prog: warning: input line 1: the first data line holds words, not numbers \\(a "
              "header\\?\\): read as the degree 0\n"
              "prog: warning: input line 2: the value '0.25%' is not a plain number: read as the "
              "value 0.25\n$");
}

// The library run in process, without a program's name, prints nothing.
TEST(Warnings, NoneOutsideAProgram) {
  // Must precede the read, or a warning would go to the real standard error unseen.
  testing::internal::CaptureStderr();
  std::vector<int> kvec;
  FILE* f = text_stream("degree\n% x\n");
  // Neither line is a number, yet both count as values: without a name the reading is the same and
  // only the warnings are absent.
  EXPECT_EQ(read_kvec(f, kvec), 2);
  std::fclose(f);
  // Also ends the capture, so that later output reaches standard error again.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

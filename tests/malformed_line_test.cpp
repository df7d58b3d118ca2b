// A malformed input line: the error line of the check, then the line that
// says where and why ("PROG: input line L: REASON"), status 7 and nothing
// on standard output. Through the programs, on standard input and on files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "textin.h"

namespace {

// Bad input is tested at two levels. The table kRows drives the built programs through run_prog
// and compares status, standard output and standard error exactly. The other two tests call the
// library directly: one asks malformed_reason about a line fetched by LineReader, the last lets
// fatal_malformed_line end the process inside a death test. The reasons are pinned word for word
// at both levels, so rewording one in the library means changing it here as well.
const std::string kFirst = "Error in ../utils/edge_rules.h at line 30 -- Exiting!!!\n";
// Of the edge rows, only the one whose input stops in blanks with no newline after them expects
// number 30. The same kind of line closed by a newline, "0 1\n   \n", expects 31.
const std::string kSecond = "Error in ../utils/edge_rules.h at line 31 -- Exiting!!!\n";
const std::string kSequence = "Error in ../utils/sidefiles.cpp at line 28 -- Exiting!!!\n";
// What follows byte 255 is judged as a separate line: a leftover "\n" gives "an empty line", a
// leftover "7\n" gives "only one label". The number reported is still that of the long line, 2 and
// 1 in the two rows that use this.
const std::string kLong(251, 'x');  // "1 2 " and this: a line of 255 bytes

struct Row {
  const char* program;
  std::vector<std::string> args;  // "-" reads `input`; "@" names a file holding it
  std::string input;
  // The whole of standard error, both lines with their newlines, so one extra message fails the
  // row.
  std::string err;
};

// The row with the NUL byte passes the length 9 explicitly, since a string built from the bare
// literal would stop at the NUL and lose " 4\n".
const Row kRows[] = {
    {"kvec", {"-"}, "0 1\n1\n", kSecond + "kvec: input line 2: only one label\n"},
    {"kvec", {"-"}, "0 1\n\n2 3\n", kSecond + "kvec: input line 2: an empty line\n"},
    {"kvec", {"-"}, "0 1\n   \n", kSecond + "kvec: input line 2: a line of blanks only\n"},
    {"kvec", {"-"}, "0 1\n1 2\n  ", kFirst + "kvec: input line 3: a line of blanks only\n"},
    {"kvec", {"@"}, "# SNAP\n0\t1\n",
     kSecond + "kvec: input line 2: a tab is not a separator: separate the labels by spaces\n"},
    {"kvec", {"-"}, "0,1\n",
     kSecond + "kvec: input line 1: a comma is not a separator: separate the labels by spaces\n"},
    {"kvec", {"-"}, "0;1\n",
     kSecond +
         "kvec: input line 1: a semicolon is not a separator: separate the labels by spaces\n"},
    {"kvec", {"-"}, "%\n1 2\n",
     kSecond + "kvec: input line 1: '%' does not begin a comment: only '#' as the first "
               "character of a line does\n"},
    {"kvec", {"-"}, "1 2\n  #\n",
     kSecond + "kvec: input line 2: '#' begins a comment only as the first character of a "
               "line, with no blank before it\n"},
    {"kvec", {"-"}, "1 2\r\n\r\n",
     kSecond + "kvec: input line 2: a carriage return alone: the line ends of this file are "
               "DOS ones (remove them with tr -d '\\r')\n"},
    {"kvec", {"-"}, std::string("1 2\n3\0 4\n", 9),
     kSecond + "kvec: input line 2: a NUL byte ends the line too soon\n"},
    {"kvec", {"-"}, "1 2\n1 2 " + kLong + "\n",
     kSecond + "kvec: input line 2: the line is longer than 255 bytes, so its rest is read as "
               "a line of its own: an empty line\n"},
    {"kvec", {"-"}, "1 2 " + kLong + "7\n",
     kSecond + "kvec: input line 1: the line is longer than 255 bytes, so its rest is read as "
               "a line of its own: only one label\n"},
    // Every program that reads a graph names itself.
    {"kvec_w", {"@"}, "0 1 2.5\n1\n", kSecond + "kvec_w: input line 2: only one label\n"},
    {"triad_w", {"@"}, "0 1 1\n\n", kSecond + "triad_w: input line 2: an empty line\n"},
    {"tagspread", {"ASYNC", "-"}, "0 1\n1\t2\n",
     kSecond + "tagspread: input line 2: a tab is not a separator: separate the labels by "
               "spaces\n"},
    {"loopenum", {"@"}, "0 1\n1 2\n2\n", kSecond + "loopenum: input line 3: only one label\n"},
    {"latentlink", {"-"}, "0 1\n5\n", kSecond + "latentlink: input line 2: only one label\n"},
    {"hopstats", {"@", "0"}, "0 1\n5\n", kSecond + "hopstats: input line 2: only one label\n"},
    {"swapnull", {"-"}, "0 1\n1,2\n",
     kSecond + "swapnull: input line 2: a comma is not a separator: separate the labels by spaces\n"},
    {"kvec_io", {"-"}, "0 1\n5\n", kSecond + "kvec_io: input line 2: only one label\n"},
    {"assort_r", {"@", "DIR"}, "0 1\n5\n", kSecond + "assort_r: input line 2: only one label\n"},
    {"clust_k", {"@", "W"}, "0 1 1\n\n", kSecond + "clust_k: input line 2: an empty line\n"},
    {"hopall", {"@"}, "0 1\n5\n", kSecond + "hopall: input line 2: only one label\n"},
    {"coreness", {"-", "SHELLS"}, "0 1\n\n", kSecond + "coreness: input line 2: an empty line\n"},
    // Degree sequences: an empty line is the value 0; only a line without
    // any text fails.
    {"stubwire", {"-"}, "1\n1\n   ", kSequence + "stubwire: input line 3: a line of blanks only\n"},
    {"stubmulti", {"@"}, "2\n   ", kSequence + "stubmulti: input line 2: a line of blanks only\n"},
};

TEST(MalformedLine, SaysWhereAndWhy) {
  TempDir d;
  for (const Row& row : kRows) {
    // The table is const and "@" is a placeholder, so the path is put into a copy.
    std::vector<std::string> args = row.args;
    std::string input = row.input;
    for (std::string& a : args)
      if (a == "@") {
        // The text comes from row.input and not from the local copy, which the next statement
        // empties.
        a = d.file("graph.txt", row.input);
        // With standard input empty, the expected message can only come from reading the file.
        input.clear();
      }
    RunResult r = run_prog(row.program, args, input);
    // EXPECT and not ASSERT, so one failing row does not hide the rest; program and input are
    // printed because the rows share these lines.
    EXPECT_EQ(r.status, 7) << row.program << " " << row.input;
    EXPECT_EQ(r.out, "") << row.program << " " << row.input;
    EXPECT_EQ(r.err, row.err) << row.program << " " << row.input;
  }
}

// The readers that no program calls give their reasons too.
TEST(MalformedLine, ReasonsOfTheSideFileFormats) {
  struct Case {
    std::string text;
    // How many values count as read before the line failed. It does not settle the reason alone:
    // "4\n" and "4\t5 0.5\n" both pass 1, yet the first is "only one value" and the second blames
    // the tab.
    int found;
    // Selects the wording: for a lone value, distribution, stubs and partition each give a
    // different sentence.
    LineFormat format;
    const char* reason;
  };
  const Case cases[] = {
      {"4\n", 1, LineFormat::distribution,
       "only one value: a line holds a degree, a number and a value"},
      {"4 5\n", 2, LineFormat::distribution,
       "only two values: a line holds a degree, a number and a value"},
      {"4\t5 0.5\n", 1, LineFormat::distribution,
       "a tab is not a separator: separate the values by spaces"},
      {"7\n", 1, LineFormat::stubs, "only one number: a line holds two"},
      {"7,8\n", 1, LineFormat::stubs, "a comma is not a separator: separate the numbers by spaces"},
      {"3\n", 1, LineFormat::partition, "a node without its group"},
      {"3\t1\n", 1, LineFormat::partition,
       "a tab is not a separator: separate the node and its group by spaces"},
      {"   ", 0, LineFormat::partition, "a line of blanks only"},
  };
  for (const Case& c : cases) {
    FILE* f = text_stream(c.text);
    LineReader in(f);
    Line line;
    // ASSERT, because the reason below is asked about the line that this call fills in.
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(malformed_reason(in, line, c.found, c.format), c.reason) << c.text;
    std::fclose(f);
  }
}

// Without a program's name (the library called in process) the error line
// stands alone, as before.
TEST(MalformedLine, OutsideAProgramOnlyTheErrorLine) {
  EXPECT_EXIT(
      {
        FILE* f = text_stream("0 1\n1\n");
        LineReader in(f);
        Line line;
        in.next(line);
        in.next(line);
        fatal_malformed_line("../utils/edge_rules.h", 31, in, line, 1, LineFormat::edges);
      },
      testing::ExitedWithCode(7), "^Error in \\.\\./utils/edge_rules\\.h at line 31 -- Exiting!!!\n$");
}

}  // namespace

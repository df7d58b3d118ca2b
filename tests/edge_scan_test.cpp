// The edge parser's fast path and its general path must give exactly what
// the classic loop (fgets into 256 bytes, strtok(" "), atoi, atof) gives.
#include "edge_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "classic_edges.h"

namespace {
using namespace classic;

std::string random_token(std::mt19937& rng) {
  // Tabs do not separate tokens for strtok(" "), so "12\t3" stays one token that atoi reads as 12,
  // and "\t9" reads as 9 because atoi skips leading white space.
  static const char* pieces[] = {"0",    "7",     "42",   "123456", "2147483647", "+5",
                                 "-0",   "1.5",   "0.25", "3e2",    "abc",        "0x1f",
                                 "\t9",  "12\t3", "007",  "1.5e-3", "6.4858",     ".5",
                                 "9999999999", "0.1000000000000000055", "12345678901234567"};
  return pieces[rng() % (sizeof pieces / sizeof *pieces)];
}

// Needs lines >= 1: each line added ends in a newline, so the final pop_back has a character to
// remove and removes only that newline.
std::string random_edge_list(std::mt19937& rng, int lines) {
  std::string s;
  for (int l = 0; l < lines; ++l) {
    int kind = (int)(rng() % 20);
    if (kind == 0) { s += "# comment " + random_token(rng) + "\n"; continue; }
    // fgets takes at most 255 characters at a time. With 251 blanks the line just fits; with 253
    // the first piece ends after "1 " and the "2" arrives as a line of its own.
    if (kind == 1) { s += std::string(250 + rng() % 20, ' ') + "1 2\n"; continue; }
    if (kind == 2) s += std::string(1 + rng() % 3, ' ');
    // Two to four tokens give lines without a weight, with one, and with a further token after it.
    int ntok = 2 + (int)(rng() % 3);
    for (int t = 0; t < ntok; ++t) {
      if (t) s += std::string(1 + rng() % 3, ' ');
      s += (rng() % 3) ? std::to_string(rng() % 1000) + (rng() % 4 == 0 ? ".75" : "")
                       : random_token(rng);
    }
    if (rng() % 6 == 0) s += ' ';
    if (rng() % 8 == 0) s += '\r';
    s += '\n';
  }
  if (rng() % 2) s.pop_back();  // sometimes no final newline
  return s;
}

TEST(EdgeScan, RandomListsMatchTheClassicLoop) {
  std::mt19937 rng(2024);
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string in = random_edge_list(rng, 1 + (int)(rng() % 12));
    for (bool weighted : {false, true}) {
      std::optional<std::vector<Edge>> want = literal(in, weighted);
      if (!want) continue;  // the rejecting inputs are covered below
      ASSERT_EQ(ours(in, weighted), *want) << "weighted=" << weighted << " input:\n" << in;
      ++compared;
    }
  }
  // Guards against a run in which nearly every input was skipped; 3000 rounds with two modes allow
  // at most 6000 comparisons.
  EXPECT_GT(compared, 1000);
}

TEST(EdgeScan, LargeInputAcrossBlocks) {
  std::mt19937 rng(9);
  std::string in;
  for (int l = 0; l < 300000; ++l)
    in += std::to_string(rng() % 100000) + " " + std::to_string(rng() % 100000) + " " +
          std::to_string(rng() % 1000) + "." + std::to_string(rng() % 10000) + "\n";
  // The result can be dereferenced unchecked because every line holds two labels below 100000 and
  // a weight.
  EXPECT_EQ(ours(in, true), *literal(in, true));
}

// DOS line ends where the 255-byte cut falls: between the carriage return
// and the newline, the rest of the line is an empty line of its own.
TEST(EdgeScan, DosLineEndsAtTheLineCut) {
  for (std::size_t blanks = 245; blanks < 256; ++blanks)
    for (bool weighted : {false, true}) {
      std::string in(1, '1');
      in.append(blanks, ' ');
      in += weighted ? "2 0.5\r\n3 4\r\n" : "2\r\n3 4\r\n";
      std::optional<std::vector<Edge>> want = literal(in, weighted);
      if (want)
        EXPECT_EQ(ours(in, weighted), *want) << blanks << " " << weighted;
      else
        EXPECT_EXIT(ours(in, weighted), testing::ExitedWithCode(7), "") << blanks << " " << weighted;
    }
}

// The coded scan reads DOS lines with the same codes: each decodes to the
// weight the plain scan gives, which the classic loop gives.
TEST(EdgeScan, DosLinesKeepTheirWeightCodes) {
  std::mt19937 rng(77);
  std::string in;
  for (int l = 0; l < 2000; ++l) {
    in += std::to_string(rng() % 1000000000);
    in += ' ';
    in += std::to_string(rng() % 1000);
    if (rng() % 4) {
      in += ' ';
      in += std::to_string(rng() % 100000);
      if (rng() % 2) in += ".25";
    }
    in += "\r\n";
  }
  const std::vector<Edge> want = *literal(in, true);
  FILE* f = text_stream(in);
  std::vector<Edge> got;
  std::size_t coded = 0;
  scan_coded_edge_batches(f, [&](const node_t* i, const node_t* j, const double* w,
                                 const std::uint32_t* c, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      coded += c[k] != kWeightEscape;
      got.push_back({i[k], j[k], c[k] == kWeightEscape ? w[k] : weight_of_code(c[k])});
    }
  });
  std::fclose(f);
  EXPECT_EQ(got, want);
  EXPECT_GT(coded, want.size() / 2);
}

TEST(EdgeScan, RejectedLines) {
  struct Bad {
    std::string in;
    const char* msg;
  } cases[] = {
      {"5\n", "edge_rules\\.h at line"},
      {"1 2\n  ", "edge_rules\\.h at line"},
      {"1 -2\n", "input line 1: node label -2 is negative"},
      {"1 2\n3 99999999999\n", "input line 2: node label 99999999999 is too large"},
  };
  for (const Bad& b : cases)
    EXPECT_EXIT(ours(b.in, false), testing::ExitedWithCode(7), b.msg) << b.in;
}

}  // namespace

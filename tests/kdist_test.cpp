#include "kdist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace {
struct Case {
  const char* name;
  std::vector<std::string> args;  // after the file "-"
  std::string input;
  std::string out;
  int status;
  std::string err;  // a part of standard error
};

std::string lines_of(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += std::to_string(x) + "\n";
  return s;
}

TEST(Kdist, CommandLineContract) {
  // The degrees of a star of 4 leaves, of a ring and of a 3 x 3 grid.
  const std::string star = lines_of({4, 1, 1, 1, 1});
  const std::string ring = lines_of({2, 2, 2, 2, 2, 2});
  const std::string grid = lines_of({2, 3, 2, 3, 4, 3, 2, 3, 2});
  const Case cases[] = {
      {"empty", {}, "", "", 0, ""},
      {"empty, binned", {"LOG", "2"}, "", "", 0, ""},
      {"star", {}, star, "1 4 0.8 1\n4 1 0.2 0.2\n", 0, ""},
      {"ring", {}, ring, "2 6 1 1\n", 0, ""},
      {"grid", {}, grid,
       "2 4 0.44444444444444 1\n3 4 0.44444444444444 0.55555555555556\n"
       "4 1 0.11111111111111 0.11111111111111\n", 0, ""},
      {"first column of kvec_w, comments, CR LF", {},
       "# degree strength\n3 1.5\n  # indented comment\n0 0\r\n3 2\n",
       "0 1 0.33333333333333 1\n3 2 0.66666666666667 0.66666666666667\n", 0, ""},
      {"largest value", {}, "4294967295\n", "4294967295 1 1 1\n", 0, ""},
      // Log bins of ratio 2: [0,1) [1,2) [2,4) [4,8); the empty [2,4) stays.
      {"star, LOG 2", {"LOG", "2"}, star,
       "0 1 0 0 1\n1 2 4 0.8 1\n2 4 0 0 0.2\n4 8 1 0.05 0.2\n", 0, ""},
      {"keywords in any case", {"log", "2"}, "1\n", "0 1 0 0 1\n1 2 1 1 1\n", 0, ""},
      {"grid, LIN 2", {"LIN", "2"}, grid,
       "0 2 0 0 1\n2 4 8 0.44444444444444 1\n4 6 1 0.055555555555556 0.11111111111111\n", 0, ""},
      {"another word: no bins", {"FOO", "2"}, "5\n", "5 1 1 1\n", 0, ""},
      {"negative value", {}, "3\n-1\n", "", 7, "kdist: input line 2: a negative value"},
      {"not a number", {}, "3\nx\n", "", 7, "kdist: input line 2: the value is not a number"},
      {"not whole", {}, "2.5\n", "", 7, "input line 1: the value is not a whole number"},
      {"too large", {}, "4294967296\n", "", 7, "input line 1: the value is not a whole number"},
      {"empty line", {}, "1\n\n2\n", "", 7, "input line 2: an empty line"},
      {"tab", {}, "1\t2\n", "", 7, "input line 1: a tab is not a separator"},
      {"LIN without width", {"LIN"}, "1\n", "", 3, "you must provide a bin width"},
      {"LIN 0", {"LIN", "0"}, "1\n", "", 3, "must be a whole number from 1"},
      {"LOG without ratio", {"LOG"}, "1\n", "", 4, "you must provide a ratio"},
      {"LOG 1", {"LOG", "1"}, "1\n", "", 4, "at least 1.000001"},
      {"LOG nan", {"LOG", "nan"}, "1\n", "", 4, "at least 1.000001"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_prog("kdist", args, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.err.empty())
      EXPECT_EQ(r.err, "") << c.name;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
  }
}

TEST(Kdist, UsageAndFiles) {
  RunResult u = run_prog("kdist", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("-*- kdist -*-"), std::string::npos);
  EXPECT_NE(u.out.find("\nUsage: " + bin("kdist") + " <file_in> [LIN <w> | LOG <b>]\n"),
            std::string::npos);
  TempDir d;
  EXPECT_EQ(run_prog("kdist", {d.file("k.txt", "2\n2\n")}).out, "2 2 1 1\n");
  // The file is opened before the bin arguments are looked at.
  RunResult m = run_prog("kdist", {d.path() + "/missing", "LOG"});
  EXPECT_EQ(m.status, 2);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> bins(const Binning& s, std::uint64_t upto) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (BinWalk b(s); b.lo() <= upto; b.next()) out.push_back({b.lo(), b.hi()});
  return out;
}

TEST(Kdist, BinEdges) {
  using E = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  Binning lin{BinKind::lin, 3, 0};
  EXPECT_EQ(bins(lin, 7), (E{{0, 3}, {3, 6}, {6, 9}}));
  // 1.5^j = 1, 1.5, 2.25, 3.375, 5.06, 7.59, 11.4: rounded up, and the
  // powers 1.5 and 2.25 that share the edge 2 and 3 give one bin each.
  Binning r15{BinKind::log, 0, 1.5};
  EXPECT_EQ(bins(r15, 8), (E{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 8}, {8, 12}}));
  // sqrt(10)^4 is 100.00000000000003 in double precision: the edge is 100.
  Binning r10{BinKind::log, 0, 3.1622776601683795};
  EXPECT_EQ(bins(r10, 100), (E{{0, 1}, {1, 4}, {4, 10}, {10, 32}, {32, 100}, {100, 317}}));
  // A ratio close to 1: one whole number a bin, then wider bins, no edge
  // repeated, and the walk quick even so.
  Binning fine{BinKind::log, 0, 1.000001};
  std::uint64_t last = 0, n = 0;
  for (BinWalk b(fine); b.lo() <= 4294967295u; b.next(), ++n) {
    ASSERT_LT(b.lo(), b.hi());
    ASSERT_EQ(b.lo(), last);
    last = b.hi();
    if (b.lo() < 1000000 && b.lo() > 0) {
      ASSERT_EQ(b.hi(), b.lo() + 1);
    }
  }
  EXPECT_LT(n, 25000000u);
}

// The counts and fractions against a plain count, on values whose largest
// is small (counted in an array) or large (sorted), and the binned lines
// against the per-value lines summed over each bin.
TEST(Kdist, CountsAndBinsAgreeWithAPlainCount) {
  std::mt19937_64 rng(77);
  for (std::uint32_t range : {50u, kDenseValues + 40, 4000000000u}) {
    std::vector<std::uint32_t> v;
    std::map<std::uint32_t, std::uint64_t> want;
    for (int t = 0; t < 3000; ++t) {
      std::uint32_t x = (std::uint32_t)(rng() % range);
      if (t % 4 == 0) x = (std::uint32_t)(rng() % 20);  // repeats
      v.push_back(x);
      ++want[x];
    }
    std::vector<std::uint32_t> val;
    std::vector<std::uint64_t> cnt;
    count_values(v, val, cnt);
    ASSERT_EQ(val.size(), want.size());
    // Counted while reading (by range below kDenseValues, sorted above),
    // from lines of the common form and of the general one.
    std::string column;
    for (std::size_t t = 0; t < v.size(); ++t)
      column += (t % 5 == 0 ? "  " : "") + std::to_string(v[t]) + (t % 7 == 0 ? " x\n" : "\n");
    FILE* in = text_stream(column);
    std::vector<std::uint32_t> val2;
    std::vector<std::uint64_t> cnt2;
    EXPECT_EQ(read_value_counts(in, val2, cnt2), v.size());
    std::fclose(in);
    EXPECT_EQ(val2, val) << range;
    EXPECT_EQ(cnt2, cnt) << range;
    std::size_t t = 0;
    for (auto [x, c] : want) {
      EXPECT_EQ(val[t], x);
      EXPECT_EQ(cnt[t], c);
      ++t;
    }
    const Binning binning{BinKind::log, 0, 1.7};
    FILE* f = tmpfile();
    print_kdist_bins(f, val, cnt, binning);
    std::string text = stream_text(f);
    std::fclose(f);
    std::uint64_t below = 0, total = 0;
    for (BinWalk b(binning); b.lo() <= val.back(); b.next()) {
      std::uint64_t n = 0;
      for (auto [x, c] : want)
        if (x >= b.lo() && x < b.hi()) n += c;
      char line[160];
      std::snprintf(line, sizeof line, "%llu %llu %llu %.14g %.14g\n",
                    (unsigned long long)b.lo(), (unsigned long long)b.hi(), (unsigned long long)n,
                    (double)n / (3000.0 * (double)(b.hi() - b.lo())), (3000.0 - below) / 3000.0);
      ASSERT_EQ(text.substr(0, std::strlen(line)), line) << range;
      text.erase(0, std::strlen(line));
      below += n;
      total += n;
    }
    EXPECT_EQ(text, "");
    EXPECT_EQ(total, 3000u);
  }
}
}  // namespace

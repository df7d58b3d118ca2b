// The block reader must see exactly the lines, tokens and numbers that the
// classic loop (fgets into 256 bytes, strtok(" "), atoi/atof) sees.
#include "textin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textout.h"

namespace {

// Both loops fill the same two fields, so expect_same can compare them directly. bytes may contain
// NUL bytes.
struct LineView {
  std::string bytes;                // the raw line as fgets returns it
  std::vector<std::string> tokens;  // strtok(" ") tokens
};

// The classic loop, written literally.
std::vector<LineView> literal_lines(const std::string& input) {
  FILE* f = tmpfile();
  fwrite(input.data(), 1, input.size(), f);
  rewind(f);
  std::vector<LineView> out;
  char buf[256];
  while (true) {
    long before = ftell(f);
    if (!fgets(buf, sizeof buf, f)) break;
    long n = ftell(f) - before;  // fgets may have read NUL bytes too
    LineView v;
    // Copied before strtok runs, because strtok overwrites separators in buf with NUL bytes.
    v.bytes.assign(buf, (std::size_t)n);
    // Only spaces separate, so "0 1\n" gives "0" and "1\n", newline included. strtok also stops at
    // the first NUL, so whatever follows one in the line yields no token.
    for (char* t = strtok(buf, " "); t; t = strtok(nullptr, " ")) v.tokens.emplace_back(t);
    out.push_back(v);
  }
  fclose(f);
  return out;
}

// Takes an open stream so that the pipe test can use it too. Bytes and tokens are copied out
// before the next line is fetched, so the result does not depend on how long the pointers in l
// stay valid.
std::vector<LineView> our_lines(FILE* f) {
  std::vector<LineView> out;
  LineReader in(f);
  Line l;
  while (in.next(l)) {
    LineView v;
    v.bytes.assign(l.begin, l.end);
    Tokens tk(l);
    const char *t, *te;
    while (tk.next(t, te)) v.tokens.emplace_back(t, te);
    out.push_back(v);
  }
  return out;
}

std::vector<LineView> our_lines(const std::string& input) {
  FILE* f = tmpfile();
  fwrite(input.data(), 1, input.size(), f);
  rewind(f);
  std::vector<LineView> v = our_lines(f);
  fclose(f);
  return v;
}

// An ASSERT here leaves only this helper, not the calling test. The size check comes first so that
// b[i] exists for each i.
void expect_same(const std::vector<LineView>& a, const std::vector<LineView>& b,
                 const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].bytes, b[i].bytes) << what << " line " << i;
    ASSERT_EQ(a[i].tokens, b[i].tokens) << what << " line " << i;
  }
}

std::string random_text(std::mt19937& rng, std::size_t n) {
  static const char alphabet[] = "0123456789     \t\n\n\n#-+.eE\rx";
  std::string s;
  // Both bounds are inclusive and sizeof counts the terminator, hence the 2: 27 characters give
  // indices 0 to 26.
  std::uniform_int_distribution<int> pick(0, (int)sizeof alphabet - 2);
  std::uniform_int_distribution<int> rare(0, 999);
  for (std::size_t i = 0; i < n; ++i) {
    int r = rare(rng);
    if (r == 0) s += '\0';
    else if (r == 1) s += std::string(200 + (std::size_t)rare(rng), '7');  // long lines
    else s += alphabet[pick(rng)];
  }
  return s;
}

TEST(LineReader, RuleTable) {
  // 302 bytes, so fgets returns 255 and then 47, and the second part begins with 'c' instead of
  // '#'.
  const std::string long_comment = "#" + std::string(300, 'c') + "\n";
  const std::string exact255 = std::string(254, '1') + "2\n";
  const char* inputs[] = {
      "0 1\n1 2\n", "0 1\n1 2", "", "\n", "   \n", "3\t4\n", " #x\n", "#c\n1 2\n", "4 \n",
      "0 1\r\n", "a b c\n", "  0    1   \n", "0\0 1\n",
  };
  for (const char* s : inputs) {
    // strlen would stop at the embedded NUL, so the last input gets its length by hand. The 6
    // bytes include the literal's own terminator, which becomes a second line of one NUL and no
    // newline.
    std::string in(s, s == inputs[12] ? 6 : std::strlen(s));
    expect_same(literal_lines(in), our_lines(in), "input '" + in + "'");
  }
  expect_same(literal_lines(long_comment), our_lines(long_comment), "long comment");
  expect_same(literal_lines(exact255), our_lines(exact255), "255 characters");
  // A line of exactly 255 characters comes in two parts, the second the bare newline.
  std::vector<LineView> v = our_lines(exact255);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].bytes, "\n");
}

TEST(LineReader, RandomInputsMatchTheClassicLoop) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    std::string in = random_text(rng, round < 190 ? 2000 : 3000000);  // a few cross blocks
    expect_same(literal_lines(in), our_lines(in), "round " + std::to_string(round));
  }
}

TEST(LineReader, PipeDeliveredInTinyPieces) {
  std::mt19937 rng(7);
  std::string in = random_text(rng, 200000);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The writer needs its own thread: a pipe holds a limited amount, so writing all the text before
  // reading could block forever. Pieces of 1 to 7 bytes make reads end in the middle of lines and
  // tokens.
  std::thread writer([&] {
    std::mt19937 r(3);
    std::size_t pos = 0;
    while (pos < in.size()) {
      std::size_t k = std::min<std::size_t>(in.size() - pos, 1 + r() % 7);
      ssize_t w = write(fds[1], in.data() + pos, k);
      if (w <= 0) break;
      pos += (std::size_t)w;
    }
    // Closing the write end gives the reader its end of file; without it our_lines would keep
    // waiting.
    close(fds[1]);
  });
  FILE* f = fdopen(fds[0], "r");
  std::vector<LineView> ours = our_lines(f);
  writer.join();
  fclose(f);
  expect_same(literal_lines(in), ours, "pipe");
}

TEST(Numbers, IntTokensConvertLikeAtoi) {
  const char* toks[] = {"0",    "17",  "-5",  "+8",   "\t12",    "\n",      "\r\n", "abc",
                        "12ab", "-",   "+",   "007",  "-0",      "2147483647",
                        "2147483648", "-2147483649", "99999999999999999999", "4294967296",
                        "\v\f9", "1.5", "1e5"};
  for (const char* t : toks) {
    // With a 64-bit long, the C library cuts strtol's value to an int: 4294967296 becomes 0, and
    // 99999999999999999999 saturates first and then becomes -1. The next check compares the value
    // before that cut.
    EXPECT_EQ(atoi_token(t, t + std::strlen(t)), std::atoi(t)) << "'" << t << "'";
    EXPECT_EQ(parse_int_token(t, t + std::strlen(t)).value, std::strtol(t, nullptr, 10)) << t;
  }
}

TEST(Numbers, RealTokensConvertLikeAtof) {
  const char* toks[] = {"0", "2.5", "-1", "+3.25", ".5", "-.5", "1.", "1e5", "1E-3", "1e",
                        "1e+", "\n", "abc", "0x1A", "0x1p3", "-0x.8", "inf", "-Infinity", "nan",
                        "NAN(12)", "1e400", "-1e400", "1e-400", "4.9e-324", "\t7.25",
                        "0.1000000000000000055511151231257827", "123456789012345678901234567890",
                        "2.5\r\n", "-0", "5-3", ".", "-.", "+.e1", "1_000"};
  for (const char* t : toks) {
    double a = parse_double_token(t, t + std::strlen(t));
    double b = std::atof(t);
    if (std::isnan(b)) {
      EXPECT_TRUE(std::isnan(a)) << t;
    } else {
      // Comparing bytes tells -0 from 0, which == would not. NaNs are handled apart because their
      // sign and payload may differ.
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "'" << t << "': " << a << " vs " << b;
    }
  }
  std::mt19937_64 rng(99);
  for (int k = 0; k < 200000; ++k) {
    char buf[64];
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    // 1 to 20 significant digits, so some texts are rounded short of the original double and
    // others carry more than the 17 digits that identify it.
    int n = std::snprintf(buf, sizeof buf, "%.*g", (int)(rng() % 20) + 1, v);
    double a = parse_double_token(buf, buf + n);
    double b = std::atof(buf);
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << buf;
  }
}

TEST(Numbers, FormattingMatchesPrintf) {
  std::mt19937_64 rng(5);
  char ref[64];
  const double fixed[] = {0.0, -0.0, 1.0, 0.1, 1e6, 999999.5, 1e-5, 1e-4, 123456789.0,
                          2.5e-300, 1.0 / 3.0, INFINITY, -INFINITY, NAN, -NAN};
  for (double v : fixed)
    for (int prec : {6, 14, 18}) {
      std::snprintf(ref, sizeof ref, "%.*g", prec, v);
      EXPECT_EQ(format_g(v, prec), ref) << prec;
    }
  for (int k = 0; k < 200000; ++k) {
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Odd rounds use quotients of ordinary size; even rounds keep the raw bits, infinities and
    // NaNs included. Since 2 and 3 share no factor, both kinds meet all three precisions.
    if (k % 2) v = (double)(rng() % 100000) / (double)(1 + rng() % 1000);
    int prec = k % 3 == 0 ? 6 : k % 3 == 1 ? 14 : 18;
    std::snprintf(ref, sizeof ref, "%.*g", prec, v);
    ASSERT_EQ(format_g(v, prec), ref) << prec;
  }
  // Every precision on values of every ordinary size, and dyadic values
  // whose exact expansion ends just past the last printed digit (ties).
  for (int k = 0; k < 400000; ++k) {
    int prec = 1 + k % 18;
    double v;
    if (k % 2) {
      // The shift leaves 53 bits, which a double holds exactly, and ldexp only moves the exponent,
      // so nothing is rounded before formatting.
      v = std::ldexp((double)(rng() >> 11), -(int)(rng() % 90));
    } else {
      std::uint64_t n = rng() >> (11 + rng() % 40);
      // Between 14 and 53 random bits divided by at most 2^11, so the binary fraction is short and
      // its decimal expansion ends early.
      v = std::ldexp((double)n, -(int)(rng() % 12));
    }
    if (rng() % 4 == 0) v = -v;
    std::snprintf(ref, sizeof ref, "%.*g", prec, v);
    ASSERT_EQ(format_g(v, prec), ref) << prec << " " << ref;
  }
  // Rounding can carry into a new digit and change the layout: 9.5 at precision 1 prints as 1e+01,
  // and 999999.5 at precision 6 as 1e+06. Values near 1e-4 and 1e17 sit where %g switches between
  // fixed and exponent form.
  for (double v : {0.5, 1.5, 2.5, 0.125, 1234567890.123046875, 9.5, 99.5, 999999.5, 0.00015,
                   9.9999999999999995e-5, 1e-4, 99999999999999999.0, 1e17, 123456789012345678.0})
    for (int prec = 1; prec <= 18; ++prec) {
      std::snprintf(ref, sizeof ref, "%.*g", prec, v);
      ASSERT_EQ(format_g(v, prec), ref) << prec << " " << ref;
    }
}

}  // namespace

#include "kvec_w.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "harness.h"
#include "slap.h"

namespace {

TEST(KvecW, CommandLineContract) {
  struct Case {
    const char* name;
    std::string input;
    std::string out;
    int status;
  } cases[] = {
      {"empty", "", "", 0},
      {"comments only", "#x\n", "", 0},
      {"default weight", "0 1 0.5\n1 2\n", "1 0.5\n2 1.5\n1 1\n", 0},
      {"isolated label", "0 2 2\n", "1 2\n0 0\n1 2\n", 0},
      {"self-loop counts twice", "3 3 2\n", "0 0\n0 0\n0 0\n2 4\n", 0},
      {"weight not a number", "0 1 x\n", "1 0\n1 0\n", 0},
      {"blank before newline is weight 0", "0 1 \n", "1 0\n1 0\n", 0},
      {"eighteen digits", "0 1 0.1\n", "1 0.100000000000000006\n1 0.100000000000000006\n", 0},
      {"list order fixes the last digits", "0 1 0.1\n2 0 0.2\n0 3 0.3\n",
       "3 0.600000000000000089\n1 0.100000000000000006\n1 0.200000000000000011\n"
       "1 0.299999999999999989\n",
       0},
      {"single label", "0 1\n2\n", "", 7},
  };
  for (const Case& c : cases) {
    RunResult r = run_prog("kvec_w", {"-"}, c.input);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
  }
  RunResult u = run_prog("kvec_w", {});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.out.find("\nUsage: " + bin("kvec_w") + " <graph_in>\n"), std::string::npos);
}

std::string print_both(const std::string& text) {
  // The streaming computation against the adjacency lists of read_slap_w,
  // both printed.
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  std::vector<offset_t> deg;
  std::vector<double> str;
  node_t N = read_degrees_strengths(f, deg, str);
  FILE* o1 = tmpfile();
  print_degrees_strengths(o1, deg.data(), str.data(), N);
  rewind(f);
  offset_t K = 0;
  node_t N2 = 0;
  std::vector<node_t> J;
  std::vector<offset_t> r;
  std::vector<double> W;
  read_slap_w(f, K, N2, J, r, W);
  fclose(f);
  FILE* o2 = tmpfile();
  print_kvec_w(o2, r.data(), W.data(), N2);
  std::string text_of[2];
  FILE* outs[2] = {o1, o2};
  for (int k = 0; k < 2; ++k) {
    rewind(outs[k]);
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, outs[k])) > 0) text_of[k].append(buf, n);
    fclose(outs[k]);
  }
  // The first line that differs, rather than a diff of two long texts.
  if (text_of[0] != text_of[1]) {
    std::size_t at = 0, line = 1;
    while (at < text_of[0].size() && at < text_of[1].size() && text_of[0][at] == text_of[1][at])
      line += text_of[0][at++] == '\n';
    auto line_at = [&](const std::string& t) {
      std::size_t b = t.rfind('\n', at ? at - 1 : 0);
      b = (b == std::string::npos || at == 0) ? 0 : b + 1;
      return t.substr(b, t.find('\n', b) - b);
    };
    ADD_FAILURE() << "output line " << line << ": streaming \"" << line_at(text_of[0])
                  << "\", lists \"" << line_at(text_of[1]) << "\"";
  }
  return text_of[0];
}

// A node may hold more than 2^31 - 1 entries: its degree is the count, not
// the int it wraps to.
TEST(KvecW, DegreesAbove31BitsPrintTheirCount) {
  const std::vector<offset_t> deg = {2147483647u, 2147483648u, 4294967295u, 0};
  const std::vector<double> str = {0.5, 2147483648.0, 1e300, 0};
  FILE* f = tmpfile();
  print_degrees_strengths(f, deg.data(), str.data(), (node_t)deg.size());
  EXPECT_EQ(stream_text(f),
            "2147483647 0.5\n2147483648 2147483648\n4294967295 1.00000000000000005e+300\n0 0\n");
  std::fclose(f);
}

TEST(KvecW, StreamingSumsEqualTheListOrderSums) {
  std::mt19937 rng(31);
  for (int round = 0; round < 200; ++round) {
    std::string s;
    int n = 1 + (int)(rng() % 40), m = (int)(rng() % 300);
    for (int e = 0; e < m; ++e) {
      s += std::to_string(rng() % n) + " " + std::to_string(rng() % n);
      if (rng() % 5) {
        s += ' ';
        s += std::to_string((int)(rng() % 2000) - 500);
        s += "e-";
        s += std::to_string(rng() % 4);
      }
      s += "\n";
    }
    print_both(s);
  }
}

TEST(KvecW, SumsInListOrderAcrossLabelRangesAndLongStreams) {
  // Labels on both sides of the range edges 2^15 and 2^16 and far beyond,
  // a few nodes with thousands of entries each way, and weights of very
  // different sizes, so that any other summation order shows in the digits.
  std::mt19937 rng(7);
  const node_t labels[] = {0, 1, 32767, 32768, 32769, 65535, 65536, 100000, 250001};
  std::string s;
  for (int e = 0; e < 60000; ++e) {
    const node_t i = rng() % 4 ? labels[rng() % 9] : (node_t)(rng() % 250002);
    const node_t j = rng() % 4 ? labels[rng() % 9] : (node_t)(rng() % 250002);
    s += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(rng() % 1000) +
         "e" + std::to_string((int)(rng() % 17) - 8) + "\n";
  }
  print_both(s);
}

}  // namespace

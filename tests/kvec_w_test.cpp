#include "kvec_w.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "edge_bulk.h"
#include "edge_scan.h"
#include "harness.h"
#include "slap.h"
#include "slap_literal.h"
#include "threads.h"

namespace {

// A weight token of one of the forms edge lists hold, and of the odd ones.
std::string random_weight(std::mt19937& rng) {
  char b[64];
  switch (rng() % 14) {
    case 0: std::snprintf(b, sizeof b, "%.4f", (rng() % 200000) / 10000.0); break;
    case 1: std::snprintf(b, sizeof b, "%u", (unsigned)(rng() % 300000)); break;
    case 2: std::snprintf(b, sizeof b, "%.*f", (int)(rng() % 9), rng() % 100000000 / 977.0); break;
    case 3: std::snprintf(b, sizeof b, "%.17g", rng() / 4294967296.0); break;
    case 4: std::snprintf(b, sizeof b, "%.16e", rng() / 7.0); break;
    case 5: std::snprintf(b, sizeof b, "-%.3f", rng() % 5000 / 1000.0); break;
    case 6: {
      const unsigned a = (unsigned)(rng() % 10000000);
      std::snprintf(b, sizeof b, "%u.%08u", a, (unsigned)(rng() % 100000000));
      break;
    }
    case 7: {
      const unsigned a = (unsigned)(rng() % 100000);
      std::snprintf(b, sizeof b, "%u%05u", a, (unsigned)(rng() % 100000));
      break;
    }
    case 8: {
      // No "nan": where two NaNs meet, which one a sum keeps depends on the
      // order of the operands the compiler picks, not on the summation order.
      const char* odd[] = {"inf", "-inf", "1e400", "x", "0.", "00012.5000", "-0",
                           "1e-320", "123456789012345678", "0.000000000000001", "+3"};
      std::snprintf(b, sizeof b, "%s", odd[rng() % 11]);
      break;
    }
    case 9: return "";
    default: std::snprintf(b, sizeof b, "%.4f", (rng() % 100000) / 10000.0);
  }
  return b;
}

// The coded scan hands over the same edges as the plain one, and every
// code stands for exactly the weight the plain scan gives.
TEST(KvecW, WeightCodesDecodeToTheParsedWeights) {
  std::mt19937 rng(5);
  std::string s;
  for (int e = 0; e < 50000; ++e) {
    s += std::to_string(rng() % 100000) + (rng() % 50 ? " " : "  ") + std::to_string(rng() % 100000);
    const std::string w = random_weight(rng);
    if (!w.empty()) s += " " + w;
    if (rng() % 100 == 0) s += "\n# a comment";
    s += "\n";
  }
  struct Edge {
    node_t i, j;
    double w;
  };
  auto scan = [&](bool coded, std::size_t& escapes) {
    FILE* f = tmpfile();
    fwrite(s.data(), 1, s.size(), f);
    rewind(f);
    std::vector<Edge> edges;
    escapes = 0;
    if (coded) {
      scan_coded_edge_batches(f, [&](const node_t* i, const node_t* j, const double* w,
                                     const std::uint32_t* c, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
          escapes += c[k] == kWeightEscape;
          edges.push_back({i[k], j[k], c[k] == kWeightEscape ? w[k] : weight_of_code(c[k])});
        }
      });
    } else {
      scan_edges<true>(f, [&](node_t i, node_t j, double w) { edges.push_back({i, j, w}); });
    }
    fclose(f);
    return edges;
  };
  std::size_t escapes, unused;
  const std::vector<Edge> coded = scan(true, escapes), plain = scan(false, unused);
  ASSERT_EQ(coded.size(), plain.size());
  for (std::size_t k = 0; k < plain.size(); ++k) {
    ASSERT_EQ(coded[k].i, plain[k].i) << k;
    ASSERT_EQ(coded[k].j, plain[k].j) << k;
    ASSERT_EQ(std::memcmp(&coded[k].w, &plain[k].w, sizeof(double)), 0)
        << "edge " << k << ": " << coded[k].w << " against " << plain[k].w;
  }
  // Both kinds occur.
  EXPECT_GT(escapes, plain.size() / 10);
  EXPECT_LT(escapes, plain.size() / 2);
}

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
      {"weights of other forms than the first", "0 1 1\n1 2 0.5\n2 2 0.25\n0 2 1e1\n",
       "2 11\n2 1.5\n4 11\n", 0},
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

TEST(KvecW, SumsInListOrderWithWeightsOfEveryForm) {
  // The first weight fixes the form that entries hold as a mantissa; all
  // others go beside the entries, anywhere in a chunk. A few ranges get
  // hundreds of thousands of entries, so that their forward entries are
  // added several times before the input ends, and their chunks reused.
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::string s;
    const int shares[] = {60, 95, 100};  // percent of plain "%.4f" weights
    for (int e = 0; e < 400000; ++e) {
      const node_t i = rng() % 8 ? (node_t)(rng() % 40000) : (node_t)(rng() % 300000);
      const node_t j = rng() % 8 ? (node_t)(rng() % 70000) : (node_t)(rng() % 300000);
      s += std::to_string(i) + " " + std::to_string(j);
      std::string w;
      if ((int)(rng() % 100) < shares[seed - 1]) {
        char b[32];
        std::snprintf(b, sizeof b, "%.4f", (rng() % 140000) / 10000.0);
        w = b;
      } else {
        w = random_weight(rng);
      }
      if (!w.empty()) s += " " + w;
      s += "\n";
    }
    print_both(s);
  }
}

// An edge list whose sums depend on the order of their additions (weights
// of every form and magnitude, many edges at each node), with the lines the
// threads leave to the walk: comments, warnings, DOS ends,
// long lines, blanks before the weight.
std::string mixed_edge_list(unsigned seed, std::size_t lines, node_t labels) {
  std::mt19937 rng(seed);
  std::string s;
  for (std::size_t e = 0; e < lines; ++e) {
    s += std::to_string(rng() % labels) + " " + std::to_string(rng() % labels);
    const std::string w = random_weight(rng);
    if (!w.empty()) s += " " + w;
    switch (rng() % 400) {
      case 0: s += "\n# a comment"; break;
      case 1: s += "\r"; break;
      case 3: s += "\n#" + std::string(rng() % 250, 'x'); break;
      case 4: s += "\n" + std::string(250, '#'); break;
    }
    s += "\n";
  }
  return s;
}

std::string degrees_strengths_of(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  std::vector<offset_t> deg;
  std::vector<double> str;
  const node_t N = read_degrees_strengths(f, deg, str);
  fclose(f);
  // The bits of every strength, not their printed digits.
  std::string out((const char*)deg.data(), N * sizeof(offset_t));
  out.append((const char*)str.data(), N * sizeof(double));
  return out;
}

// With small chunks, the threads' parts meet in every range many times, and
// the uncommon lines fall around chunk edges: every degree and every bit of
// every strength is the one thread's.
TEST(KvecW, EveryThreadCountSumsInTheOneThreadOrder) {
  struct Case {
    const char* name;
    std::size_t lines;
    node_t labels;
    std::size_t chunk;
  } cases[] = {
      {"few labels, every part in every batch", 60000, 300, std::size_t(1) << 16},
      {"labels over many ranges", 60000, 400000, std::size_t(1) << 16},
      {"chunks of a few lines", 8000, 5000, 256},
  };
  const edge_bulk_detail::BulkTuning saved = edge_bulk_detail::bulk_tuning();
  for (const Case& c : cases) {
    const std::string text = mixed_edge_list(11, c.lines, c.labels);
    edge_bulk_detail::bulk_tuning() = {0, c.chunk, c.chunk};
    set_thread_count(1);
    const std::string one = degrees_strengths_of(text);
    ASSERT_FALSE(one.empty()) << c.name;
    for (unsigned T : {4u, 7u, 15u}) {
      set_thread_count(T);
      EXPECT_TRUE(degrees_strengths_of(text) == one) << c.name << ", " << T << " threads";
    }
  }
  edge_bulk_detail::bulk_tuning() = saved;
  set_thread_count(0);
}

// Through the program on files above the size the threads read: both
// streams and the status are those of one thread, with a late malformed
// line, a label beyond the range and no final newline.
TEST(KvecW, ProgramOnLargeFilesAtEveryThreadCount) {
  TempDir d;
  const std::string base = mixed_edge_list(3, 260000, 1 << 20);
  ASSERT_GT(base.size(), std::size_t(4) << 20);
  const std::string texts[] = {
      base,
      base.substr(0, base.find('\n', base.size() * 9 / 10) + 1) + "15\n" +
          base.substr(base.find('\n', base.size() * 9 / 10) + 1),
      base.substr(0, base.find('\n', base.size() / 2) + 1) + "3000000000 1 2\n" +
          base.substr(base.find('\n', base.size() / 2) + 1),
      base + "17 18 0.5",
  };
  for (std::size_t k = 0; k < std::size(texts); ++k) {
    const std::string file = d.file("g" + std::to_string(k) + ".txt", texts[k]);
    setenv("PLEXUS_THREADS", "1", 1);
    const RunResult one = run_prog("kvec_w", {file});
    for (const char* T : {"4", "7", "15"}) {
      setenv("PLEXUS_THREADS", T, 1);
      const RunResult many = run_prog("kvec_w", {file});
      EXPECT_EQ(many.status, one.status) << k << " " << T;
      EXPECT_TRUE(many.out == one.out) << k << " " << T;
      EXPECT_EQ(many.err, one.err) << k << " " << T;
    }
  }
  unsetenv("PLEXUS_THREADS");
}

}  // namespace

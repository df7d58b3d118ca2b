// The edge parser's word-at-a-time path (plain "I J" and "I J W" lines read
// 32 bytes at a time, parsed in batches) against the classic loop, around
// the limits of that path: label and weight digit counts, the end of the
// window, lines cut by the end of a read, line numbers after long batches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "classic_edges.h"
#include "edge_scan.h"

namespace {
using namespace classic;

std::string digits(std::mt19937& rng, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += (char)('0' + rng() % 10);
  return s;
}

// Lines near the limits of the fast shapes, mostly plain, some not.
std::string boundary_line(std::mt19937& rng) {
  auto label = [&] {
    switch (rng() % 8) {
      case 0: return digits(rng, 9 + (int)(rng() % 2));  // past 8 digits
      case 1: return std::string("0000000") + digits(rng, 1 + (int)(rng() % 3));
      case 2: return std::string("2147483647");
      default: return digits(rng, 1 + (int)(rng() % 8));
    }
  };
  auto weight = [&] {
    std::string w = digits(rng, (int)(rng() % 9));  // 0 to 8 integer digits
    int shape = (int)(rng() % 6);
    if (shape == 0) return w.empty() ? std::string("7") : w;  // an integer weight
    w += '.';
    if (shape != 1) w += digits(rng, (int)(rng() % 11));  // 0 to 10 fraction digits
    if (shape == 2) w += "e-3";
    return w;
  };
  std::string s = label();
  s += rng() % 10 ? " " : "  ";
  s += label();
  int tail = (int)(rng() % 12);
  if (tail < 7) {
    s += ' ';
    s += weight();
  } else if (tail == 7) {
    s += ' ';
    s += weight() + " " + digits(rng, 3);  // a further token
  } else if (tail == 8) {
    s += ' ';  // a trailing blank
  } else if (tail == 9) {
    s += '\r';
  } else if (tail == 10) {
    s += std::string(" x\0y", 4);  // a NUL in the ignored rest
  }
  if (rng() % 40 == 0) s = "# " + s;
  return s + "\n";
}

TEST(EdgeScanWindow, BoundaryLinesMatchTheClassicLoop) {
  std::mt19937 rng(77);
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string in;
    int lines = 1 + (int)(rng() % 10);
    for (int l = 0; l < lines; ++l) in += boundary_line(rng);
    if (rng() % 3 == 0) in.pop_back();  // no final newline
    for (bool weighted : {false, true}) {
      std::optional<std::vector<Edge>> want = literal(in, weighted);
      if (!want) continue;
      ASSERT_EQ(ours(in, weighted), *want) << "weighted=" << weighted << " input:\n" << in;
      ++compared;
    }
  }
  EXPECT_GT(compared, 3000);
}

// Many blocks of input with lines of every length, so that lines are cut by
// the end of every read, through a file and through a pipe that delivers the
// text in small pieces.
TEST(EdgeScanWindow, LinesCutByTheEndOfARead) {
  std::mt19937 rng(5);
  std::string in;
  while (in.size() < (std::size_t(5) << 20)) {
    in += digits(rng, 1 + (int)(rng() % 8));
    in += ' ';
    in += digits(rng, 1 + (int)(rng() % 8));
    if (rng() % 2) {
      in += ' ';
      in += digits(rng, 1 + (int)(rng() % 7));
      in += '.';
      in += digits(rng, 1 + (int)(rng() % 8));
    }
    in += '\n';
    if (rng() % 5000 == 0) in += "# a comment line\n";
  }
  for (bool weighted : {false, true}) {
    std::vector<Edge> want = *literal(in, weighted);
    EXPECT_EQ(ours(in, weighted), want) << "weighted=" << weighted;

    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    std::thread writer([&] {
      std::mt19937 r(11);
      for (std::size_t at = 0; at < in.size();) {
        std::size_t n = std::min<std::size_t>(in.size() - at, 1 + r() % (r() % 8 ? 40 : 70000));
        ssize_t put = write(fd[1], in.data() + at, n);
        if (put <= 0) break;
        at += (std::size_t)put;
      }
      close(fd[1]);
    });
    FILE* f = fdopen(fd[0], "r");
    std::vector<Edge> got = scan(f, weighted);
    fclose(f);
    writer.join();
    EXPECT_EQ(got, want) << "pipe, weighted=" << weighted;
  }
}

// Errors after long runs of batched lines report the right line number, and
// every edge before them has been delivered.
TEST(EdgeScanWindow, LineNumbersAfterBatches) {
  std::string in;
  for (int l = 0; l < 300000; ++l) in += std::to_string(l % 977) + " " + std::to_string(l % 13) + "\n";
  std::string bad = in + "# comment\n" + "1 -2\n";
  EXPECT_EXIT(ours(bad, false), testing::ExitedWithCode(7),
              "input line 300002: node label -2 is negative");
  EXPECT_EXIT(
      {
        FILE* f = text_stream(in + "5\n");
        std::size_t seen = 0;
        scan_edges<true>(f, [&](node_t, node_t, double) {
          if (++seen == 300000) std::fputs("all delivered\n", stderr);
        });
      },
      testing::ExitedWithCode(7), "all delivered\n.*Error in .*edge_rules\\.h at line");
}

}  // namespace

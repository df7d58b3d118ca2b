// Every program prints the same bytes, on both streams, and ends with the
// same status whatever PLEXUS_THREADS says: 1, 2, 3 and the processors of
// the machine. The inputs are large enough that the programs that split
// their work do split it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

// A weighted multigraph with hubs, repeated pairs, self-loops and weights
// of mixed magnitude, as text.
std::string random_graph(std::mt19937_64& rng, unsigned n, std::size_t m, bool weights) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string s;
  char b[96];
  for (std::size_t e = 0; e < m; ++e) {
    unsigned a = (unsigned)(n * std::pow(u(rng), 3.0)), c = (unsigned)(rng() % n);
    if (u(rng) < 0.02) c = a;
    // Triangles: a third of the edges close a short ring.
    if (e % 3 == 0) c = (a + 1 + (unsigned)(rng() % 3)) % n;
    if (weights)
      std::snprintf(b, sizeof b, "%u %u %.17g\n", a, c, std::exp(8 * u(rng) - 4));
    else
      std::snprintf(b, sizeof b, "%u %u\n", a, c);
    s += b;
  }
  return s;
}

struct ProgramRun {
  const char* program;
  std::vector<std::string> args;  // "G" stands for the graph file
  const char* graph;              // which graph: "large", "small", "weights"
  bool seeded = false;
};

TEST(ThreadCounts, EveryProgramPrintsTheBytesOfOneThread) {
  std::mt19937_64 rng(8128);
  TempDir d;
  const std::string large = d.file("large.txt", random_graph(rng, 30000, 120000, false));
  const std::string weights = d.file("weights.txt", random_graph(rng, 30000, 120000, true));
  const std::string small = d.file("small.txt", random_graph(rng, 1500, 5000, false));
  const std::string medium = d.file("medium.txt", random_graph(rng, 3500, 9000, false));
  const std::string wide = d.file("wide.txt", random_graph(rng, 300000, 40000, true));
  const std::string degrees = d.file("degrees.txt", [] {
    std::string s;
    int sum = 0;
    for (int i = 0; i < 3000; ++i) {
      const int k = 1 + (i * 7919) % 13;
      sum += k;
      s += std::to_string(k) + "\n";
    }
    return sum % 2 ? s + "1\n" : s;  // an even sum, so that the stubs can be wired
  }());
  // Power-law values, continuous and whole.
  std::string cont, whole;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 4000; ++i) {
    const double x = std::pow(1 - u(rng), -1 / 1.5);
    cont += std::to_string(x) + "\n";
    whole += std::to_string((long)x) + "\n";
  }
  const std::string values = d.file("values.txt", cont), counts = d.file("counts.txt", whole);
  // Side files of several hundred KB, read in rounds on the threads: a
  // degree sequence of 150,000 nodes (an even sum; about 525,000 edges, so
  // that the edge lists are formatted on the threads), a column of 400,000
  // whole numbers with about 300,000 distinct values, and 60,000 reals.
  std::string big_degs, spread, reals;
  {
    long sum = 0;
    for (int i = 0; i < 150000; ++i) {
      const int k = 1 + (int)(rng() % 13);
      sum += k;
      big_degs += std::to_string(k) + "\n";
    }
    if (sum % 2) big_degs += "1\n";
    for (int i = 0; i < 400000; ++i) spread += std::to_string(rng() % 2000000) + "\n";
    for (int i = 0; i < 60000; ++i) reals += std::to_string(std::pow(1 - u(rng), -1 / 1.5)) + "\n";
  }
  const std::string big = d.file("big_degrees.txt", big_degs);
  const std::string wide_values = d.file("spread.txt", spread), many_reals = d.file("reals.txt", reals);
  // A simple graph (a ring with chords), and a CSV file with names, large
  // enough (2 MB) that edgeprep reads it on the threads.
  std::string ring, csv = "from,to\n";
  for (unsigned i = 0; i < 20000; ++i)
    ring += std::to_string(i) + " " + std::to_string((i + 1) % 20000) + "\n" + std::to_string(i) +
            " " + std::to_string((i + 7) % 20000) + "\n";
  for (int k = 0; k < 150000; ++k) {
    csv += "n" + std::to_string(rng() % 30000) + ",n" + std::to_string(rng() % 30000) + "\n";
  }
  const std::string simple = d.file("simple.txt", ring), named = d.file("named.csv", csv);
  const ProgramRun runs[] = {
      {"kvec", {"G"}, "large"},
      {"kvec_w", {"G"}, "weights"},
      {"assort_w", {"G"}, "weights"},
      {"assort_w", {"G", "EXP", "1.5"}, "weights"},
      {"triad_w", {"G", "SHOW"}, "weights"},
      {"hopstats", {"G", "0"}, "large"},
      {"brokerload", {"G"}, "small"},
      {"brokerload", {"G", "100", "900"}, "small"},
      {"mutualreach", {"G", "SHOW"}, "large"},
      {"reachsets", {"G", "3", "OUT"}, "large"},
      {"reachsets", {"G", "3", "ALL", "SHOW"}, "large"},
      {"reachsets", {"G", "0", "INOUT", "SHOW"}, "large"},
      {"loopenum", {"G", "5"}, "small"},
      {"tagspread", {"ASYNC", "G", "20"}, "small", true},
      {"latentlink", {"G"}, "small", true},
      {"latentlink", {"G", "SHOW"}, "medium", true},
      {"fixnet", {"3000", "20000"}, "", true},
      {"flipnet", {"4000", "0.002"}, "", true},
      {"flipnet", {"3000", "1"}, "", true},
      {"stubwire", {"D", "10"}, "", true},
      {"stubmulti", {"D"}, "", true},
      {"taildraw", {"-2.5", "1", "100", "2000"}, "", true},
      {"talentgrow", {"3000", "2", "3"}, "", true},
      {"tailgauge", {"V", "0.1", "TEST", "30"}, "", true},
      {"kvec_io", {"G"}, "large"},
      // Outputs of 300,000 lines: formatted in chunks on the threads.
      {"kvec", {"G"}, "wide"},
      {"kvec_w", {"G"}, "wide"},
      {"brokerload", {"G", "0", "2"}, "wide"},
      {"triad_w", {"G", "SHOW"}, "wide"},
      {"kdist", {"D", "LOG", "1.5"}, ""},
      {"assort_r", {"G"}, "large"},
      {"clust_k", {"G", "W"}, "weights"},
      {"hopall", {"G"}, "small"},
      {"hopall", {"G", "SAMPLE", "300"}, "large", true},
      {"coreness", {"G", "SHELLS"}, "large"},
      {"swapnull", {"S", "3"}, "", true},
      {"swapnull", {"S", "2", "DIR"}, "", true},
      {"edgeprep", {"C", "/dev/null", "MERGE", "UNDIRECTED", "NOLOOPS"}, ""},
      {"tailgauge", {"K", "0.1", "TEST", "30"}, "", true},
      // Side files read in rounds on the threads; long outputs formatted
      // on them; synchronous sweeps of a graph of 30,000 nodes on them.
      {"stubmulti", {"B"}, "", true},
      {"stubwire", {"B"}, "", true},
      {"kdist", {"X"}, ""},
      {"tailgauge", {"R"}, ""},
      {"tagspread", {"SYNC", "G", "6"}, "large", true},
      {"tagspread", {"ASYNC", "G"}, "large", true},
  };
  const std::string cores = std::to_string(std::max(2u, std::thread::hardware_concurrency()));
  for (const ProgramRun& run : runs) {
    std::vector<std::string> args;
    for (const std::string& a : run.args) {
      const std::string which = run.graph;
      const std::string g = which == "large"     ? large
                            : which == "weights" ? weights
                            : which == "medium"  ? medium
                            : which == "wide"    ? wide
                                                 : small;
      args.push_back(a == "G"   ? g
                     : a == "D" ? degrees
                     : a == "V" ? values
                     : a == "K" ? counts
                     : a == "S" ? simple
                     : a == "C" ? named
                     : a == "B" ? big
                     : a == "X" ? wide_values
                     : a == "R" ? many_reals
                                : a);
    }
    if (run.seeded) setenv("PLEXUS_SEED", "12345", 1);
    setenv("PLEXUS_THREADS", "1", 1);
    const RunResult one = run_prog(run.program, args);
    for (const std::string& T : {std::string("2"), std::string("3"), cores}) {
      setenv("PLEXUS_THREADS", T.c_str(), 1);
      const RunResult many = run_prog(run.program, args);
      EXPECT_EQ(many.status, one.status) << run.program << " " << T;
      if (std::string(run.program) != "taildraw") {
        EXPECT_EQ(one.status, 0) << run.program << one.err;
      }
      EXPECT_TRUE(many.out == one.out) << run.program << " " << run.args[0] << ": stdout, " << T;
      EXPECT_TRUE(many.err == one.err) << run.program << " " << run.args[0] << ": stderr, " << T;
    }
    unsetenv("PLEXUS_THREADS");
    unsetenv("PLEXUS_SEED");
  }
}

// G(N, 1) is complete on every thread count, also when a draw of RAND_MAX
// (which fails the plain probability test) falls among its pairs: seed
// 169725 draws one among its first 8128.
TEST(ThreadCounts, CompleteGraphOnEveryThreadCount) {
  setenv("PLEXUS_SEED", "169725", 1);
  for (const char* T : {"1", "4"}) {
    setenv("PLEXUS_THREADS", T, 1);
    const RunResult r = run_prog("flipnet", {"3000", "1"});
    EXPECT_EQ(r.status, 0) << T;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3000 * 2999 / 2) << T;
  }
  unsetenv("PLEXUS_THREADS");
  unsetenv("PLEXUS_SEED");
}

// The reader's shares (several threads parse a full buffer of common lines)
// give what one thread reads: the same edges, the same warnings with the
// same line numbers, the same first malformed line. Inputs of a few
// buffers with uncommon lines at random places, with and without a last
// newline, read from a file and from a pipe.
TEST(ThreadCounts, ReaderSharesReadWhatOneThreadReads) {
  std::mt19937_64 rng(4711);
  const char* odd[] = {"# a comment\n", "%% konect\n", "7  8\n", "9 10 x\n", "11 12 2\r\n",
                       "13 14 \n", "15\n", "  # indented\n", "3000000000 1\n",
                       "99999 5\n"};
  TempDir d;
  for (int rep = 0; rep < 6; ++rep) {
    std::string text;
    const int lines = 250000 + (int)(rng() % 50000);
    for (int k = 0; k < lines; ++k) {
      // Rare uncommon lines in the first inputs, so that whole rounds run.
      const unsigned u = (unsigned)(rng() % (rep < 2 ? 100000 : 1000));
      if (u < 2) {
        // Malformed lines ("15", a label too large) only late in some inputs.
        const std::size_t pick = rng() % 10;
        if ((pick == 6 || pick == 8) && (rep < 4 || k < lines / 2)) continue;
        text += odd[pick];
      } else if (u < 3 && rep != 0) {
        text += std::string(300, 'z') + "\n";  // a long line: a warning or an error
      } else {
        text += std::to_string(rng() % 90000) + " " + std::to_string(rng() % 90000) + " " +
                std::to_string((rng() % 1000) / 10.0).substr(0, 4) + "\n";
      }
    }
    if (rep == 5) text.pop_back();
    const std::string file = d.file("r" + std::to_string(rep) + ".txt", text);
    for (const char* prog : {"kvec", "kvec_w", "mutualreach"}) {
      for (bool pipe : {false, true}) {
        setenv("PLEXUS_THREADS", "1", 1);
        const RunResult one =
            pipe ? run_prog(prog, {"-"}, text) : run_prog(prog, {file});
        for (const char* T : {"2", "7"}) {
          setenv("PLEXUS_THREADS", T, 1);
          const RunResult many = pipe ? run_prog(prog, {"-"}, text) : run_prog(prog, {file});
          EXPECT_EQ(many.status, one.status) << prog << " " << rep << " " << T;
          EXPECT_TRUE(many.out == one.out) << prog << " " << rep << " " << T;
          EXPECT_EQ(many.err, one.err) << prog << " " << rep << " " << T;
        }
      }
    }
  }
  unsetenv("PLEXUS_THREADS");
}

}  // namespace

// The side-file readers on several threads against the one-thread reader:
// values, degree sequences, stubs, distributions and partitions, on inputs
// of several buffers with uncommon lines among the common ones, read from
// files and pipes. Each read runs in a child process of its own (a fresh
// pool, and room for the malformed-line exit), whose results, standard
// error and status are compared byte for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fail.h"
#include "harness.h"
#include "side_scan_parallel.h"
#include "sidefiles.h"
#include "threads.h"
#include "values.h"

namespace {

struct Outcome {
  int status;
  std::string result, err;
  std::string rounds;  // how many parallel rounds ran (not compared)
};

// Runs read(f, out) in a child with T threads on `path` (through `cat` and
// a pipe when `pipe`), the program name set so that warnings are printed.
Outcome run_reader(const std::function<void(FILE*, std::string&)>& read, const TempDir& dir,
                   const std::string& path, bool pipe, unsigned T) {
  const std::string res = dir.path() + "/result", err = dir.path() + "/err";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(e, 2);
    set_program_name("sidetest");
    set_thread_count(T);
    FILE* f = pipe ? popen(("cat " + path).c_str(), "r") : std::fopen(path.c_str(), "r");
    std::string out;
    read(f, out);
    FILE* n = std::fopen((res + ".rounds").c_str(), "w");
    std::fprintf(n, "%llu", (unsigned long long)side_scan::rounds_run);
    std::fclose(n);
    FILE* r = std::fopen(res.c_str(), "w");
    std::fwrite(out.data(), 1, out.size(), r);
    std::fclose(r);
    std::fflush(nullptr);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  Outcome o{WIFEXITED(st) ? WEXITSTATUS(st) : 128, "", read_file(err), "0"};
  if (o.status == 0) {
    o.result = read_file(res);
    o.rounds = read_file(res + ".rounds");
  }
  std::remove(res.c_str());
  std::remove((res + ".rounds").c_str());
  return o;
}

// An input of `lines` lines of `common`, with each of the `rare` lines
// once, evenly spaced (further apart than the plain loop reads after a
// round stopped, so that each can meet a round), and a few bursts of them;
// `bad` (if any) at about 4/5 of the way; the last line without its newline
// when `open_end`.
std::string make_input(std::mt19937& g, std::size_t lines,
                       const std::function<std::string(std::mt19937&)>& common,
                       const std::vector<std::string>& rare, const std::string& bad,
                       bool open_end) {
  std::string s;
  const std::size_t gap = lines / (rare.size() + 1);
  for (std::size_t k = 0; k < lines; ++k) {
    if (!bad.empty() && k == lines * 4 / 5) s += bad;
    if (!rare.empty() && k % gap == gap - 1 && k / gap < rare.size()) s += rare[k / gap];
    if (!rare.empty() && g() % 100000 == 0)
      for (unsigned b = 0; b < 5; ++b) s += rare[g() % rare.size()];
    s += common(g);
  }
  if (open_end && !s.empty()) s.pop_back();
  return s;
}

std::string digits(std::mt19937& g, unsigned most) {
  const unsigned n = 1 + g() % most;
  std::string d(1, (char)('1' + g() % 9));
  for (unsigned k = 1; k < n; ++k) d += (char)('0' + g() % 10);
  return d;
}

std::string real(std::mt19937& g) {
  static const char* const forms[] = {"%.17g", "%.6f", "%g", "%.3e", "%.0f"};
  std::uniform_real_distribution<double> u(-3.0, 12.0);
  char b[64];
  std::snprintf(b, sizeof b, forms[g() % 5], std::pow(10.0, u(g)) * (g() % 7 == 0 ? -1 : 1));
  return b;
}

// A line the reader cuts into two lines: 255 bytes of `head` and blanks,
// then `rest`.
std::string cut_line(const std::string& head, const std::string& rest) {
  return head + std::string(255 - head.size(), ' ') + rest;
}

struct Format {
  const char* name;
  std::function<std::string(std::mt19937&)> common;
  std::vector<std::string> rare;
  std::string bad;  // a malformed line
  std::function<void(FILE*, std::string&)> read;
};

std::vector<Format> formats() {
  // Comments, long lines (data, and a comment whose rest is data: the
  // line rules read it so) and a NUL byte inside a line, in every format.
  auto with = [](std::vector<std::string> v, const std::string& item) {
    for (const std::string& r :
         {std::string("# a comment\n"), std::string("   # indented\n"), cut_line(item, item + "\n"),
          cut_line("# c", item + "\n"), item + std::string("\0junk\n", 6)})
      v.push_back(r);
    return v;
  };
  return {
      {"values", [](std::mt19937& g) { return real(g) + "\n"; },
       with({"abc\n", " 1.5\n", "1.5\t2\n", "0x1p3\n", "\n", "2.5 more\n", "1e-320\n", "12\r\n"}, "2.5"),
       "inf\n",
       [](FILE* f, std::string& out) {
         std::vector<double> v = {42.0};
         read_values(f, v);
         char b[40];
         for (double x : v) out.append(b, (std::size_t)std::snprintf(b, sizeof b, "%a\n", x));
       }},
      {"kvec", [](std::mt19937& g) { return digits(g, 7) + (g() % 9 == 0 ? " 3\n" : "\n"); },
       with({"1.5\n", "-3\n", "12345678901\n", "x\n", " 7\n", "\n", "7\r\n"}, "17"),
       std::string("\0\n", 2),
       [](FILE* f, std::string& out) {
         std::vector<int> v = {42};
         const int n = read_kvec(f, v);
         out = std::to_string(n) + ":";
         for (int x : v) out += std::to_string(x) + "\n";
       }},
      {"stubs", [](std::mt19937& g) { return digits(g, 6) + " " + digits(g, 6) + "\n"; },
       with({"5 7 9\n", "x 7\n", " 5 7\n", "5  7\n", "1.5 2\n"}, "5 7"), "5\n",
       [](FILE* f, std::string& out) {
         std::vector<int> v;
         const int n = read_stubs(f, v);
         out = std::to_string(n) + ":";
         for (int x : v) out += std::to_string(x) + "\n";
       }},
      {"distr",
       [](std::mt19937& g) { return digits(g, 5) + " " + digits(g, 3) + " " + real(g) + "\n"; },
       with({"3 4 abc\n", "3 4 0.5 extra\n", "3 4 0.5\r\n", "3.5 4 1\n"}, "3 4 0.5"), "2 5\n",
       [](FILE* f, std::string& out) {
         std::vector<int> d, s;
         std::vector<double> v;
         const int n = read_deg_distr(f, d, s, v);
         out = std::to_string(n) + ":";
         char b[80];
         for (std::size_t k = 0; k < d.size(); ++k)
           out.append(b, (std::size_t)std::snprintf(b, sizeof b, "%d %d %a\n", d[k], s[k], v[k]));
       }},
      {"partition",
       [](std::mt19937& g) { return std::to_string(g() % 300000) + " " + digits(g, 4) + "\n"; },
       with({"999999 3\n", "5 x\n", " # not a comment\n", "-4 2\n"}, "5 3"), "5\n",
       [](FILE* f, std::string& out) {
         std::vector<int> part(300000, -1);
         const unsigned max = read_partition(f, 300000, part.data());
         out = std::to_string(max) + ":";
         for (int x : part) out += std::to_string(x) + "\n";
       }},
  };
}

// Inputs of about 2 MB (several reader buffers, so that rounds run):
// common lines only, rare lines among them, and a late malformed line;
// each from a file and from a pipe, at 2, 3 and 7 threads against 1.
TEST(SideScanParallel, SameAsOneThread) {
  TempDir dir;
  std::mt19937 g(20270103);
  for (const Format& fm : formats()) {
    struct Variant {
      const char* what;
      bool rare, bad, open_end, long_first;
    } variants[] = {
        {"common lines, no last newline", false, false, true, false},
        {"rare lines", true, false, false, false},
        {"rare lines, late malformed line, no last newline", true, true, true, false},
        // The first round begins at the rest of the first line.
        {"a long first line", false, false, false, true},
    };
    for (const Variant& va : variants) {
      const std::string lead = va.long_first ? fm.rare[fm.rare.size() - 3] : "";
      const std::string text =
          lead + make_input(g, 20000 * (fm.rare.size() + 1), fm.common,
                            va.rare ? fm.rare : std::vector<std::string>{},
                            va.bad ? fm.bad : "", va.open_end);
      const std::string path = dir.file(std::string(fm.name) + ".txt", text);
      for (bool pipe : {false, true}) {
        const Outcome one = run_reader(fm.read, dir, path, pipe, 1);
        EXPECT_EQ(one.status, va.bad ? 7 : 0) << fm.name << ", " << va.what << "\n" << one.err;
        if (va.rare) {
          EXPECT_NE(one.err, "") << fm.name << ": the rare lines warn";
        }
        for (unsigned T : {2u, 3u, 7u}) {
          const Outcome many = run_reader(fm.read, dir, path, pipe, T);
          const std::string where = std::string(fm.name) + ", " + va.what +
                                    (pipe ? ", pipe" : ", file") + ", T=" + std::to_string(T);
          EXPECT_EQ(many.status, one.status) << where;
          EXPECT_EQ(many.err, one.err) << where;
          EXPECT_TRUE(many.result == one.result) << where;
          if (!pipe && !va.bad) {
            EXPECT_NE(many.rounds, "0") << where << ": no parallel round ran";
          }
        }
      }
    }
  }
}

}  // namespace

// The eight generators and the fit under hostile use, through the real
// executables: arguments that are not numbers or far out of range, input
// files of garbage, outputs that cannot be written, inputs that cannot be
// read, memory too small for what was asked, and graphs deep enough to
// break any recursion. Each case ends with a clear status and, when the
// status is an error, a message on standard error and nothing on standard
// output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "memfit.h"

namespace {

struct FixedSeed {
  FixedSeed() { setenv("PLEXUS_SEED", "20240517", 1); }
} fixed_seed;

using Args = std::vector<std::string>;

std::string show(const std::string& prog, const Args& args) {
  std::string s = prog;
  for (const std::string& a : args) s += " " + a;
  return s;
}

// run_prog with the disposition of SIGPIPE that the child inherits made
// explicit: the default (a closed pipe kills the writer, as in a shell
// pipeline) or ignored (the write fails with EPIPE instead).
RunResult run_with_sigpipe(bool ignored, const std::string& prog, const Args& args,
                           const std::string& input = "", const RunOptions& opt = {}) {
  signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
  RunResult r = run_prog(prog, args, input, opt);
  signal(SIGPIPE, SIG_IGN);
  return r;
}

RunResult run(const std::string& prog, const Args& args, const std::string& input = "",
              const RunOptions& opt = {}) {
  return run_with_sigpipe(false, prog, args, input, opt);
}

// An error exit: the status, a message, nothing on standard output.
void expect_error(const RunResult& r, int status, const std::string& what) {
  EXPECT_EQ(r.status, status) << what << "\n" << r.err;
  EXPECT_EQ(r.out, "") << what;
  EXPECT_NE(r.err, "") << what;
}

constexpr const char* kAny = "\x01";  // output not checked
const char kEmptyTree[] = "----- Empty tree!!!! -----\n";

struct ArgCase {
  std::string prog;
  Args args;
  int status;
  std::string out = kAny;    // expected standard output when status is 0
  std::size_t out_limit = 0;  // a run too long to finish: read this much, then close
};

// Every numeric argument of the seven programs that take numbers, given
// text beyond the int range (atoi gives -1 for it), a negative number, a
// word, nan and inf. A huge value that is valid asks for a run too long to
// wait for: such runs must stream, and end when their reader goes.
TEST(Hostile, NumericArguments) {
  const std::string huge = "99999999999999999999";
  TempDir d;
  const std::string two = d.file("two.txt", "2\n");  // cannot be wired simple
  const std::string data = d.file("data.txt", "1\n1\n2\n3\n4\n5\n6\n");
  const std::vector<ArgCase> cases = {
      // fixnet <N> <K>
      {"fixnet", {huge, "10"}, 1},
      {"fixnet", {"-5", "10"}, 1},
      {"fixnet", {"abc", "10"}, 1},
      {"fixnet", {"nan", "10"}, 1},
      {"fixnet", {"inf", "10"}, 1},
      {"fixnet", {"10", huge}, 1},
      {"fixnet", {"10", "1e300"}, 1},
      {"fixnet", {"10", "inf"}, 1},
      {"fixnet", {"10", "-5"}, 0, kEmptyTree},
      {"fixnet", {"10", "abc"}, 0, kEmptyTree},
      {"fixnet", {"10", "nan"}, 0, kEmptyTree},
      {"fixnet", {"10", "-inf"}, 0, kEmptyTree},
      {"fixnet", {"3", "3"}, 0, "1 0\n2 0\n2 1\n"},
      // flipnet <N> <p>
      {"flipnet", {huge, "0.5"}, 1},
      {"flipnet", {"-5", "0.5"}, 1},
      {"flipnet", {"abc", "0.5"}, 0, ""},
      {"flipnet", {"nan", "0.5"}, 0, ""},
      {"flipnet", {"inf", "0.5"}, 0, ""},
      {"flipnet", {"2147483647", "0.5"}, 128 + SIGPIPE, kAny, 1 << 16},
      {"flipnet", {"2147483647", "0"}, 0, ""},
      {"flipnet", {"3", huge}, 0, "0 1\n0 2\n1 2\n"},
      {"flipnet", {"3", "inf"}, 0, "0 1\n0 2\n1 2\n"},
      {"flipnet", {"3", "-5"}, 0, ""},
      {"flipnet", {"3", "abc"}, 0, ""},
      {"flipnet", {"3", "nan"}, 0, ""},
      {"flipnet", {"3", "-inf"}, 0, ""},
      // stubwire <degs> <threshold>: a negative threshold takes the first
      // failed pass (0, from a word, nan or inf, never ends: see OutputFailures)
      {"stubwire", {two, huge}, 0, kEmptyTree},
      {"stubwire", {two, "-5"}, 0, kEmptyTree},
      {"stubwire", {two, "2"}, 0, kEmptyTree},
      // taildraw <gamma> <k_min> <k_max> <N>
      {"taildraw", {"nan", "2", "2", "4"}, 3},
      {"taildraw", {"inf", "2", "2", "4"}, 3},
      {"taildraw", {"-inf", "2", "2", "4"}, 3},
      {"taildraw", {"abc", "2", "2", "4"}, 0, "2\n2\n2\n2\n"},
      {"taildraw", {"-1e300", "2", "2", "4"}, 0, "2\n2\n2\n2\n"},
      {"taildraw", {"-2", huge, "10", "4"}, 3},
      {"taildraw", {"-2", "-5", "10", "4"}, 3},
      {"taildraw", {"-2", "abc", "10", "4"}, 3},
      {"taildraw", {"-2", "nan", "10", "4"}, 3},
      {"taildraw", {"-2", "2147483647", "10", "4"}, 3},
      {"taildraw", {"-2", "1", huge, "4"}, 3},
      {"taildraw", {"-2", "1", "-5", "4"}, 3},
      {"taildraw", {"-2", "1", "inf", "4"}, 3},
      {"taildraw", {"-2", "1", "10", huge}, 3},
      {"taildraw", {"-2", "1", "10", "-5"}, 3},
      {"taildraw", {"-2", "1", "10", "abc"}, 0, ""},
      {"taildraw", {"-2", "1", "10", "nan"}, 0, ""},
      {"taildraw", {"-2", "1", "10", "2147483647"}, 128 + SIGPIPE, kAny, 1 << 16},
      // talentgrow <N> <m> <n0>
      {"talentgrow", {huge, "2", "3"}, 1},
      {"talentgrow", {"-5", "2", "3"}, 1},
      {"talentgrow", {"abc", "2", "3"}, 1},
      {"talentgrow", {"nan", "2", "3"}, 1},
      {"talentgrow", {"2147483647", "2", "3"}, 1},
      {"talentgrow", {"100", huge, "3"}, 1},
      {"talentgrow", {"100", "-5", "3"}, 1},
      {"talentgrow", {"100", "inf", "3"}, 1},
      {"talentgrow", {"100", "2147483647", "3"}, 1},
      {"talentgrow", {"100", "2", huge}, 1},
      {"talentgrow", {"100", "2", "-5"}, 1},
      {"talentgrow", {"100", "2", "nan"}, 1},
      {"talentgrow", {"100", "2", "2147483647"}, 1},
      {"talentgrow", {"100000", "100000", "100000"}, 1},
      // tailgauge <data_in> <tol> TEST <num_test>: no argument is an error
      {"tailgauge", {data, huge}, 0, "6.08851 5 0.104555\n"},
      {"tailgauge", {data, "inf"}, 0, "6.08851 5 0.104555\n"},
      {"tailgauge", {data, "-5"}, 0, "0 1 5.85714\n"},
      {"tailgauge", {data, "abc"}, 0, "0 1 5.85714\n"},
      {"tailgauge", {data, "nan"}, 0, "0 1 5.85714\n"},
      {"tailgauge", {data, "0.1", "TEST", "-5"}, 0, "1.61235 1 0.19095 -0\n"},
      {"tailgauge", {data, "0.1", "TEST", huge}, 0, "1.61235 1 0.19095 -0\n"},
      {"tailgauge", {data, "0.1", "TEST", "abc"}, 0},
      {"tailgauge", {data, "0.1", "TEST", "inf"}, 0},
  };
  for (const ArgCase& c : cases) {
    RunOptions opt;
    opt.out_limit = c.out_limit;
    opt.timeout_s = 30;
    const RunResult r = run(c.prog, c.args, "", opt);
    const std::string what = show(c.prog, c.args);
    if (c.status != 0 && c.status < 128) {
      expect_error(r, c.status, what);
      continue;
    }
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    if (c.out_limit) {
      EXPECT_EQ(r.out.size(), c.out_limit) << what;
    }
    if (c.out != kAny) {
      EXPECT_EQ(r.out, c.out) << what;
    }
  }
}

// Degree sequences, edge lists and value columns of garbage: random bytes,
// NUL bytes, only newlines, nothing at all. A line with no token is
// malformed in the library's readers (7); the fit skips a line of blanks but
// not one with a NUL byte where its text should be (7), and a file with no
// value or no value to start the fit from is status 4.
TEST(Hostile, GarbageInputs) {
  std::mt19937 gen(17);
  std::string garbage(65536, '\0');
  for (char& c : garbage) c = (char)(gen() & 0xff);
  const std::string nuls("2\0\0\n2\n\0\0\0\n", 11);
  const std::string newlines = "\n\n\n\n";
  TempDir d;
  const std::string g = d.file("garbage", garbage), z = d.file("nuls", nuls),
                    n = d.file("newlines", newlines), e = d.file("empty", "");
  struct Case {
    std::string prog, file;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"stubwire", g, 7, ""},         {"stubwire", z, 7, ""},
      {"stubwire", n, 0, kEmptyTree}, {"stubwire", e, 0, kEmptyTree},
      {"stubmulti", g, 7, ""},        {"stubmulti", z, 7, ""},
      {"stubmulti", n, 0, ""},        {"stubmulti", e, 0, ""},
      {"latentlink", g, 7, ""},       {"latentlink", z, 7, ""},
      {"latentlink", n, 7, ""},       {"latentlink", e, 0, ""},
      {"tailgauge", g, 7, ""},        {"tailgauge", z, 7, ""},
      {"tailgauge", n, 4, ""},        {"tailgauge", e, 4, ""},
  };
  for (const Case& c : cases) {
    for (bool from_stdin : {false, true}) {
      const std::string what = c.prog + " " + c.file + (from_stdin ? " on stdin" : "");
      const RunResult r = from_stdin ? run(c.prog, {"-"}, read_file(c.file))
                                     : run(c.prog, {c.file});
      if (c.status != 0) {
        expect_error(r, c.status, what);
        continue;
      }
      EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
      if (c.out != kAny) {
        EXPECT_EQ(r.out, c.out) << what;
      }
    }
  }
}

// A single line far longer than the memory allowed, streamed through
// standard input: the readers take it in 255-byte pieces and never hold it.
// 32 MB here; a 1 GB line behaves the same (checked by hand).
TEST(Hostile, OneVeryLongLine) {
  const std::size_t len = 32u << 20;
  RunOptions opt;
  if (!sanitized_build()) opt.mem_limit = 16u << 20;
  struct Case {
    std::string prog;
    char fill;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"tailgauge", ' ', 4, ""},     // no token in any piece: no values
      {"stubmulti", '0', 0, ""},     // 131,000 degrees 0
      {"stubwire", '0', 0, kEmptyTree},
      {"stubwire", ' ', 7, ""},      // a piece without a token
      {"latentlink", '7', 7, ""},    // a label of 255 digits
      {"latentlink", ' ', 7, ""},
  };
  for (const Case& c : cases) {
    std::string line(len, c.fill);
    line += '\n';
    const RunResult r = run(c.prog, {"-"}, line, opt);
    const std::string what = c.prog + " on a line of '" + std::string(1, c.fill) + "'";
    if (c.status != 0) {
      expect_error(r, c.status, what);
    } else {
      EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
      EXPECT_EQ(r.out, c.out) << what;
    }
  }
}

// One small run of each program whose results cannot be written.
std::vector<std::pair<std::string, Args>> small_runs(const TempDir& d) {
  const std::string degs = d.file("degs.txt", "1\n1\n2\n2\n");
  const std::string graph = d.file("g.txt", "0 1\n1 2\n2 0\n2 3\n");
  const std::string vals = d.file("v.txt", "1\n2\n3\n5\n8\n13\n");
  return {{"fixnet", {"10", "5"}},        {"flipnet", {"10", "2"}},
          {"stubwire", {degs, "100"}},    {"stubmulti", {degs}},
          {"taildraw", {"-2", "1", "10", "10"}}, {"talentgrow", {"10", "2", "3"}},
          {"latentlink", {graph}},        {"tailgauge", {vals}},
          {"swapnull", {graph}}};
}

// A full device as standard output or as the named output file, and as
// standard error where the program has no end of its own: status 5 with the
// message, and at once, however much was still to be written.
TEST(Hostile, OutputFailures) {
  const std::string full_msg = "Error writing output: No space left on device -- Exiting!!!\n";
  TempDir d;
  RunOptions full;
  full.stdout_path = "/dev/full";
  full.timeout_s = 20;
  for (const auto& [prog, args] : small_runs(d)) {
    const RunResult r = run(prog, args, "", full);
    EXPECT_EQ(r.status, 5) << show(prog, args) << "\n" << r.err;
    EXPECT_NE(r.err.find(full_msg), std::string::npos) << show(prog, args) << "\n" << r.err;
  }
  struct Case {
    std::string prog;
    Args args;
  };
  const std::vector<Case> named = {
      {"fixnet", {"10", "5", "/dev/full"}},
      {"flipnet", {"10", "2", "/dev/full"}},
      // billions of lines: the first failed write must end the run
      {"flipnet", {"2147483647", "2", "/dev/full"}},
  };
  for (const Case& c : named) {
    RunOptions opt;
    opt.timeout_s = 20;
    expect_error(run(c.prog, c.args, "", opt), 5, show(c.prog, c.args));
  }
  const std::vector<Case> endless = {
      {"flipnet", {"2147483647", "2"}},
      {"taildraw", {"-2", "1", "10", "2147483647"}},
  };
  for (const Case& c : endless) {
    const RunResult r = run(c.prog, c.args, "", full);
    EXPECT_EQ(r.status, 5) << show(c.prog, c.args) << "\n" << r.err;
  }
  // stubwire's passes never end for a sequence that cannot be wired: when
  // their lines cannot be written, it stops.
  RunOptions err_full;
  err_full.stderr_path = "/dev/full";
  err_full.timeout_s = 20;
  const RunResult r = run("stubwire", {d.file("two.txt", "2\n")}, "", err_full);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
}

// Output into a pipe whose reader has gone (`prog | head -c 4096`). In a
// shell pipeline SIGPIPE ends the writer quietly, as any Unix tool; when
// the caller ignores SIGPIPE the failed write ends the run at once with
// the write-error message and status 5. Never a success, never a run that
// goes on computing for nobody.
TEST(Hostile, ClosedPipe) {
  TempDir d;
  std::string fours;
  for (int i = 0; i < 50000; ++i) fours += "4\n";
  const std::string degs = d.file("fours.txt", fours);
  std::string clique;  // every pair of 400 nodes: latentlink joins nearly all
  for (int i = 0; i < 400; ++i)
    for (int j = i + 1; j < 400; ++j) clique += std::to_string(i) + " " + std::to_string(j) + "\n";
  const std::string k400 = d.file("k400.txt", clique);
  const std::vector<std::pair<std::string, Args>> runs = {
      {"fixnet", {"100000", "500000"}},      {"flipnet", {"100000", "0.5"}},
      {"stubwire", {degs}},                  {"stubmulti", {degs}},
      {"taildraw", {"-2", "1", "100", "1000000"}}, {"talentgrow", {"100000", "3", "3"}},
      {"latentlink", {k400}},
      // tailgauge writes one line, which the pipe always takes.
  };
  RunOptions opt;
  opt.out_limit = 4096;
  opt.timeout_s = 20;
  for (const auto& [prog, args] : runs) {
    const RunResult killed = run_with_sigpipe(false, prog, args, "", opt);
    EXPECT_EQ(killed.status, 128 + SIGPIPE) << show(prog, args) << "\n" << killed.err;
    EXPECT_EQ(killed.err.find("Error"), std::string::npos) << show(prog, args) << killed.err;
    const RunResult failed = run_with_sigpipe(true, prog, args, "", opt);
    EXPECT_EQ(failed.status, 5) << show(prog, args) << "\n" << failed.err;
    EXPECT_NE(failed.err.find("Error writing output: Broken pipe"), std::string::npos)
        << show(prog, args) << "\n" << failed.err;
  }
}

// Inputs that cannot be read: missing, a directory, a file without read
// permission, standard input closed. The open-failure message and status 2
// (3 for the fit), nothing on standard output.
TEST(Hostile, UnreadableInputs) {
  TempDir d;
  const std::string locked = d.file("locked.txt", "2\n2\n");
  chmod(locked.c_str(), 0);
  const bool can_lock = access(locked.c_str(), R_OK) != 0;  // root reads it anyway
  const std::string dir = d.path();
  const std::string missing = d.path() + "/missing.txt";
  struct Reader {
    std::string prog;
    int status;
  };
  const std::vector<Reader> readers = {
      {"stubwire", 2}, {"stubmulti", 2}, {"latentlink", 2}, {"tailgauge", 3}};
  for (const Reader& p : readers) {
    for (const std::string& f : {missing, dir}) {
      const RunResult r = run(p.prog, {f});
      expect_error(r, p.status, p.prog + " " + f);
      EXPECT_EQ(r.err.rfind("Error opening file " + f + ": ", 0), 0u) << r.err;
    }
    if (can_lock) {
      expect_error(run(p.prog, {locked}), p.status, p.prog + " unreadable");
    }
    RunOptions closed;
    closed.no_stdin = true;
    const RunResult r = run(p.prog, {"-"}, "", closed);
    expect_error(r, p.status, p.prog + " - with standard input closed");
    EXPECT_EQ(r.err.rfind("Error opening file -: ", 0), 0u) << r.err;
  }
  if (!can_lock) std::printf("[  SKIPPED ] unreadable file: running as root, which reads it\n");

  // With standard input closed a named input takes descriptor 0, and the
  // programs that read nothing do not notice.
  RunOptions closed;
  closed.no_stdin = true;
  const RunResult named = run("stubmulti", {d.file("one.txt", "1\n1\n")}, "", closed);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "0 1\n");
  for (const auto& [prog, args] :
       std::vector<std::pair<std::string, Args>>{{"fixnet", {"3", "3"}},
                                                 {"flipnet", {"3", "2"}},
                                                 {"taildraw", {"0", "2", "2", "2"}},
                                                 {"talentgrow", {"3", "1", "3"}}}) {
    const RunResult r = run(prog, args, "", closed);
    EXPECT_EQ(r.status, 0) << show(prog, args) << "\n" << r.err;
    EXPECT_NE(r.out, "") << show(prog, args);
  }
}

// Under an address-space limit too small for what the arguments or the
// input ask: the one-line message naming what could not be had, status 6,
// nothing on standard output.
TEST(Hostile, OutOfMemory) {
  if (sanitized_build()) GTEST_SKIP() << "address-space limits do not apply under ASan";
  TempDir d;
  std::string path;  // 300,000 nodes
  for (int i = 0; i + 1 < 300000; ++i) path += std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  const std::string path_file = d.file("path.txt", path);
  std::string degs, vals;
  for (int i = 0; i < 1000000; ++i) {
    degs += std::to_string(1 + i % 7) + "\n";
    vals += std::to_string(1 + i % 1000) + ".5\n";
  }
  struct Case {
    std::string prog;
    Args args;
    unsigned long long limit;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"fixnet", {"100000", "1e9"}, 64ull << 20, ""},
      {"fixnet", {"100000", "1e9", d.path() + "/out.txt"}, 64ull << 20, ""},
      {"talentgrow", {"100000000", "10", "10"}, 256ull << 20, ""},
      {"talentgrow", {"3000000", "5", "5"}, 300ull << 20, ""},
      {"taildraw", {"-2", "1", "2147483647", "5"}, 64ull << 20, ""},
      {"stubmulti", {"-"}, 64ull << 20, "1000000000\n1000000000\n1000000000\n1000000000\n"},
      {"stubwire", {"-"}, 64ull << 20, "1000000000\n1000000000\n1000000000\n1000000000\n"},
      {"stubmulti", {"-"}, 10ull << 20, degs},
      {"tailgauge", {"-"}, 12ull << 20, vals},
      {"latentlink", {path_file}, 12ull << 20, ""},
      {"swapnull", {path_file}, 12ull << 20, ""},
  };
  // "Cannot allocate memory for WHAT (N bytes) -- Exiting!!!", one line.
  auto one_line = [](const std::string& e) {
    const std::string head = "Cannot allocate memory for ", tail = " bytes) -- Exiting!!!\n";
    if (e.rfind(head, 0) != 0 || e.size() < head.size() + tail.size()) return false;
    if (e.compare(e.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::size_t open = e.rfind(" (");
    if (open == std::string::npos || open <= head.size()) return false;
    const std::string n = e.substr(open + 2, e.size() - tail.size() - open - 2);
    return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos &&
           std::count(e.begin(), e.end(), '\n') == 1;
  };
  for (const Case& c : cases) {
    RunOptions opt;
    opt.mem_limit = c.limit;
    const RunResult r = run(c.prog, c.args, c.input, opt);
    const std::string what = show(c.prog, c.args);
    EXPECT_EQ(r.status, 6) << what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << what;
    // The fit names its kind before it runs out of memory.
    std::string err = r.err;
    if (err.rfind("Using ", 0) == 0) err = err.substr(err.find('\n') + 1);
    EXPECT_TRUE(one_line(err)) << what << "\n" << r.err;
  }
  EXPECT_EQ(read_file(d.path() + "/out.txt"), "");

  // A hub of degree 100,000: the degree classes, not a (k_max + 1)^2
  // matrix, are the cost. The run starts printing in 64 MB (its pairs, five
  // billion, are not waited for).
  std::string hub;
  for (int i = 1; i <= 100000; ++i) hub += "0 " + std::to_string(i) + "\n";
  for (int i = 1; i < 100000; ++i) hub += std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  RunOptions opt;
  opt.mem_limit = 64ull << 20;
  opt.out_limit = 4096;
  const RunResult r = run("latentlink", {"-"}, hub, opt);
  EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
  EXPECT_EQ(r.out.size(), 4096u);
}

// Requests whose least memory is beyond what the process can ever have
// (physical memory and swap, the control group's limit, the address-space
// limit) are refused before anything is allocated or drawn: the one-line
// message, status 6, nothing on standard output, at once. Without the
// check fixnet would sample for minutes before running out, and the stub
// arrays would be zero-filled until the kernel kills the run.
TEST(Hostile, RequestsThatCanNeverFitAreRefusedAtOnce) {
  struct Case {
    std::string prog;
    Args args;
    std::string input;
    unsigned long long need;  // the least memory the request asks for
  };
  const std::vector<Case> cases = {
      {"fixnet", {"2147483647", "1e12"}, "", 8000000000000ull},
      {"stubmulti", {"-"}, "2147483647\n1\n", 8589934592ull},
      {"stubwire", {"-"}, "2147483647\n1\n", 8589934592ull},
      {"stubwire", {"-", "5"}, "2147483647\n2147483647\n", 17179869176ull},
      {"talentgrow", {"1000000000", "3", "3"}, "", 160000000000ull},
  };
  const std::uint64_t ceiling = memory_ceiling();
  for (const Case& c : cases) {
    for (const bool limited : {false, true}) {
      // Without a limit only what exceeds this machine can be refused.
      if (!limited && c.need <= ceiling) continue;
      if (limited && sanitized_build()) continue;  // no address-space limit under ASan
      RunOptions opt;
      opt.timeout_s = 20;  // a run that starts sampling is killed long before it ends
      if (limited) opt.mem_limit = 4000000000ull;
      const RunResult r = run(c.prog, c.args, c.input, opt);
      const std::string what = show(c.prog, c.args) + (limited ? " (limited)" : "");
      expect_error(r, 6, what);
      EXPECT_EQ(r.err.rfind("Cannot allocate memory for ", 0), 0u) << what << "\n" << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << "\n" << r.err;
    }
  }
  // The same through the shell's own limit.
  if (sanitized_build()) return;
  const ShellResult sh = run_shell("ulimit -v 2000000; PLEXUS_SEED=1 " + bin("fixnet") +
                                   " 2147483647 1e12 2>&1; echo status $?");
  EXPECT_NE(sh.out.find("Cannot allocate memory for the edge set"), std::string::npos) << sh.out;
  EXPECT_NE(sh.out.find("status 6"), std::string::npos) << sh.out;
}

// A path through every program that reads a graph, under a 256 KB stack:
// a recursion one call per node deep would need far more. Paths of ten
// million nodes at the default stack behave the same (checked by hand; in
// CI the smaller path keeps the cost down). Also the pair set of a complete
// graph, every pair inserted and walked.
TEST(Hostile, DeepGraphsUnderASmallStack) {
  const int n = 200000;
  std::string path;
  for (int i = 0; i + 1 < n; ++i) path += std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  TempDir d;
  const std::string p = d.file("path.txt", path);
  RunOptions opt;
  opt.stack_limit = 256u << 10;
  struct Case {
    std::string prog;
    Args args;
    std::string head;  // start of the output
  };
  const std::string N = std::to_string(n);
  const std::vector<Case> cases = {
      {"kvec", {p}, "1\n2\n2\n"},
      {"kvec_w", {p}, "1 1\n2 2\n"},
      {"assort_w", {p}, "1  2\n"},
      {"triad_w", {p}, "0.00000000\n"},
      {"hopstats", {p, "0"}, "100000 199999 1 1 1"},
      {"brokerload", {p, "0", "1"}, "0\n199998\n"},
      {"mutualreach", {p}, "1\n1\n"},
      {"reachsets", {p, "0"}, "IN: 1\nOUT: " + N + "\nWCC: " + N + "\nSCC: 1\n"},
      {"loopenum", {p}, "2 199999\n3 0\n"},
      {"tagspread", {"ASYNC", p, "2"}, ""},
      {"tagspread", {"SYNC", p, "2"}, ""},
      {"swapnull", {p, "1"}, ""},
      {"kvec_io", {p}, "0 1\n1 1\n"},
      {"assort_r", {p}, "-5.00005"},
      {"clust_k", {p}, "2 0 199998\n"},
      {"hopall", {p, "SAMPLE", "1"}, "# hopall: estimate from 1 of " + N + " sources"},
      {"coreness", {p}, "1\n1\n1\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.prog, c.args, "", opt);
    EXPECT_EQ(r.status, 0) << show(c.prog, c.args) << "\n" << r.err.substr(0, 500);
    EXPECT_EQ(r.out.substr(0, c.head.size()), c.head) << show(c.prog, c.args);
  }
  // latentlink visits every pair: a shorter path.
  std::string short_path;
  for (int i = 0; i + 1 < 10000; ++i)
    short_path += std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  const RunResult l = run("latentlink", {"-", "SHOW"}, short_path, opt);
  EXPECT_EQ(l.status, 0) << l.err.substr(0, 500);
  EXPECT_EQ(std::count(l.err.begin(), l.err.end(), '\n'), 10000);

  const RunResult k = run("fixnet", {"400", "79800"}, "", opt);  // all pairs
  EXPECT_EQ(k.status, 0) << k.err;
  EXPECT_EQ(std::count(k.out.begin(), k.out.end(), '\n'), 79800);
  EXPECT_EQ(k.out.substr(0, 12), "1 0\n2 0\n2 1\n");
  EXPECT_EQ(k.out.substr(k.out.size() - 8), "399 398\n");
}

}  // namespace

// The progress indicator: drawn on a terminal and erased at the end; off
// (standard error unchanged) everywhere else.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct PtyRun {
  std::string err;  // what the program wrote on its standard error, a terminal
  int status = -1;
};

// Runs bin(program) with standard error on a pseudo-terminal, standard
// output to `out_path` and PLEXUS_SEED set.
PtyRun run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                       const std::string& out_path) {
  PtyRun r;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  if (pid == 0) {
    // The terminal is standard input, output and error: keep it on
    // standard error only.
    FILE* o = std::freopen(out_path.c_str(), "w", stdout);
    FILE* i = std::freopen("/dev/null", "r", stdin);
    if (!o || !i) _exit(126);
    setenv("PLEXUS_SEED", "11", 1);
    const std::string path = bin(program);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) r.err.append(buf, (std::size_t)n);
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the program has ended
  }
  close(master);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

// The indicator appears only on runs longer than half a second: these
// tests time their runs for one thread.
const int kOneThread = setenv("PLEXUS_THREADS", "1", 1);

// A flipnet run of a few seconds (its output to a file).
const std::vector<std::string> kLongRun = {"70000", "0.00001"};

TEST(Progress, DrawnOnATerminalAndErasedAtTheEnd) {
  TempDir d;
  const std::string out = d.path() + "/edges.txt";
  std::vector<std::string> args = kLongRun;
  args.push_back(d.path() + "/file.txt");
  PtyRun r = run_on_terminal("flipnet", args, out);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string head = "\rflipnet: pairs drawn: ";
  ASSERT_NE(r.err.find(head), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" left"), std::string::npos) << r.err;
  // Erased: the last bytes go back to the start of the line, blank it and
  // go back again; nothing follows.
  const std::size_t last = r.err.rfind(head);
  const std::size_t end = r.err.find_first_of("\r\b", last + 1);
  ASSERT_NE(end, std::string::npos) << r.err;
  // A line shorter than the one before is padded with blanks and
  // backspaces, which are not part of what stays on the terminal.
  std::size_t drawn = end - (last + 1);
  while (drawn > 0 && r.err[last + drawn] == ' ') --drawn;
  std::string erased(drawn + 2, ' ');
  erased.front() = erased.back() = '\r';
  ASSERT_GE(r.err.size(), erased.size());
  EXPECT_EQ(r.err.substr(r.err.size() - erased.size()), erased);

  // The same run without a terminal: the same edges, nothing on standard
  // error.
  setenv("PLEXUS_SEED", "11", 1);
  args.back() = d.path() + "/plain.txt";
  RunResult plain = run_prog("flipnet", args);
  unsetenv("PLEXUS_SEED");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(read_file(d.path() + "/plain.txt"), read_file(d.path() + "/file.txt"));
}

// When the results go to the same terminal, the indicator stays off: it
// would be mixed into them.
TEST(Progress, OffWhenTheResultsGoToTheTerminal) {
  TempDir d;
  PtyRun r = run_on_terminal("flipnet", kLongRun, "/dev/tty");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("flipnet: pairs drawn"), std::string::npos);
}

// The terminal's bytes without the indicator: each frame ("\rPROG: ...",
// up to the next carriage return) and each erasure ("\r", blanks, "\r").
std::string without_indicator(const std::string& s, const std::string& program) {
  std::string out;
  const std::string frame = "\r" + program + ": ";
  std::size_t p = 0;
  while (p < s.size()) {
    if (s.compare(p, frame.size(), frame) == 0) {
      const std::size_t q = s.find('\r', p + 1);
      p = q == std::string::npos ? s.size() : q;
      continue;
    }
    if (s[p] == '\r') {
      std::size_t q = p + 1;
      while (q < s.size() && s[q] == ' ') ++q;
      if (q > p + 1 && q < s.size() && s[q] == '\r') {
        p = q + 1;
        continue;
      }
    }
    out += s[p++];
  }
  return out;
}

// The lines that tagspread writes for its epochs come out whole between
// the frames: the indicator is erased before each.
TEST(Progress, EpochLinesAmongTheFrames) {
  TempDir d;
  std::string ring;  // a long ring: label propagation takes many epochs on it
  const int n = 2000000;
  for (int i = 0; i < n; ++i) ring += std::to_string(i) + " " + std::to_string((i + 1) % n) + "\n";
  const std::string g = d.file("ring.txt", ring);
  PtyRun r = run_on_terminal("tagspread", {"ASYNC", g, "6"}, d.path() + "/out.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\rtagspread: epoch "), std::string::npos) << r.err;

  setenv("PLEXUS_SEED", "11", 1);
  RunResult plain = run_prog("tagspread", {"ASYNC", g, "6"});
  unsetenv("PLEXUS_SEED");
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, read_file(d.path() + "/out.txt"));
  // The terminal writes every "\n" as "\r\n".
  std::string expected;
  for (char c : plain.err) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(without_indicator(r.err, "tagspread"), expected);
}

// brokerload counts its sources; the line is gone before the results.
TEST(Progress, BrokerloadCountsItsSources) {
  TempDir d;
  setenv("PLEXUS_SEED", "3", 1);
  const std::string g = d.path() + "/g.txt";
  RunResult made = run_prog("fixnet", {"8000", "32000", g});  // about 1.5 s of sources
  unsetenv("PLEXUS_SEED");
  ASSERT_EQ(made.status, 0) << made.err;
  PtyRun r = run_on_terminal("brokerload", {g}, d.path() + "/cb.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\rbrokerload: sources: "), std::string::npos) << r.err;
  EXPECT_EQ(without_indicator(r.err, "brokerload"), "");
  RunResult plain = run_prog("brokerload", {g});
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out, read_file(d.path() + "/cb.txt"));
}
}  // namespace

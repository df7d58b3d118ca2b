/*
 * Runs a built program as a child process and gathers what it prints and how it ends, beside small
 * helpers for files, streams and shell commands. run_prog forks, joins the child to pipes or to
 * the files named in its options, then serves the pipes from one poll loop, so that the two cannot
 * block each other for good. The loop ends when both outputs have closed or the time is up, and
 * the child is reaped after it.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string bin(const std::string& program) { return std::string(PLEXUS_BIN_DIR) + "/" + program; }

bool sanitized_build() {
#ifdef PLEXUS_SANITIZED
  return true;
#else
  return false;
#endif
}

RunResult run_prog(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input, const RunOptions& opt) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  std::string path = bin(program);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (opt.no_stdin) {
      close(0);
    } else {
      dup2(in[0], 0);
    }
    if (!opt.stdout_path.empty()) {
      int fd = open(opt.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      close(fd);
    } else {
      dup2(out[1], 1);
    }
    if (!opt.stderr_path.empty()) {
      int fd = open(opt.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 2);
      close(fd);
    } else {
      dup2(err[1], 2);
    }
    // The child must not keep in[1]: while a write end is open, reading standard input never
    // reaches its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (opt.mem_limit) {
      struct rlimit rl = {opt.mem_limit, opt.mem_limit};
      setrlimit(RLIMIT_AS, &rl);
    }
    if (opt.stack_limit) {
      struct rlimit rl = {opt.stack_limit, opt.stack_limit};
      setrlimit(RLIMIT_STACK, &rl);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // 127 marks a program that could not be started, 126 above a redirection that failed.
    _exit(127);
  }
  close(in[0]);
  // The parent's own write ends must go, or its reads would not see the end of output when the
  // child exits.
  close(out[1]);
  close(err[1]);
  // Writing to a child that has stopped reading must give an error here, not kill the tests. The
  // setting stays and passes through fork and execv, so programs started by later calls ignore
  // SIGPIPE too.
  signal(SIGPIPE, SIG_IGN);
  RunResult r;
  std::size_t written = 0;
  int fin = in[1];
  if (opt.no_stdin || input.empty()) {
    close(fin);
    fin = -1;
  } else {
    // A blocking write of a long input could wait on a child that itself waits for its output to
    // be read.
    fcntl(fin, F_SETFL, O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds((long long)(opt.timeout_s * 1000));
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    struct pollfd fds[3];
    int n = 0;
    int io = -1, ie = -1, ii = -1;
    if (out_open) { fds[n] = {out[0], POLLIN, 0}; io = n++; }
    if (err_open) { fds[n] = {err[0], POLLIN, 0}; ie = n++; }
    if (fin >= 0) { fds[n] = {fin, POLLOUT, 0}; ii = n++; }
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    int rc = poll(fds, n, left);
    if (rc < 0 && errno == EINTR) continue;
    if (io >= 0 && fds[io].revents) {
      std::size_t want = sizeof buf;
      // Never reads past the limit: with a limit of 100 and 90 bytes held, at most 10 are asked
      // for.
      if (opt.out_limit) want = std::min(want, opt.out_limit - r.out.size());
      ssize_t k = read(out[0], buf, want);
      if (k > 0) r.out.append(buf, (std::size_t)k); else out_open = false;
      if (opt.out_limit && r.out.size() == opt.out_limit && out_open) {
        // The child's next write finds no reader; -1 keeps the descriptor from being closed again
        // after the loop.
        close(out[0]);
        out[0] = -1;
        out_open = false;
      }
    }
    if (ie >= 0 && fds[ie].revents) {
      ssize_t k = read(err[0], buf, sizeof buf);
      if (k > 0) r.err.append(buf, (std::size_t)k); else err_open = false;
    }
    if (ii >= 0 && fds[ii].revents) {
      // The child has closed its standard input: the rest of the input is dropped.
      if (fds[ii].revents & (POLLERR | POLLHUP)) {
        close(fin);
        fin = -1;
      } else {
        ssize_t k = write(fin, input.data() + written, input.size() - written);
        if (k > 0) written += (std::size_t)k;
        if (k < 0 && errno != EAGAIN) { close(fin); fin = -1; }
        if (fin >= 0 && written == input.size()) { close(fin); fin = -1; }
      }
    }
  }
  if (fin >= 0) close(fin);
  if (out[0] >= 0) close(out[0]);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
  return r;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "plexus-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With ec, remove_all reports file errors without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name, const std::string& content) const {
  std::string p = path_ + "/" + name;
  std::ofstream f(p, std::ios::binary);
  f << content;
  return p;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

FILE* text_stream(const std::string& content) {
  FILE* f = tmpfile();
  if (!f) throw std::runtime_error("tmpfile failed");
  fwrite(content.data(), 1, content.size(), f);
  rewind(f);
  return f;
}

std::string stream_text(FILE* f) {
  // Rewinding also flushes pending writes, which C requires before the same stream is read.
  rewind(f);
  std::string s;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

ShellResult run_shell(const std::string& cmd, bool with_stderr) {
  ShellResult r;
  FILE* p = popen((with_stderr ? cmd + " 2>&1" : cmd).c_str(), "r");
  // The status stays -1 here, which no finished command gives.
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  return r;
}

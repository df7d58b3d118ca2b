// Test helpers: run a built program as a user would (arguments, standard
// input, both output streams, exit status) and make small input files.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct RunResult {
  std::string out;   // standard output
  std::string err;   // standard error
  int status = -1;   // exit status, or 128 + signal number
};

struct RunOptions {
  std::string stdout_path;          // send standard output to this file (e.g. /dev/full)
  std::string stderr_path;          // send standard error to this file (e.g. /dev/full)
  std::size_t out_limit = 0;        // keep this many bytes of standard output, then close
                                    // the pipe, as `| head -c` would (0: read it all)
  bool no_stdin = false;            // run with standard input closed
  unsigned long long mem_limit = 0; // address-space limit in bytes (0: none)
  unsigned long long stack_limit = 0;  // stack-size limit in bytes (0: inherited)
  double timeout_s = 120;           // killed (status 128+9) after this long
};

// Path of a built program.
std::string bin(const std::string& program);

// Runs bin(program) with args and `input` on standard input.
RunResult run_prog(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input = "", const RunOptions& opt = {});

// A fresh temporary directory, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to a file of that name inside the directory.
  std::string file(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// A temporary stream holding `content`, positioned at its start (it has a
// descriptor, as the readers need). The caller closes it.
FILE* text_stream(const std::string& content);

// Everything written to `f`, read back from its start.
std::string stream_text(FILE* f);

// True in the sanitizer build (limits on address space do not apply there).
bool sanitized_build();

// A command run by /bin/sh (popen): its exit status (128 when it did not
// exit normally) and its standard output, with its standard error too when
// `with_stderr` is set.
struct ShellResult {
  int status = -1;
  std::string out;
};
ShellResult run_shell(const std::string& cmd, bool with_stderr = false);

// `err` without its warning lines ("PROG: warning: ..."), for the tests of
// what a program does besides warning about its input (the warnings have
// their own test).
inline std::string without_warnings(const std::string& err) {
  std::string out;
  std::size_t p = 0;
  while (p < err.size()) {
    std::size_t nl = err.find('\n', p);
    std::size_t end = nl == std::string::npos ? err.size() : nl + 1;
    const std::string line = err.substr(p, end - p);
    if (line.find(": warning: ") == std::string::npos) out += line;
    p = end;
  }
  return out;
}

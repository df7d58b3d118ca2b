// What the fuzz targets share: an input as a real stream (the readers read
// its descriptor), a sink for results, the library's fatal exits turned
// into a return to the target, the further command-line arguments of a
// program taken from the input itself, and a first look at an edge list
// that lets a target keep its runs small.
//
// A target is one NAME_fuzz.cpp defining LLVMFuzzerTestOneInput; it is
// built against libFuzzer by the fuzz build and against replay.cpp by the
// ordinary builds, which run it over its seeds and regression inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "types.h"

// Thrown by the exit hook that fuzz_setup installs: the library printed its
// message and would have ended the process with `status`.
struct FatalExit {
  int status;
};

// Installs the exit hook and sends standard output to /dev/null (a few
// routines and notices write there). Idempotent; every target calls it
// first.
void fuzz_setup();

// A new stream holding the bytes, positioned at their start, with a
// descriptor (a memory file). The caller closes it.
FILE* fuzz_stream(const std::uint8_t* data, std::size_t size);

// /dev/null open for writing, shared by all runs: the results go there.
FILE* fuzz_sink();

// Runs f(); returns -1 when it returns, or the status of the fatal exit
// that stopped it.
template <class F>
int run_guarded(F&& f) {
  try {
    f();
    return -1;
  } catch (const FatalExit& e) {
    return e.status;
  }
}

// Runs read(stream) on a fresh stream of the bytes, guarded, and closes
// the stream.
template <class F>
int read_guarded(const std::uint8_t* data, std::size_t size, F&& read) {
  FILE* f = fuzz_stream(data, size);
  int status = run_guarded([&] { read(f); });
  std::fclose(f);
  return status;
}

// The further arguments of a program (argv[2] on, or after the graph for
// tagspread): the words of a first line "#@ word word ..." cut at spaces,
// at most `max_words`; none without such a line. The line stays in the
// input, where the edge-list readers take it for a comment.
std::vector<std::string> fuzz_args(const std::uint8_t* data, std::size_t size,
                                   std::size_t max_words = 4);

// What the library's edge parser finds in the bytes: the largest label and
// the number of data lines, up to the end or up to the line it stops at
// (then `status` is that exit status, otherwise -1).
struct EdgeScan {
  node_t max_label = 0;
  std::uint64_t lines = 0;
  int status = -1;
  // The node count a reader gives when it reads the whole input.
  node_t nodes() const { return lines ? max_label + 1 : 0; }
};
EdgeScan scan_input(const std::uint8_t* data, std::size_t size);

// A degree sequence read from the bytes by read_kvec, with the sum of its
// non-negative degrees and whether any degree is negative. False when the
// reader stopped the run with an error status.
struct FuzzSequence {
  std::vector<int> degs;
  int N = 0;
  std::int64_t stubs = 0;
  bool negative = false;
};
bool read_fuzz_sequence(const std::uint8_t* data, std::size_t size, FuzzSequence& seq);

// A seed for the generator taken from the bytes (FNV-1a), so that a run of
// a program that draws can be replayed from its input.
unsigned fuzz_seed(const std::uint8_t* data, std::size_t size);

// A stream that writes into memory, for comparing what two routines print.
class MemOut {
 public:
  MemOut();
  ~MemOut();
  MemOut(const MemOut&) = delete;
  MemOut& operator=(const MemOut&) = delete;
  FILE* stream() const { return f_; }
  // Everything written so far (the stream is flushed).
  std::string text();

 private:
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  FILE* f_;
};

// Stops the run with a report (abort) when `ok` is false: a disagreement
// between two routines that must agree is a finding like a crash.
void fuzz_check(bool ok, const char* what);

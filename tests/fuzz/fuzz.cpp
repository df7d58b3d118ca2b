/*
 * Turns a fuzz input into what the library's readers expect, and their fatal exits into exceptions
 * that run_guarded catches. scan_input and read_fuzz_sequence both read through read_guarded, so
 * they rely on the hook that fuzz_setup installs. Broken expectations in this support code abort
 * the process instead of throwing.
 */
#include "fuzz.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "edge_scan.h"
#include "fail.h"
#include "sidefiles.h"

namespace {
[[noreturn]] void throw_exit(int status) { throw FatalExit{status}; }
}  // namespace

void fuzz_setup() {
  static bool done = false;
  if (done) return;
  done = true;
  fatal_exit_hook = throw_exit;
  // Only stdout is redirected; stderr stays open for the message of fuzz_check.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

FILE* fuzz_stream(const std::uint8_t* data, std::size_t size) {
  int fd = memfd_create("fuzz-input", 0);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped; an empty
  // input skips it.
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += (std::size_t)n;
  }
  // Writing left the offset at the end, where a reader would see an empty file.
  if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
  FILE* f = fdopen(fd, "r");
  if (!f) std::abort();
  return f;
}

FILE* fuzz_sink() {
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) std::abort();
  return sink;
}

std::vector<std::string> fuzz_args(const std::uint8_t* data, std::size_t size,
                                   std::size_t max_words) {
  std::vector<std::string> words;
  if (size < 2 || data[0] != '#' || data[1] != '@') return words;
  std::size_t p = 2;
  while (p < size && data[p] != '\n' && words.size() < max_words) {
    while (p < size && data[p] == ' ') ++p;
    std::size_t b = p;
    while (p < size && data[p] != ' ' && data[p] != '\n') ++p;
    // Trailing spaces leave p == b and add no empty word.
    if (p > b) words.emplace_back((const char*)data + b, p - b);
  }
  return words;
}

EdgeScan scan_input(const std::uint8_t* data, std::size_t size) {
  EdgeScan s;
  s.status = read_guarded(data, size, [&](FILE* f) {
    scan_edge_batches<false>(f, [&](const node_t* i, const node_t* j, const double*,
                                    std::size_t n) {
      // Passing the maximum so far carries it from batch to batch.
      s.max_label = batch_max_label(i, j, n, s.max_label);
      s.lines += n;
    });
  });
  return s;
}

// The sums are added to what seq already holds, so pass a fresh one.
bool read_fuzz_sequence(const std::uint8_t* data, std::size_t size, FuzzSequence& seq) {
  if (read_guarded(data, size, [&](FILE* f) { seq.N = read_kvec(f, seq.degs); }) != -1)
    return false;
  for (int i = 0; i < seq.N; ++i) {
    if (seq.degs[i] < 0) seq.negative = true;
    else seq.stubs += seq.degs[i];
  }
  return true;
}

unsigned fuzz_seed(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t k = 0; k < size; ++k) h = (h ^ data[k]) * 16777619u;
  return h;
}

MemOut::MemOut() : f_(open_memstream(&buf_, &len_)) {
  if (!f_) std::abort();
}

MemOut::~MemOut() {
  // Closing comes first, since it flushes into buf_ and may still move it.
  std::fclose(f_);
  std::free(buf_);
}

std::string MemOut::text() {
  // buf_ and len_ are up to date only after a flush, and later writes may move the buffer, hence
  // the copy.
  std::fflush(f_);
  return std::string(buf_, len_);
}

void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

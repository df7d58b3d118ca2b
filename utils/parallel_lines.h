// Long per-node outputs (line i for node i) formatted on every thread of
// the run and written in order.
//
// The lines are cut into chunks of kLinesPerChunk; a round of chunks, one
// per thread, is formatted side by side, each chunk into a buffer of its
// own, and written in chunk order before the next round: the bytes are
// those of the plain loop, and the memory held is a round of buffers.
// Below kParallelLines lines, or with one thread, the callers' plain loops
// run.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "textout.h"
#include "threads.h"

inline constexpr std::size_t kParallelLines = std::size_t(1) << 18;
inline constexpr std::size_t kLinesPerChunk = std::size_t(1) << 14;

// Whether a per-node output of n lines is worth formatting on threads.
inline bool lines_on_threads(std::size_t n) { return n >= kParallelLines && thread_count() > 1; }

// Writes lines 0 .. n-1 to `out` on every thread: format(i, p) writes line
// i (newline included, at most `most` bytes) at p and returns its end. It
// runs on any thread and must only read. Callers keep their plain loop for
// one thread (lines_on_threads).
template <class Format>
void write_lines_on_threads(FILE* out, std::size_t n, std::size_t most, Format&& format) {
  OutBuf o(out);
  const unsigned T = thread_count();
  const std::size_t chunks = (n + kLinesPerChunk - 1) / kLinesPerChunk;
  std::vector<std::unique_ptr<char[]>> buf(T);
  std::vector<std::size_t> len(T);
  for (unsigned t = 0; t < T; ++t) buf[t].reset(new char[kLinesPerChunk * most]);
  for (std::size_t round = 0; round < chunks; round += T) {
    run_on_threads(
        [&](unsigned t, unsigned) {
          len[t] = 0;
          const std::size_t c = round + t;
          if (c >= chunks) return;
          char* p = buf[t].get();
          const std::size_t end = std::min(n, (c + 1) * kLinesPerChunk);
          for (std::size_t i = c * kLinesPerChunk; i < end; ++i) p = format(i, p);
          len[t] = (std::size_t)(p - buf[t].get());
        },
        T);
    for (unsigned t = 0; t < T; ++t)
      if (len[t]) o.put(std::string_view(buf[t].get(), len[t]));
    if (std::ferror(out)) return;
  }
}

#include "whole_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fail.h"

std::vector<char> read_whole(FILE* f) {
  // Blocks of 1 MB: large enough that the system calls cost nothing next
  // to the parsing, small enough to grow a pipe's buffer without waste.
  constexpr std::size_t kBlock = std::size_t(1) << 20;
  const int fd = fileno(f);
  std::vector<char> buf;
  struct stat st;
  std::size_t n = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    grow_or_die([&] { buf.resize((std::size_t)st.st_size + kBlock); }, "the input",
                (unsigned long long)st.st_size + kBlock);
  for (;;) {
    if (buf.size() < n + kBlock) {
      const std::size_t want = std::max(buf.size() * 2, n + kBlock);
      grow_or_die([&] { buf.resize(want); }, "the input", want);
    }
    ssize_t r = ::read(fd, buf.data() + n, buf.size() - n);
    if (r < 0) {
      if (errno == EINTR) continue;
      fatal_read_error(f, errno);
    }
    if (r == 0) break;
    n += (std::size_t)r;
  }
  buf.resize(n);
  return buf;
}


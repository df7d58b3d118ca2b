/*
 * Loads an input stream into one contiguous run of bytes, by mapping where possible and by a read
 * loop otherwise. The InputText returned owns either the mapping or the buffer, and a non-null
 * map_ decides which one is in use and must be unmapped.
 */
#include "whole_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fail.h"

// Emptying the source's map_ leaves its destructor nothing to unmap, so each mapping is released
// once.
InputText& InputText::operator=(InputText&& o) noexcept {
  if (this != &o) {
    if (map_) munmap(map_, map_len_);
    buf_ = std::move(o.buf_);
    map_ = std::exchange(o.map_, nullptr);
    map_len_ = std::exchange(o.map_len_, 0);
  }
  return *this;
}

InputText::~InputText() {
  if (map_) munmap(map_, map_len_);
}

InputText read_whole(FILE* f) {
  // Blocks of 1 MB: large enough that the system calls cost nothing next
  // to the parsing, small enough to grow a pipe's buffer without waste.
  constexpr std::size_t kBlock = std::size_t(1) << 20;
  const int fd = fileno(f);
  InputText t;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // The mapping starts at byte 0, so a descriptor already advanced must be read instead; size 0
  // also goes there, as mmap rejects an empty length.
  if (regular && st.st_size > 0 && lseek(fd, 0, SEEK_CUR) == 0) {
    end_run_on_mapped_input_fault();
    void* m = mmap(nullptr, (std::size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) {
      madvise(m, (std::size_t)st.st_size, MADV_SEQUENTIAL);
      t.map_ = m;
      t.map_len_ = (std::size_t)st.st_size;
      return t;
    }
  }
  std::vector<char>& buf = t.buf_;
  std::size_t n = 0;
  // The spare block lets the read that finds the end run without doubling the buffer.
  if (regular && st.st_size > 0)
    grow_or_die([&] { buf.resize((std::size_t)st.st_size + kBlock); }, "the input",
                (unsigned long long)st.st_size + kBlock);
  for (;;) {
    // From a pipe, the buffer starts at 1 MB; after any first bytes it doubles to 2 MB.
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
  return t;
}

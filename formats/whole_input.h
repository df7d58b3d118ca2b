// The whole of an input stream in memory, for the programs that need all
// of it before they can write anything.
#pragma once
#include <cstddef>
#include <cstdio>
#include <vector>

// The bytes of an input: a regular file mapped into memory read-only (no
// copy), anything else (a pipe, a terminal) read into a buffer.
class InputText {
 public:
  InputText() = default;
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;
  InputText(InputText&& o) noexcept { *this = std::move(o); }
  InputText& operator=(InputText&& o) noexcept;
  ~InputText();
  const char* data() const { return map_ ? (const char*)map_ : buf_.data(); }
  std::size_t size() const { return map_ ? map_len_ : buf_.size(); }
  // Whether the bytes are a mapping of the file: its pages can then be
  // dropped and are read again from the file when touched.
  bool mapped() const { return map_ != nullptr; }

 private:
  friend InputText read_whole(FILE* f);
  std::vector<char> buf_;
  void* map_ = nullptr;
  std::size_t map_len_ = 0;
};

// The bytes of `f` from its current position to its end: mapped when `f`
// is a regular file read from its start, otherwise read with read(2) in
// blocks of 1 MB. A read error ends the process with the open-failure
// message; memory that runs out, with the out-of-memory exit.
InputText read_whole(FILE* f);

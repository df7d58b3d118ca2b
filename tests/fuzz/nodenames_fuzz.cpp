// Seeds: names
//
// nodenames in process: the input is a map, an empty line, and a stream;
// the mode from the stream's first byte (an odd byte: LINES; otherwise the
// columns 1 and 3-). A run either stops with status 7 or writes the stream
// renamed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz.h"
#include "nodenames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  const std::string_view all((const char*)data, size);
  const std::size_t cut = all.find("\n\n");
  if (cut == std::string_view::npos) return 0;
  const std::vector<char> map(all.begin(), all.begin() + (long)cut + 1);
  const std::string_view stream = all.substr(cut + 2);
  const bool per_node = !stream.empty() && (stream[0] & 1);
  const std::vector<ColumnRange> cols = {{1, 1}, {3, 0}};
  const int st = run_guarded([&] {
    std::vector<std::string_view> names = read_map(map.data(), map.size());
    rename_stream(stream.data(), stream.size(), names, per_node ? std::vector<ColumnRange>{} : cols, per_node,
                  fuzz_sink());
  });
  fuzz_check(st == -1 || st == 7, "nodenames: a rejected input ends with status 7");
  return 0;
}

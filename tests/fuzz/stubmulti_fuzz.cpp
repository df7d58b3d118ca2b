// Seeds: kvec
//
// stubmulti in process: a degree sequence read with read_kvec, at most
// kMaxStubs stubs. The edges printed are compared with a plain
// transcription of the pairing (two draws per pair, the second below one
// less, the last two stubs moved into the freed places), and every node
// must end with its degree (a self-loop counts twice). The generator is
// seeded from the input.
#include <cstdint>
#include <string>
#include <vector>

#include "fail.h"
#include "fuzz.h"
#include "rng.h"
#include "stubmulti.h"

namespace {
constexpr std::int64_t kMaxStubs = 50000;

std::string plain_pairing(const std::vector<int>& degs, int N) {
  std::vector<std::uint32_t> s;
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < degs[i]; ++k) s.push_back((std::uint32_t)i);
  std::string out;
  std::uint32_t M = (std::uint32_t)s.size();
  while (M != 0) {
    const std::uint32_t a = (std::uint32_t)plexus_rand() % M;
    const std::uint32_t b = (std::uint32_t)plexus_rand() % (M - 1);
    if (b == a) continue;
    const std::uint32_t x = s[a], y = s[b];
    out += std::to_string(x < y ? x : y) + " " + std::to_string(x < y ? y : x) + "\n";
    s[a] = s[M - 1];
    s[b] = s[M - 2];
    M -= 2;
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_setup();
  FuzzSequence seq;
  if (!read_fuzz_sequence(data, size, seq)) return 0;
  std::vector<int>& degs = seq.degs;
  const int N = seq.N;
  const std::int64_t S = seq.stubs;
  const bool negative = seq.negative;
  if (S > kMaxStubs) return 0;
  const unsigned seed = fuzz_seed(data, size);
  MemOut out;
  plexus_srand(seed);
  const int status =
      run_guarded([&] { sample_graph_conf_nocheck(degs.data(), N, out.stream()); });
  if (negative || (S & 1)) {
    fuzz_check(status == 3, "a negative degree or an odd sum ends with status 3");
    return 0;
  }
  fuzz_check(status == -1, "an even sequence is wired");
  const std::string text = out.text();
  plexus_srand(seed);
  fuzz_check(text == plain_pairing(degs, N), "stubmulti against the plain pairing");
  std::vector<std::int64_t> deg((std::size_t)N > 0 ? (std::size_t)N : 0);
  for (std::size_t b = 0; b < text.size();) {
    const std::size_t e = text.find('\n', b);
    const std::size_t sp = text.find(' ', b);
    const long x = std::stol(text.substr(b, sp - b)), y = std::stol(text.substr(sp + 1, e - sp - 1));
    fuzz_check(x >= 0 && x <= y && y < N, "labels in range, smaller first");
    ++deg[x];
    ++deg[y];
    b = e + 1;
  }
  for (int i = 0; i < N; ++i) fuzz_check(deg[i] == degs[i], "every node keeps its degree");
  return 0;
}

// The classic edge-list loop (fgets into 256 bytes, strtok(" "), atoi and
// atof), written literally, and the library's parser run on the same text:
// the reference the edge parser's tests compare against.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "edge_scan.h"
#include "harness.h"

namespace classic {

struct Edge {
  long long i, j;
  double w;
  bool operator==(const Edge& o) const {
    return i == o.i && j == o.j && std::memcmp(&w, &o.w, sizeof w) == 0;
  }
};


// fgets into 256 bytes, strtok(" "), atoi and atof; nullopt where the
// reader stops the process (a missing token, a negative or too large label).
std::optional<std::vector<Edge>> literal(const std::string& input, bool weighted) {
  FILE* f = text_stream(input);
  std::vector<Edge> out;
  char buf[256];
  bool ok = true;
  while (ok && fgets(buf, sizeof buf, f)) {
    if (buf[0] == '#') continue;
    char* a = strtok(buf, " ");
    char* b = a ? strtok(nullptr, " ") : nullptr;
    if (!b) {
      ok = false;
      break;
    }
    long long i = std::strtol(a, nullptr, 10), j = std::strtol(b, nullptr, 10);
    if (i < 0 || j < 0 || i > 2147483647 || j > 2147483647) {
      ok = false;
      break;
    }
    double w = 1.0;
    if (weighted) {
      char* c = strtok(nullptr, " ");
      if (c) w = std::atof(c);
    }
    out.push_back({i, j, w});
  }
  fclose(f);
  if (!ok) return std::nullopt;
  return out;
}

std::vector<Edge> scan(FILE* f, bool weighted) {
  std::vector<Edge> out;
  auto add = [&](node_t i, node_t j, double w) { out.push_back({i, j, w}); };
  if (weighted) scan_edges<true>(f, add);
  else scan_edges<false>(f, add);
  return out;
}

std::vector<Edge> ours(const std::string& input, bool weighted) {
  FILE* f = text_stream(input);
  std::vector<Edge> out = scan(f, weighted);
  fclose(f);
  return out;
}

}  // namespace classic

// Line and field rules of the delimited edge lists, shared by the reader
// that runs on one thread and the one that runs on all of them: both must
// cut, classify and check every line alike.
#pragma once
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "edgeprep.h"

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A finite number written in full (after trimming): "2", "-1.5", "3e4".
inline bool parse_number(std::string_view s, double& v) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

enum class LineKind { blank, comment, data };

// A comment begins with '#', '%' or "//", blanks before it allowed.
inline LineKind classify(const char* b, const char* e) {
  while (b < e && is_blank(*b)) ++b;
  if (b == e) return LineKind::blank;
  if (*b == '#' || *b == '%' || (*b == '/' && b + 1 < e && b[1] == '/')) return LineKind::comment;
  return LineKind::data;
}

// Cuts a line into fields at `sep` (' ' stands for runs of blanks), blanks
// around a field trimmed, a field in double quotes taken whole (a doubled
// quote inside is one quote). Stops after `max` fields. False when a quote
// does not close on its line.
// own(std::string) keeps the text of a field with a doubled quote and
// returns a view of it that stays valid.
template <class Own>
bool split_fields_with(const char* b, const char* e, char sep, std::size_t max,
                       std::vector<std::string_view>& out, Own&& own) {
  out.clear();
  const char* p = b;
  const bool runs = sep == ' ';
  if (runs)
    while (p < e && is_blank(*p)) ++p;
  while (out.size() < max) {
    if (runs && p == e) break;
    if (!runs)
      while (p < e && *p == ' ') ++p;
    const char* fb = p;
    std::string_view field;
    if (p < e && *p == '"') {
      ++p;
      const char* qb = p;
      bool doubled = false;
      for (;;) {
        if (p >= e) return false;
        if (*p == '"') {
          if (p + 1 < e && p[1] == '"') {
            doubled = true;
            p += 2;
            continue;
          }
          break;
        }
        ++p;
      }
      field = std::string_view(qb, (std::size_t)(p - qb));
      ++p;
      if (doubled) {
        std::string s;
        for (std::size_t i = 0; i < field.size(); ++i) {
          s += field[i];
          if (field[i] == '"') ++i;
        }
        field = own(std::move(s));
      }
      while (p < e && *p != sep && !(runs && is_blank(*p))) ++p;  // text after the quote is dropped
    } else {
      if (runs) {
        while (p < e && !is_blank(*p)) ++p;
      } else {
        while (p < e && *p != sep) ++p;
      }
      const char* fe = p;
      while (fe > fb && (fe[-1] == ' ' || (sep != '\t' && fe[-1] == '\t'))) --fe;
      field = std::string_view(fb, (std::size_t)(fe - fb));
    }
    out.push_back(field);
    if (runs) {
      while (p < e && is_blank(*p)) ++p;
    } else {
      if (p >= e) break;
      ++p;  // the separator
    }
  }
  return true;
}

inline bool split_fields(const char* b, const char* e, char sep, std::size_t max,
                         std::vector<std::string_view>& out, PrepGraph& g) {
  return split_fields_with(b, e, sep, max, out, [&](std::string&& s) { return g.own(std::move(s)); });
}

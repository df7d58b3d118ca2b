#include "iltree_double.h"

#include <charconv>

void* alloc_double() { return new long double(0.0L); }

void dealloc_double(void* elem) { delete (long double*)elem; }

void copy_double(const void* src, void* dst) { *(long double*)dst = *(const long double*)src; }

int compare_long_double(const void* a, const void* b) {
  long double x = *(const long double*)a;
  long double y = *(const long double*)b;
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;  // equal, or unordered (a NaN)
}

void print_long_double(const void* elem, FILE* stream) {
  int first, second;
  pair_code_labels(*(const long double*)elem, &first, &second);
  char buf[32];  // two ints of at most 11 characters, a blank and a newline
  char* w = std::to_chars(buf, buf + 11, first).ptr;
  *w++ = ' ';
  w = std::to_chars(w, w + 11, second).ptr;
  *w++ = '\n';
  std::fwrite(buf, 1, (std::size_t)(w - buf), stream);
}

iltree iltree_double_init(iltree t, FILE* fileout) {
  t = iltree_create(t);
  const iltree_funs funs = {alloc_double,        dealloc_double,    copy_double,
                            compare_long_double, print_long_double, fileout};
  iltree_set_funs(t, &funs);
  return t;
}

void iltree_double_dump_edges(iltree t) { iltree_view_pre(t); }

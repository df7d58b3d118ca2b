#include "knntree.h"

void* __alloc_knnsum() { return new knnsum; }

void __dealloc_knnsum(void* elem) { delete static_cast<knnsum*>(elem); }

void __copy_knnsum(const void* src, void* dst) {
  *static_cast<knnsum*>(dst) = *static_cast<const knnsum*>(src);
}

int __compare_knnsum(const void* a, const void* b) {
  std::uint32_t x = static_cast<const knnsum*>(a)->deg, y = static_cast<const knnsum*>(b)->deg;
  return x < y ? -1 : x > y ? 1 : 0;
}

void __print_knnsum(const void* elem, FILE* stream) {
  const knnsum* e = static_cast<const knnsum*>(elem);
  // num_nodes * deg is at most the number of entries of the graph, which can
  // exceed the int range; the product is formed in 64 bits.
  double nk = (double)((std::int64_t)e->num_nodes * (std::int64_t)e->deg);
  std::fprintf(stream, "%u %2.8g\n", (unsigned)e->deg, e->knn_sum / nk);
}

iltree knntree_init(iltree t, FILE* out) {
  t = iltree_create(t);
  const iltree_funs funs = {__alloc_knnsum,   __dealloc_knnsum, __copy_knnsum,
                            __compare_knnsum, __print_knnsum,   out};
  iltree_set_funs(t, &funs);
  return t;
}

// The one place that chooses what hopstats runs: the kind of every pass,
// and the kernel of every part of it, from the facts of the pass. The
// search (hopstats_levels.cpp) runs what this says.
#include <algorithm>

#include "hopstats_kernels.h"
#include "hopstats_search.h"

Pass choose_pass(std::uint64_t seen, std::uint64_t N, bool vector, const SearchTuning& tune) {
  if (seen <= tune.filter_max) return Pass::filtered;
  // The unreached pass has no vector form: the vector passes keep their
  // plain pass to the end.
  if (!vector && N - seen <= tune.filter_max) return Pass::unreached;
  return Pass::plain;
}

namespace {

// The vector passes test two filters in registers up to kRegisterFilterMax
// seen nodes (the low one alone up to kOneFilterMax), and beyond read the
// states of both ends straight away: a filter in memory costs as much to
// read as the states.
Kernel register_or_scan(std::uint64_t seen) {
  if (seen > kRegisterFilterMax) return Kernel::vector_scan;
  return seen <= kOneFilterMax ? Kernel::register_one : Kernel::register_both;
}

Kernel store_kernel(const PassFacts& f, const SearchTuning& tune) {
  switch (f.pass) {
    case Pass::filtered:
      if (f.vector) return register_or_scan(f.seen);
      // The filter of bytes is made from the list of the seen nodes, which
      // is kept up to kRegisterFilterMax of them.
      if (f.seen <= std::min(tune.byte_filter_max, kRegisterFilterMax)) return Kernel::byte_seen;
      return f.seen > tune.dense_min ? Kernel::dense_seen : Kernel::seen;
    case Pass::unreached:
      return Kernel::dense_unreached;
    case Pass::plain:
      break;
  }
  return f.vector ? Kernel::vector_plain : Kernel::plain;
}

// A bucket. The scalar passes test a filter of the window's own front:
// only a front end marks. In a plain pass, a bucket whose ranges have few
// seen nodes still passes its edges through it (it then keeps edges it
// could drop), and the vector passes read the states sixteen at a time
// there. A small bucket is not worth the filter's making: in a filtered
// pass it tests the filter of all seen nodes, whose bits hold at relative
// labels too, and in a plain pass it reads the states. A small bucket
// whose ranges lie apart is not worth a window either, and is passed in
// place one edge at a time.
Kernel bucket_kernel(const PassFacts& f, const SearchTuning& tune) {
  const bool plain = f.pass == Pass::plain;
  const bool small = f.bucket_edges < tune.window_min;
  if (f.where == Where::bucket_apart && small) return plain ? Kernel::apart_plain : Kernel::apart_filtered;
  const bool few = plain && f.window_seen <= tune.filter_max && !small;
  if (f.vector) {
    if (few) return Kernel::vector_scan;
    if (plain) return Kernel::vector_plain;
    return register_or_scan(f.seen);
  }
  if (f.pass == Pass::unreached) return Kernel::dense_unreached;
  if (!plain && !small && f.window_front <= tune.byte_filter_max) return Kernel::byte_front;
  if (few || (!plain && !small)) return f.window_front > tune.dense_min ? Kernel::dense_front : Kernel::front;
  return plain ? Kernel::plain : Kernel::seen;
}

}  // namespace

Kernel choose_kernel(const PassFacts& f, const SearchTuning& tune) {
  return f.where == Where::store ? store_kernel(f, tune) : bucket_kernel(f, tune);
}

const char* kernel_name(Kernel k) {
  switch (k) {
    case Kernel::register_one: return "register_one";
    case Kernel::register_both: return "register_both";
    case Kernel::vector_scan: return "vector_scan";
    case Kernel::vector_plain: return "vector_plain";
    case Kernel::byte_seen: return "byte_seen";
    case Kernel::seen: return "seen";
    case Kernel::dense_seen: return "dense_seen";
    case Kernel::dense_unreached: return "dense_unreached";
    case Kernel::byte_front: return "byte_front";
    case Kernel::front: return "front";
    case Kernel::dense_front: return "dense_front";
    case Kernel::plain: return "plain";
    case Kernel::apart_filtered: return "apart_filtered";
    case Kernel::apart_plain: return "apart_plain";
  }
  return "?";
}

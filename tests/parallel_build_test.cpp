// The lists built on several threads equal, entry for entry, those of one
// thread and those of the step-by-step reference readers, in every form.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "parallel_build.h"
#include "range_place.h"
#include "slap.h"
#include "slap_literal.h"
#include "threads.h"

namespace {

const node_t kSpan = node_t(1) << kOwnerRangeBits;
// The ranges of the build on threads (half of kSpan).
const node_t kThreadSpan = node_t(1) << kParallelRangeBits;

// The text of m random edges "i j w" over labels below n, of a shape:
// 0 uniform; 1 a few hubs; 2 labels bunched at the edges of the owner
// ranges, with self-loops and repeated lines; 3 one hub at three quarters
// of the endpoints (its range holds most entries); 4 mostly small labels
// and a few very large ones (many empty ranges).
std::string random_text(std::mt19937& rng, int shape, node_t n, int m) {
  const node_t hubs[] = {0, n / 2, n - 1};
  auto label = [&]() -> node_t {
    switch (shape) {
      case 1:
        return rng() % 3 ? hubs[rng() % 3] : rng() % n;
      case 2: {
        const node_t b = (node_t)((rng() % (n / kSpan + 1)) * kSpan) + rng() % 5 - 2;
        return b < n ? b : n - 1;
      }
      case 3:
        return rng() % 4 ? n / 3 : rng() % n;
      case 4:
        return rng() % 50 ? rng() % 1000 : n - 1 - rng() % 3;
      default:
        return rng() % n;
    }
  };
  std::string s;
  for (int k = 0; k < m; ++k) {
    const node_t i = label();
    const node_t j = shape == 2 && rng() % 4 == 0 ? i
                     : shape == 5                 ? (rng() % 4 ? n / 2 : rng() % n)
                                                  : label();
    const std::string line = std::to_string(i) + " " + std::to_string(j) + " " +
                             std::to_string((int)(rng() % 2001) - 1000) + "." +
                             std::to_string(rng() % 1000) + "\n";
    s += line;
    if (shape == 2 && rng() % 3 == 0) s += line + line;
  }
  return s;
}

using Lists = LiteralLists;

Lists reference(const std::string& text, Form form) {
  FILE* f = text_stream(text);
  Lists l = read_lists_w(f, form);
  fclose(f);
  return l;
}

Graph read_text(const std::string& text, Form form, bool weighted) {
  FILE* f = text_stream(text);
  Graph g = read_graph(f, form, weighted);
  fclose(f);
  return g;
}

void expect_lists(const Graph& g, const Lists& ref, bool weighted) {
  EXPECT_EQ(g.N + 1, ref.r.size());
  EXPECT_EQ(g.K, ref.J.size());
  EXPECT_EQ(g.r_slap, ref.r);
  EXPECT_EQ(g.J_slap, ref.J);
  if (weighted) EXPECT_EQ(g.W_slap, ref.W);  // bit for bit: the same parsed values
  else EXPECT_TRUE(g.W_slap.empty());
}

// Every form, weighted and not, and both lists of read_graph_both, at 1, 2,
// 3 and 7 threads.
void check_all_counts(const std::string& text) {
  const Form forms[] = {Form::undirected, Form::out_lists, Form::in_lists};
  Lists ref[3];
  for (int k = 0; k < 3; ++k) ref[k] = reference(text, forms[k]);
  for (unsigned T : {1u, 2u, 3u, 7u}) {
    set_thread_count(T);
    SCOPED_TRACE("threads " + std::to_string(T));
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("form " + std::to_string(k));
      expect_lists(read_text(text, forms[k], true), ref[k], true);
      expect_lists(read_text(text, forms[k], false), ref[k], false);
    }
    FILE* f = text_stream(text);
    Graph out, in;
    read_graph_both(f, out, in);
    fclose(f);
    expect_lists(out, ref[1], false);
    expect_lists(in, ref[2], false);
  }
  set_thread_count(0);
}

class ParallelBuild : public ::testing::Test {
 protected:
  void TearDown() override {
    set_thread_count(0);
    set_parallel_build_edges(0);
  }
};

TEST_F(ParallelBuild, EqualsOneThreadOnRandomInputs) {
  // Built on threads from 300 edges on, in parts of 37 edges or more: the
  // parts cut the blocks of the edge store, the ranges and the lists of one
  // node at many places.
  set_parallel_build_edges(300);
  std::mt19937 rng(29);
  struct Case {
    int shape;
    node_t n;  // labels below n
    int m;     // lines
  };
  const Case cases[] = {
      {0, 3 * kSpan + 77, 20000},  // spread: by ranges on every thread
      {0, kSpan + 1, 5000},        // two ranges, the second of one owner
      {0, kSpan, 5000},            // one range of the placement, two of the threads
      {0, kThreadSpan, 5000},      // one range: the one-thread build
      {0, kThreadSpan + 1, 5000},  // two ranges, the second of one owner
      {3, kThreadSpan + 9, 20000}, // the hub's range holds most entries
      {1, 5 * kSpan, 30000},       // hubs: long lists split among the parts
      {2, 4 * kSpan + 3, 8000},    // range edges, loops, repeated lines
      {3, 3 * kSpan, 20000},       // one range holds most entries: one thread
      {4, 4000000, 12000},         // huge labels, hundreds of empty ranges
      {5, 3 * kSpan, 20000},       // in-lists on one thread, out-lists not
      {0, 3 * kSpan, 299},         // below the threshold
      {0, 3 * kSpan, 300},         // at it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.shape) + " n " + std::to_string(c.n) + " m " +
                 std::to_string(c.m));
    check_all_counts(random_text(rng, c.shape, c.n, c.m));
  }
}

TEST_F(ParallelBuild, AtTheDefaultThreshold) {
  // 2^20 - 1 lines on one thread, 2^20 and more on the threads, across
  // the edge store's blocks of 2^18 edges.
  std::mt19937 rng(5);
  std::string text = random_text(rng, 0, 40 * kSpan, (1 << 20) - 1);
  const std::string more = random_text(rng, 1, 40 * kSpan, 2);
  for (const std::string& s : {text, text + more.substr(0, more.find('\n') + 1), text + more}) {
    const Lists ref = reference(s, Form::undirected);
    for (unsigned T : {1u, 3u}) {
      set_thread_count(T);
      SCOPED_TRACE("threads " + std::to_string(T) + " lines " + std::to_string(ref.J.size() / 2));
      expect_lists(read_text(s, Form::undirected, true), ref, true);
    }
  }
}

TEST_F(ParallelBuild, EmptyAndCommentOnlyInputs) {
  set_parallel_build_edges(1);
  for (unsigned T : {1u, 4u})
    for (const char* s : {"", "# nothing\n"}) {
      set_thread_count(T);
      const Graph g = read_text(s, Form::undirected, true);
      EXPECT_EQ(g.N, 0u);
      EXPECT_EQ(g.K, 0u);
      EXPECT_TRUE(g.r_slap.empty());
    }
}

}  // namespace

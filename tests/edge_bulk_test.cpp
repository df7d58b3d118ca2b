// The edge reader on every thread (utils/edge_bulk.h) against the reader
// of one thread: the same edges, and through the programs that use it the
// same bytes on both streams and the same status, on inputs whose uncommon
// lines (comments, long lines cut into pieces, warnings, DOS line ends, NUL
// bytes, a late malformed line, no last newline) crowd round the edges of
// the one-thread reader's 1 MB reads and of the chunks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "edge_bulk.h"
#include "harness.h"
#include "threads.h"

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

// A line that the fast paths do not all take, none of them fatal.
std::string odd_line(std::mt19937_64& rng, bool weighted) {
  switch (rng() % 15) {
    case 14: return std::string(10000, '#') + "\n";                  // pieces over several chunks
    case 0: return "# a comment\n";
    case 1: return "#" + std::string(254, 'c') + "5 6\n";            // its rest: data, warned
    case 2: return "#" + std::string(254, 'c') + "#rest\n";          // its rest: a comment
    case 3: return "1 2" + std::string(252, ' ') + "3 4\n";          // two edges, warned
    case 4: return "7  8\n";                                          // blanks: the fast line
    case 5: return weighted ? "11 12 2.5\r\n" : "11 12\r\n";          // DOS
    case 6: return "0000000012 5\n";                                 // ten digits
    case 7: return "%% konect\n";                                     // warned
    case 8: return weighted ? "9 10 1e-3\n" : "9 10 x\n";
    case 9: return " 5 6\n";
    case 10: return "1.5 2\n";                                        // warned
    case 11: return std::string("5 6\0junk\n", 9);                    // a NUL byte
    case 12: return weighted ? "3 4 x\n" : "3 4 5 6\n";
    default: return std::string(254, '#') + "\n";                    // 255 bytes with its newline
  }
}

// About `bytes` of edges; within `zone` bytes of every multiple of 1 MB
// (and of 1 MB + 255, where the one-thread reader's reads end) half the
// lines are odd ones, elsewhere one in `rare`.
std::string make_input(std::mt19937_64& rng, std::size_t bytes, bool weighted, std::size_t zone,
                       unsigned rare) {
  std::string s;
  s.reserve(bytes + 512);
  while (s.size() < bytes) {
    const std::size_t at = s.size() % kMB;
    const bool hot = at < zone || at > kMB - zone || (at > 255 - zone / 2 && at < 255 + zone);
    if (rng() % (hot ? 2 : rare) == 0) {
      s += odd_line(rng, weighted);
      continue;
    }
    s += std::to_string(rng() % 200000) + " " + std::to_string(rng() % 200000);
    if (weighted) s += " " + std::to_string(rng() % 1000) + "." + std::to_string(rng() % 100);
    s += "\n";
  }
  return s;
}

// An edge as the sink sees it.
struct Edge {
  node_t i, j;
  std::uint64_t w;  // the bits of the weight, when it is meaningful
  std::uint32_t code;
  bool operator==(const Edge&) const = default;
};

template <bool Weighted, bool Coded>
Edge edge_of(const node_t* i, const node_t* j, const double* w, const std::uint32_t* c,
             std::size_t k) {
  Edge e{i[k], j[k], 0, Coded ? c[k] : 0};
  if (Weighted && (!Coded || c[k] == kWeightEscape)) std::memcpy(&e.w, &w[k], sizeof e.w);
  return e;
}

// Keeps every batch with its key.
template <bool Weighted, bool Coded>
struct Recorder {
  struct Batch {
    std::uint64_t key;
    std::vector<Edge> edges;
  };
  std::vector<std::vector<Batch>> of;  // per thread, the calling thread's serial ones last
  unsigned bulk_threads = 0;
  void threads(unsigned T) {
    bulk_threads = T;
    of.assign(T + 1, {});
  }
  void add(unsigned slot, std::uint64_t key, const node_t* i, const node_t* j, const double* w,
           const std::uint32_t* c, std::size_t n) {
    Batch b{key, {}};
    for (std::size_t k = 0; k < n; ++k) b.edges.push_back(edge_of<Weighted, Coded>(i, j, w, c, k));
    of[slot].push_back(std::move(b));
  }
  void bulk(unsigned t, std::uint64_t key, const node_t* i, const node_t* j, const double* w,
            const std::uint32_t* c, std::size_t n) {
    add(t, key, i, j, w, c, n);
  }
  void done(unsigned) {}
  void serial(std::uint64_t key, const node_t* i, const node_t* j, const double* w,
              const std::uint32_t* c, std::size_t n) {
    add(bulk_threads, key, i, j, w, c, n);
  }
  std::vector<Batch> batches() const {
    std::vector<Batch> all;
    for (const auto& v : of) all.insert(all.end(), v.begin(), v.end());
    return all;
  }
};

// The batches in key order, one after the other.
template <class Batch>
std::vector<Edge> in_order(std::vector<Batch> b) {
  std::stable_sort(b.begin(), b.end(), [](const Batch& x, const Batch& y) { return x.key < y.key; });
  std::vector<Edge> e;
  for (const Batch& x : b) e.insert(e.end(), x.edges.begin(), x.edges.end());
  return e;
}

template <bool Weighted, bool Coded>
std::vector<Edge> one_thread_edges(const std::string& text, std::uint64_t& lines) {
  FILE* f = text_stream(text);
  std::vector<Edge> e;
  lines = edge_scan_detail::scan_batches<Weighted, Coded>(
      f, [&](const node_t* i, const node_t* j, const double* w, const std::uint32_t* c,
             std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) e.push_back(edge_of<Weighted, Coded>(i, j, w, c, k));
      });
  std::fclose(f);
  return e;
}

// Small chunks, so that a 2 MB input has hundreds of them; restored after.
struct SmallChunks {
  edge_bulk_detail::BulkTuning saved = edge_bulk_detail::bulk_tuning();
  explicit SmallChunks(std::size_t chunk) {
    edge_bulk_detail::bulk_tuning() = {0, chunk, chunk};
  }
  ~SmallChunks() {
    edge_bulk_detail::bulk_tuning() = saved;
    set_thread_count(0);
  }
};

template <bool Weighted, bool Coded>
void check_same_edges(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (int rep = 0; rep < 3; ++rep) {
    std::string text = make_input(rng, 2 * kMB + 300000 + rng() % 4096, Weighted, 3000,
                                  rep == 0 ? 100000 : 300);
    if (rep == 2) text += "17 18";  // no last newline
    std::uint64_t want_lines = 0;
    const std::vector<Edge> want = one_thread_edges<Weighted, Coded>(text, want_lines);
    for (std::size_t chunk : {std::size_t(4093), std::size_t(65536)}) {
      SmallChunks small(chunk);
      for (unsigned T : {2u, 3u, 7u}) {
        set_thread_count(T);
        Recorder<Weighted, Coded> rec;
        FILE* f = text_stream(text);
        const std::uint64_t lines = scan_edges_bulk<Weighted, Coded>(f, rec);
        std::fclose(f);
        EXPECT_EQ(lines, want_lines) << rep << " " << chunk << " " << T;
        EXPECT_TRUE(in_order(rec.batches()) == want) << rep << " " << chunk << " " << T;
        std::size_t parallel = 0;
        for (unsigned t = 0; t < T; ++t) parallel += rec.of[t].size();
        EXPECT_GT(parallel, 0u) << "the threads parsed nothing";
      }
    }
  }
}

TEST(EdgeBulk, SameEdgesAsOneThread) {
  check_same_edges<false, false>(1);
  check_same_edges<true, false>(2);
  check_same_edges<true, true>(3);
}

// The comparison above sees a batch lost or two batches out of order.
TEST(EdgeBulk, ALostOrMisplacedBatchIsSeen) {
  std::mt19937_64 rng(9);
  const std::string text = make_input(rng, 300000, false, 0, 1000000);
  std::uint64_t want_lines = 0;
  const std::vector<Edge> want = one_thread_edges<false, false>(text, want_lines);
  SmallChunks small(4096);
  set_thread_count(3);
  Recorder<false, false> rec;
  FILE* f = text_stream(text);
  scan_edges_bulk<false, false>(f, rec);
  std::fclose(f);
  auto all = rec.batches();
  ASSERT_GT(all.size(), 2u);
  ASSERT_TRUE(in_order(all) == want);
  auto lost = all;
  lost.erase(lost.begin() + (long)(all.size() / 2));
  EXPECT_FALSE(in_order(lost) == want);
  auto swapped = all;
  std::sort(swapped.begin(), swapped.end(), [](auto& x, auto& y) { return x.key < y.key; });
  std::swap(swapped[1].key, swapped[2].key);
  EXPECT_FALSE(in_order(swapped) == want);
}

// The programs that read through it, at 1 thread and at several, on files
// of more than 4 MB (the size from which the reader maps them) and from
// pipes: both streams and the status.
TEST(EdgeBulk, ProgramsPrintTheBytesOfOneThread) {
  std::mt19937_64 rng(2718);
  TempDir d;
  struct Case {
    const char* program;
    std::vector<std::string> extra;
  };
  const Case cases[] = {{"kvec", {}}, {"kvec_io", {}}, {"assort_r", {}}, {"assort_r", {"DIR"}}};
  for (int rep = 0; rep < 5; ++rep) {
    std::string text = make_input(rng, 4 * kMB + 600000 + rng() % 65536, false, 2500,
                                  rep == 0 ? 1000000 : 400);
    // A malformed line late in the file (after lines that warn), a label
    // too large, no last newline.
    if (rep == 2) text.insert(text.find('\n', text.size() * 4 / 5) + 1, "15\n");
    if (rep == 3) text.insert(text.find('\n', text.size() / 2) + 1, "3000000000 1\n");
    if (rep == 4) text += "17 18";
    const std::string file = d.file("g" + std::to_string(rep) + ".txt", text);
    for (const Case& c : cases) {
      std::vector<std::string> args{file};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      setenv("PLEXUS_THREADS", "1", 1);
      const RunResult one = run_prog(c.program, args);
      for (const char* T : {"2", "4", "7"}) {
        setenv("PLEXUS_THREADS", T, 1);
        const RunResult many = run_prog(c.program, args);
        EXPECT_EQ(many.status, one.status) << c.program << " " << rep << " " << T;
        EXPECT_TRUE(many.out == one.out) << c.program << " " << rep << " " << T;
        EXPECT_EQ(many.err, one.err) << c.program << " " << rep << " " << T;
      }
    }
    if (rep == 1 || rep == 4) {
      // From a pipe, in blocks as they come.
      setenv("PLEXUS_THREADS", "1", 1);
      const RunResult one = run_prog("kvec", {"-"}, text);
      setenv("PLEXUS_THREADS", "7", 1);
      const RunResult many = run_prog("kvec", {"-"}, text);
      EXPECT_EQ(many.status, one.status) << rep;
      EXPECT_TRUE(many.out == one.out) << rep;
      EXPECT_EQ(many.err, one.err) << rep;
    }
  }
  unsetenv("PLEXUS_THREADS");
}

// A line longer than 255 bytes whose first piece ends at, or whose rest
// begins just before, the end of one of the one-thread reader's reads:
// whether its rest is seen, and so warned about, depends on where that read
// ends. The first read ends at 1 MB + 255 bytes; with a line that only the
// fast line reads some 60 bytes after 1 MB, the next read starts at that
// line (fewer than 255 bytes were left) and ends 1 MB + 255 bytes later. The
// reader on several threads must end them there too.
TEST(EdgeBulk, CutLinesAtTheEndOfARead) {
  std::mt19937_64 rng(31);
  TempDir d;
  auto fill_to = [&](std::string& text, std::size_t at) {
    while (text.size() + 64 < at)
      text += std::to_string(rng() % 100000) + " " + std::to_string(rng() % 100000) + "\n";
    text += "#" + std::string(at - text.size() - 2, 'p') + "\n";
  };
  for (bool second : {false, true})
  for (std::size_t k : {0, 1, 2, 3, 5, 254, 255, 256}) {
    for (const char* rest : {"3 4\n", "# c\n", "x\n"}) {
      std::string text;
      std::size_t edge = kMB + 255;
      if (second) {
        fill_to(text, kMB - 300);
        while (text.size() < kMB + 50)
          text += std::to_string(rng() % 100000) + " " + std::to_string(rng() % 100000) + "\n";
        edge = text.size() + kMB + 255;
        text += "7  8\n";
      }
      fill_to(text, edge - 255 - k);
      text += "1 2" + std::string(252, ' ') + rest;
      while (text.size() < 4 * kMB + 100000)
        text += std::to_string(rng() % 100000) + " " + std::to_string(rng() % 100000) + "\n";
      const std::string file = d.file("c.txt", text);
      setenv("PLEXUS_THREADS", "1", 1);
      const RunResult one = run_prog("kvec", {file});
      setenv("PLEXUS_THREADS", "4", 1);
      const RunResult many = run_prog("kvec", {file});
      EXPECT_EQ(many.status, one.status) << k << " " << rest;
      EXPECT_TRUE(many.out == one.out) << k << " " << rest;
      EXPECT_EQ(many.err, one.err) << k << " " << rest;
    }
  }
  unsetenv("PLEXUS_THREADS");
}

// A mapped input that shrinks under the reader: the next touch past its
// new end is a SIGBUS, which must end the run with a message and the
// status of a failed read, not a crash.
TEST(EdgeBulkDeathTest, InputThatShrinksWhileMappedEndsWithAMessage) {
  TempDir d;
  const std::string path = d.file("g.txt", std::string(std::size_t(1) << 20, '1'));
  EXPECT_EXIT(
      {
        const int fd = open(path.c_str(), O_RDWR);
        edge_bulk_detail::FileMap map;
        if (fd < 0 || !map.open(fd, 0)) std::_Exit(100);
        if (ftruncate(fd, 0) != 0) std::_Exit(101);
        volatile char c = map.data()[(std::size_t(1) << 20) - 1];
        (void)c;
        std::_Exit(102);
      },
      testing::ExitedWithCode(2), "Error reading input: the file shrank while it was read");
}

}  // namespace

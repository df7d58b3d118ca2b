// A one-line progress indicator for long runs, on standard error.
//
// It is drawn only when standard error is a terminal, so that scripts, pipes
// and files see exactly the streams the program writes: elsewhere it writes
// nothing and reads no clock. On a terminal the line shows what is being
// done, the share done and an estimate of the time left; it appears after
// half a second (short runs never show it), is redrawn at most four times a
// second, and is erased when the indicator is destroyed, before the program
// writes anything else there.
//
//   Progress bar;                       // or Progress bar(out): off when
//   bar.stage("pairs drawn", total);    //   `out` is a terminal too
//   for (...) { ...; bar.update(done); }
//
// update() is a decrement and a branch: the clock is read only every
// `stride` calls, a stride that adapts so that the clock is read about
// every few milliseconds whatever one call costs.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
 public:
  // Off unless standard error is a terminal and the library runs inside a
  // program (run_main has named it). When `results` is a terminal as well,
  // the indicator stays off too: results streaming to the screen while it is
  // drawn would be mixed with it.
  explicit Progress(FILE* results = nullptr);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A new stage of the run: `label` says what is counted, `total` how many
  // units the stage has (0: unknown, no share and no estimate shown), and
  // `scope` is appended to the estimate ("in this epoch"). The estimate
  // starts again from the stage's start.
  void stage(std::string label, std::uint64_t total, const char* scope = "");

  // `done` units of the current stage are done.
  void update(std::uint64_t done) {
    if (--countdown_ == 0) poll(done);
  }

  // Erases the line now, before the program writes a line of its own on
  // standard error; the next update after the redraw interval draws it
  // again.
  void erase();

  bool active() const { return active_; }

 private:
  using clock = std::chrono::steady_clock;
  void poll(std::uint64_t done);
  void draw(std::uint64_t done, clock::time_point now);

  bool active_ = false;
  std::uint64_t countdown_;
  std::uint64_t stride_ = 1;
  std::uint64_t total_ = 0;
  std::string label_;
  const char* scope_ = "";
  clock::time_point start_, stage_start_, last_poll_, next_draw_;
  std::size_t shown_ = 0;  // columns of the line on the screen, 0 when none
  unsigned columns_ = 80;
};

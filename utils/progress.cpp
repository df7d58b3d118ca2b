#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "fail.h"

namespace {
using std::chrono::milliseconds;

constexpr milliseconds kFirstDraw{500};   // nothing for runs shorter than this
constexpr milliseconds kRedraw{250};      // at most four redraws a second
constexpr milliseconds kPollMin{2};       // clock reads closer than this: longer stride
constexpr milliseconds kPollMax{40};      // farther than this: shorter stride
constexpr std::uint64_t kMaxStride = std::uint64_t(1) << 24;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// The indicator on the screen, erased by the fatal exits before they write
// their message (one at a time: the programs run one loop at a time).
Progress* on_screen = nullptr;

void write_all(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDERR_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // nothing to be done about a terminal that fails
    p += w;
    n -= (std::size_t)w;
  }
}

// "12 s", "3 min 05 s", "2 h 07 min".
std::string duration(double s) {
  char buf[48];
  const unsigned long long t = (unsigned long long)(s + 0.5);
  if (t < 60) std::snprintf(buf, sizeof buf, "%llu s", t);
  else if (t < 3600) std::snprintf(buf, sizeof buf, "%llu min %02llu s", t / 60, t % 60);
  else std::snprintf(buf, sizeof buf, "%llu h %02llu min", t / 3600, t / 60 % 60);
  return buf;
}

bool is_terminal(FILE* f) { return f && isatty(fileno(f)); }
}  // namespace

Progress::Progress(FILE* results) : countdown_(kNever) {
  if (!program_name() || !isatty(STDERR_FILENO) || is_terminal(results)) return;
  active_ = true;
  countdown_ = 1;
  start_ = stage_start_ = last_poll_ = clock::now();
  next_draw_ = start_ + kFirstDraw;
  struct winsize ws;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) columns_ = ws.ws_col;
}

Progress::~Progress() { erase(); }

void Progress::stage(std::string label, std::uint64_t total, const char* scope) {
  label_ = std::move(label);
  total_ = total;
  scope_ = scope;
  if (!active_) return;
  stage_start_ = clock::now();
  countdown_ = 1;  // the next update looks at the clock
}

void Progress::erase() {
  if (!shown_) return;
  std::string blank(shown_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  write_all(blank.data(), blank.size());
  shown_ = 0;
  if (on_screen == this) {
    on_screen = nullptr;
    set_status_line_eraser(nullptr);
  }
}

void Progress::poll(std::uint64_t done) {
  const clock::time_point now = clock::now();
  const auto since = now - last_poll_;
  last_poll_ = now;
  if (since < kPollMin && stride_ < kMaxStride) stride_ *= 2;
  else if (since > kPollMax && stride_ > 1) stride_ /= 2;
  countdown_ = stride_;
  if (now >= next_draw_) {
    draw(done, now);
    next_draw_ = now + kRedraw;
  }
}

void Progress::draw(std::uint64_t done, clock::time_point now) {
  std::string line = std::string(program_name()) + ": " + label_;
  if (total_ > 0) {
    if (done > total_) done = total_;
    char pct[32];
    std::snprintf(pct, sizeof pct, ": %.0f%%", 100.0 * (double)done / (double)total_);
    line += pct;
    const double spent = std::chrono::duration<double>(now - stage_start_).count();
    if (done > 0 && spent >= 1.0)
      line += ", about " + duration(spent * (double)(total_ - done) / (double)done) + " left" +
              scope_;
    else
      line += ", estimating the time left";
  }
  if (line.size() >= columns_) line.resize(columns_ - 1);
  std::string out = "\r" + line;
  // Blanks over the rest of a longer line drawn before, then back.
  if (shown_ > line.size()) {
    out.append(shown_ - line.size(), ' ');
    out.append(shown_ - line.size(), '\b');
  }
  write_all(out.data(), out.size());
  shown_ = line.size();
  if (on_screen != this) {
    on_screen = this;
    set_status_line_eraser([] {
      if (on_screen) on_screen->erase();
    });
  }
}

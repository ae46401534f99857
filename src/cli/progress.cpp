/*
 * Keeps a running byte count against the context's clock and redraws one stderr line in place with
 * a carriage return, at most every 100 ms unless forced. advance adds bytes, restart rebases the
 * count and the rate on a resumed transfer, and done, also run by the destructor, blanks the line
 * and stops all further drawing.
 */
#include "cli/progress.hpp"

#include <cmath>
#include <string_view>

#include "cli/context.hpp"

namespace morvend {

namespace {

// Binary multiples, named as such: the same MiB that the summary lines
// (upload, cache list) count in.
std::string amount(double bytes) {
  if (bytes < 1024) return goSprintf("%.0f B", bytes);
  if (bytes < 1048576) return goSprintf("%.1f KiB", bytes / 1024);
  if (bytes < 1073741824) return goSprintf("%.1f MiB", bytes / 1048576);
  return goSprintf("%.2f GiB", bytes / 1073741824);
}

std::string clockText(double seconds) {
  // Rounded to whole seconds: 3725.4 gives 1:02:05 and 125 gives 2:05.
  long long s = std::llround(seconds);
  if (s >= 3600) return goSprintf("%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return goSprintf("%d:%02d", s / 60, s % 60);
}

constexpr auto redrawEvery = std::chrono::milliseconds(100);

}  // namespace

bool progressWanted(const Context& ctx) {
  return stderrIsTerminal(ctx.io) && ctx.env.get("TERM") != "dumb";
}

Progress::Progress(Context& ctx, std::string label, int64_t total)
    : io_(ctx.io),
      clock_(*ctx.clock),
      enabled_(progressWanted(ctx)),
      colour_(ctx.env.get("NO_COLOR").empty()),
      label_(std::move(label)),
      total_(total),
      start_(clock_.now()) {}

Progress::~Progress() {
  done();
}

void Progress::advance(int64_t bytes) {
  done_ += bytes;
  draw(false);
}

void Progress::restart(int64_t done) {
  done_ = done;
  startDone_ = done;
  start_ = clock_.now();
  draw(true);
}

void Progress::setTotal(int64_t total) {
  total_ = total;
}

std::string Progress::line() const {
  double secs = std::chrono::duration<double>(clock_.now() - start_).count();
  // Only bytes since the last restart count toward the rate, so a resumed transfer's earlier bytes
  // do not inflate it.
  double rate = secs > 0 ? static_cast<double>(done_ - startDone_) / secs : 0;
  std::string text = label_ + "  " + amount(static_cast<double>(done_));
  if (total_ >= 0) {
    // A known total of zero shows as 100%; the cast truncates, so 999 of 1000 shows 99%.
    int pct =
        total_ > 0
            ? static_cast<int>(100.0 * static_cast<double>(done_) / static_cast<double>(total_))
            : 100;
    text += goSprintf(" of %s (%d%%)", amount(static_cast<double>(total_)), pct);
  }
  text += "  " + amount(rate) + "/s";
  // Time left is shown only when it can be estimated: a known size, a nonzero rate and bytes still
  // to go.
  if (total_ > 0 && rate > 0 && done_ < total_) {
    text += "  " + clockText(static_cast<double>(total_ - done_) / rate) + " left";
  }
  return text;
}

void Progress::draw(bool force) {
  if (!enabled_) return;
  auto now = clock_.now();
  if (!force && now - lastDraw_ < redrawEvery) return;
  lastDraw_ = now;
  std::string text = line();
  // A shorter line is padded with spaces to cover the previous line's leftover characters, while
  // width_ keeps this line's unpadded length for the next draw.
  size_t shown = text.size();
  if (text.size() < width_) text.append(width_ - text.size(), ' ');
  width_ = shown;
  err(io_, colour_ ? "\r\x1b[1m" + text + "\x1b[0m" : "\r" + text);
}

void Progress::done() {
  if (!enabled_) return;
  enabled_ = false;
  if (width_ > 0) err(io_, "\r" + std::string(width_, ' ') + "\r");
}

}  // namespace morvend

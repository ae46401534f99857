/*
 * Serialises every report call under one mutex, so the fetch threads can share one report. On a
 * terminal, arrived() keeps a single Progress line for the running byte total, and the per-file
 * fetched and skipped lines are not printed. Elsewhere arrived() does nothing and each file gets
 * its own summary line. Any line printed first ends and drops the progress line.
 */
#include "runs/evidence_report.hpp"

#include "cli/context.hpp"
#include "cli/gofmt.hpp"

namespace morvend {

EvidenceReport::EvidenceReport(Context& ctx, std::string label, int64_t totalBytes)
    : ctx_(ctx), label_(std::move(label)), total_(totalBytes), terminal_(progressWanted(ctx)) {}

// Every caller already holds mu_, so line takes no lock itself.
void EvidenceReport::line(const std::string& text) {
  if (progress_) {
    // The line is drawn again where the count stands at the next arrival.
    progress_->done();
    progress_.reset();
  }
  // Names and error texts come from the portal: nothing in them may drive
  // the terminal.
  err(ctx_, escapeUnprintable(text) + "\n");
}

void EvidenceReport::note(const std::string& file, std::string_view text) {
  std::lock_guard lock(mu_);
  line(goSprintf("morvend: %s: %s", file, text));
}

void EvidenceReport::fetched(const std::string& file, int64_t bytes, Duration took,
                             const std::string& sum) {
  std::lock_guard lock(mu_);
  if (terminal_) return;
  auto secs = std::chrono::round<std::chrono::seconds>(took);
  line(goSprintf("%s: %v bytes in %s, sha256 %s (verified)", file, bytes, formatDuration(secs),
                 sum));
}

void EvidenceReport::skipped(const std::string& file, int64_t bytes, const std::string& sum) {
  std::lock_guard lock(mu_);
  if (terminal_) return;
  line(goSprintf("%s: %v bytes, sha256 %s (already here, verified)", file, bytes, sum));
}

void EvidenceReport::failed(const std::string& file, const std::string& error) {
  std::lock_guard lock(mu_);
  line(goSprintf("morvend runs evidence: %s: %s", file, error));
}

// bytes is a running total, so the line moves on by the difference from shown_: totals of 100 then
// 250 advance it by 150. After line() has dropped the bar, the next arrival rebuilds it and
// restarts it at the whole total.
void EvidenceReport::arrived(int64_t bytes) {
  std::lock_guard lock(mu_);
  if (!terminal_) return;
  if (!progress_) {
    progress_.emplace(ctx_, label_, total_);
    progress_->restart(bytes);
  } else {
    progress_->advance(bytes - shown_);
  }
  shown_ = bytes;
}

void EvidenceReport::done() {
  std::lock_guard lock(mu_);
  if (progress_) progress_->done();
  progress_.reset();
}

}  // namespace morvend

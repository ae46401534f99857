/*
 * Implements ToolCall's sleep, which gives up the call's work slot while waiting, and its progress
 * reporting, which sends only rising values on calls not cancelled.
 */
#include "mcp/tool_call.hpp"

#include "cli/stoppable_sleep.hpp"

namespace morvend {

bool ToolCall::sleep(Clock& clock, std::chrono::nanoseconds d) const {
  if (slot_) slot_->pause();
  bool slept = sleepUnlessStopped(clock, d, stop_);
  if (slot_ && !slot_->resume()) return false;
  return slept;
}

void ToolCall::progress(int64_t done, int64_t total, const std::string& message) const {
  if (!progress_ || done <= sent_ || cancelled()) return;
  sent_ = done;
  progress_(done, total, message);
}

}  // namespace morvend

#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "cli/clock.hpp"
#include "mcp/work_slots.hpp"

namespace morvend {

// What a tool's handler may use of its call besides the arguments: the
// host's cancellation, and progress notifications when the host asked for
// them. A default ToolCall is never cancelled, reports nothing and holds no
// work slot.
class ToolCall {
 public:
  // Sends one progress notification: progress, total, message.
  using ProgressSink = std::function<void(int64_t, int64_t, const std::string&)>;

  ToolCall() = default;
  ToolCall(std::stop_token stop, ProgressSink progress, SlotHold* slot = nullptr)
      : stop_(std::move(stop)), progress_(std::move(progress)), slot_(slot) {}

  bool cancelled() const { return stop_.stop_requested(); }

  // Sleeps on the clock, without its work slot meanwhile; false when the
  // call was cancelled before or during the sleep, which then ends at once.
  bool sleep(Clock& clock, std::chrono::nanoseconds d) const;

  // Reports progress when the host asked for it. The protocol wants the
  // progress to rise: a value not above the last one sent is dropped.
  void progress(int64_t done, int64_t total, const std::string& message) const;

 private:
  std::stop_token stop_;
  ProgressSink progress_;
  SlotHold* slot_ = nullptr;
  mutable int64_t sent_ = -1;  // a call runs on one thread
};

}  // namespace morvend

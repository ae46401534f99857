#include "mcp/work_slots.hpp"

namespace morvend {

bool WorkSlots::take(const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  if (!freed_.wait(lock, stop, [&] { return free_ > 0; })) return false;
  --free_;
  return true;
}

void WorkSlots::give() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  freed_.notify_all();
}

SlotHold::SlotHold(WorkSlots& slots, std::stop_token stop)
    : slots_(slots), stop_(std::move(stop)) {
  held_ = slots_.take(stop_);
}

SlotHold::~SlotHold() {
  pause();
}

void SlotHold::pause() {
  if (held_) slots_.give();
  held_ = false;
}

bool SlotHold::resume() {
  if (!held_) held_ = slots_.take(stop_);
  return held_;
}

}  // namespace morvend

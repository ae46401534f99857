/*
 * Grants a fixed count of slots in queue order. queue hands out rising places and keeps them
 * sorted. take waits until a slot is free and its place is the smallest one waiting. give and
 * leave wake every waiter so each can check again.
 */
#include "mcp/work_slots.hpp"

namespace morvend {

uint64_t WorkSlots::queue() {
  std::lock_guard lock(mu_);
  waiting_.insert(next_);
  return next_++;
}

bool WorkSlots::take(uint64_t place, const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  bool turn = changed_.wait(lock, stop, [&] { return free_ > 0 && *waiting_.begin() == place; });
  waiting_.erase(place);
  if (turn) --free_;
  // The next place is first now, and may find a slot still free.
  changed_.notify_all();
  return turn;
}

void WorkSlots::leave(uint64_t place) {
  {
    std::lock_guard lock(mu_);
    waiting_.erase(place);
  }
  changed_.notify_all();
}

void WorkSlots::give() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  changed_.notify_all();
}

SlotHold::SlotHold(WorkSlots& slots, uint64_t place, std::stop_token stop)
    : slots_(slots), stop_(std::move(stop)) {
  held_ = slots_.take(place, stop_);
}

SlotHold::~SlotHold() {
  pause();
}

void SlotHold::pause() {
  if (held_) slots_.give();
  held_ = false;
}

bool SlotHold::resume() {
  // Resuming queues at the back, behind calls that arrived during the pause.
  if (!held_) held_ = slots_.take(slots_.queue(), stop_);
  return held_;
}

}  // namespace morvend

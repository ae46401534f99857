#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

namespace morvend {

// The tool calls that may work at once: fetch a portal answer, decode it and
// write their answer. Each such call holds a few times its answer's size in
// memory, so a host that sends many calls together queues them here rather
// than multiplying that. A call that only waits (run_wait between its polls)
// gives its slot back meanwhile.
class WorkSlots {
 public:
  explicit WorkSlots(size_t count) : free_(count) {}

  // Waits for a free slot; false when the stop came first.
  bool take(const std::stop_token& stop);
  void give();

 private:
  std::mutex mu_;
  std::condition_variable_any freed_;
  size_t free_;
};

// One call's hold on a slot, given back when the hold ends.
class SlotHold {
 public:
  SlotHold(WorkSlots& slots, std::stop_token stop);
  ~SlotHold();
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

  // False when the stop came while waiting for the slot.
  bool held() const { return held_; }

  // Gives the slot back for a wait, and takes one again after it; false
  // when the stop came before a slot was free again.
  void pause();
  bool resume();

 private:
  WorkSlots& slots_;
  std::stop_token stop_;
  bool held_ = false;
};

}  // namespace morvend

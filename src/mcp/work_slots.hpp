#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <stop_token>

namespace morvend {

// The tool calls that may work at once: fetch a portal answer, decode it and
// write their answer. Each such call holds a few times its answer's size in
// memory, so a host that sends many calls together queues them here rather
// than multiplying that. Calls get their turns in the order they queued; a
// call that only waits (run_wait between its polls) gives its slot back
// meanwhile and queues again after.
class WorkSlots {
 public:
  explicit WorkSlots(size_t count) : free_(count) {}

  // A place at the end of the queue.
  uint64_t queue();
  // Waits until a slot is free and no earlier place waits, then takes the
  // slot; false (and the place given up) when the stop came first.
  bool take(uint64_t place, const std::stop_token& stop);
  // Gives up a place that will not take its turn.
  void leave(uint64_t place);
  void give();

 private:
  std::mutex mu_;
  std::condition_variable_any changed_;
  size_t free_;
  uint64_t next_ = 0;
  std::set<uint64_t> waiting_;
};

// One call's hold on a slot, from a place queued beforehand; the slot is
// given back when the hold ends.
class SlotHold {
 public:
  SlotHold(WorkSlots& slots, uint64_t place, std::stop_token stop);
  ~SlotHold();
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

  // False when the stop came while waiting for the slot.
  bool held() const { return held_; }

  // Gives the slot back for a wait, and queues for one again after it;
  // false when the stop came before a slot was free again.
  void pause();
  bool resume();

 private:
  WorkSlots& slots_;
  std::stop_token stop_;
  bool held_ = false;
};

}  // namespace morvend
